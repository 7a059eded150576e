#include "engine/net/FileReceiver.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/Errors.h"

namespace engine::net {

namespace {
std::string SysError(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}
}  // namespace

FileReceiver::FileReceiver(std::filesystem::path path) : path_(std::move(path)) {}

FileReceiver::~FileReceiver() { Drop(); }

std::string FileReceiver::text() const {
  throw NotSupportedError("text access is not supported by a file receiver (" + path_.string() + ")");
}

std::string FileReceiver::Open() {
  const std::string native = path_.native();
  if (native.empty() || native.find('\0') != std::string::npos || !path_.has_filename())
    return "invalid file path \"" + path_.string() + "\"";
  std::error_code ec;
  if (path_.has_parent_path()) {
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) return "cannot create folder " + path_.parent_path().string() + ": " + ec.message();
  }
  // A name of our own per request, so two requests for one path never share a temporary file.
  static std::atomic<unsigned long> counter{0};
  for (int tries = 0; tries < 100; ++tries) {
    temp_ = path_;
    temp_ += "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".part";
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return {};
    if (errno != EEXIST) break;
  }
  std::string error = SysError("cannot create", temp_, errno);
  temp_.clear();
  return error;
}

bool FileReceiver::Write(const char* bytes, std::size_t size, std::string& error) {
  while (size > 0) {
    ssize_t n = ::write(fd_, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = SysError("cannot write", path_, errno);
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string FileReceiver::Finish(bool success) {
  if (!success) {
    Drop();
    return {};
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    std::string error = SysError("cannot write", path_, errno);
    Drop();
    return error;
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    std::string error = SysError("cannot move the download into", path_, errno);
    Drop();
    return error;
  }
  temp_.clear();
  return {};
}

void FileReceiver::Drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace engine::net
