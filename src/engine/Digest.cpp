#include "engine/Digest.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Errors.h"

namespace engine {
namespace {

// Large enough that a big file costs few system calls, small enough that four
// concurrent checks stay within a few MiB.
constexpr std::size_t kChunk = 1 << 20;

const EVP_MD* Md5Algorithm() {
  // Fetched once: a fetch per digest costs a provider lookup.
  static const EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  if (!md) throw std::runtime_error("MD5 is not available from OpenSSL");
  return md;
}

struct CtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

Ctx NewContext() {
  Ctx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex2(ctx.get(), Md5Algorithm(), nullptr) != 1)
    throw std::runtime_error("MD5 digest could not be started");
  return ctx;
}

Digest::Md5Value Final(EVP_MD_CTX* ctx) {
  Digest::Md5Value out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx, out.data(), &len) != 1 || len != out.size())
    throw std::runtime_error("MD5 digest could not be finished");
  return out;
}

struct Fd {
  int fd;
  ~Fd() { ::close(fd); }
};

FileError FileFailure(const std::string& what, const std::filesystem::path& path, int err) {
  return FileError(what + " " + path.string() + ": " + std::strerror(err));
}

}  // namespace

Digest::Md5Value Digest::Md5(std::span<const std::uint8_t> data) {
  Ctx ctx = NewContext();
  if (EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1)
    throw std::runtime_error("MD5 digest failed");
  return Final(ctx.get());
}

Digest::Md5Value Digest::Md5File(const std::filesystem::path& path) {
  // O_NONBLOCK so that a FIFO or device in the way can't hang the caller before the type test.
  int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (raw < 0) throw FileFailure("cannot open", path, errno);
  Fd file{raw};
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) throw FileFailure("cannot stat", path, errno);
  if (!S_ISREG(st.st_mode)) throw FileError("not a regular file: " + path.string());
  if (st.st_size > static_cast<off_t>(kChunk)) ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  // One buffer per thread, reused across files: a fresh 1 MiB buffer per small file would cost
  // an mmap/munmap pair each time.
  thread_local std::unique_ptr<std::uint8_t[]> buffer;
  if (!buffer) buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);

  Ctx ctx = NewContext();
  for (;;) {
    ssize_t n = ::read(file.fd, buffer.get(), kChunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileFailure("cannot read", path, errno);
    }
    if (EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(n)) != 1)
      throw std::runtime_error("MD5 digest failed for " + path.string());
  }
  return Final(ctx.get());
}

struct Digest::Md5Stream::Context {
  Ctx ctx = NewContext();
};

Digest::Md5Stream::Md5Stream() : context_(std::make_unique<Context>()) {}

Digest::Md5Stream::~Md5Stream() = default;

void Digest::Md5Stream::Update(std::span<const std::uint8_t> bytes) {
  if (!context_) throw std::logic_error("MD5 stream already finished");
  if (EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size()) != 1)
    throw std::runtime_error("MD5 digest failed");
}

Digest::Md5Value Digest::Md5Stream::Finish() {
  if (!context_) throw std::logic_error("MD5 stream already finished");
  auto context = std::move(context_);
  return Final(context->ctx.get());
}

std::string Digest::ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return out;
}

}  // namespace engine
