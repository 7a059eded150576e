#include "engine/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "engine/Errors.h"
#include "engine/Log.h"

namespace fs = std::filesystem;

namespace engine::files {
namespace {

std::string Reason(int err) { return std::strerror(err); }

// nullopt: nothing at `path` (only when `missingIsError` is false).
std::optional<std::string> Read(const fs::path& path, bool missingIsError) {
  // O_NONBLOCK: opening a FIFO in the file's place must not wait for a writer; it has no effect
  // on reading a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT && !missingIsError) return std::nullopt;
    throw FileError("cannot read " + path.string() + ": " + Reason(err));
  }
  struct stat st {};
  const bool statFailed = ::fstat(fd, &st) != 0;
  if (statFailed || !S_ISREG(st.st_mode)) {
    int err = statFailed ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    throw FileError("cannot read " + path.string() + ": " + (err ? Reason(err) : "not a regular file"));
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      throw FileError("cannot read " + path.string() + ": " + Reason(err));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Six letters or digits, as mkstemp puts in place of "XXXXXX".
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string suffix(6, ' ');
  for (auto& c : suffix) c = kChars[pick(random)];
  return suffix;
}

fs::path FolderOf(const fs::path& path) {
  auto parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

std::string ReadFile(const fs::path& path) { return *Read(path, true); }

std::optional<std::string> ReadFileIfExists(const fs::path& path) { return Read(path, false); }

AtomicFile::AtomicFile(fs::path target, Durability durability, fs::path temp, mode_t mode)
    : target_(std::move(target)), temp_(std::move(temp)), durability_(durability) {
  if (target_.empty() || !target_.has_filename()) throw FileError("invalid file path \"" + target_.string() + "\"");
  // Opened with the mode asked for, so the file system applies the umask: reading the umask
  // would set it for every thread of the process meanwhile.
  const bool named = !temp_.empty();
  for (int attempt = 0; fd_ < 0; ++attempt) {
    fs::path temp = named ? temp_ : fs::path(target_.string() + "." + RandomSuffix());
    fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      temp_ = std::move(temp);
      break;
    }
    int err = errno;
    if (named || err != EEXIST || attempt == 100) {
      temp_.clear();
      Fail("cannot create a temporary file in " + FolderOf(target_).string(), err);
    }
  }
}

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::Fail(const std::string& what, int err) {
  throw FileError("cannot write " + target_.string() + ": " + what + ": " + Reason(err));
}

void AtomicFile::Write(const void* bytes, std::size_t size) {
  if (fd_ < 0) throw FileError("cannot write " + target_.string() + ": the file is closed");
  auto* p = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("write", errno);
    p += n;
    size -= static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
}

void AtomicFile::Commit() {
  if (fd_ < 0) throw FileError("cannot write " + target_.string() + ": the file is closed");
  try {
    if (durability_ == Durability::Durable && ::fsync(fd_) != 0) Fail("fsync", errno);
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) Fail("close", errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("rename", errno);
  } catch (...) {
    Abandon();
    throw;
  }
  temp_.clear();
  if (durability_ == Durability::Durable) SyncFolder(FolderOf(target_));
}

void AtomicFile::Abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void WriteFileAtomically(const fs::path& target, std::string_view bytes, Durability durability, mode_t mode) {
  AtomicFile file(target, durability, {}, mode);
  file.Write(bytes);
  file.Commit();
}

void SyncFolder(const fs::path& folder) noexcept {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

bool IsLink(const fs::path& path) noexcept {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

bool RemoveNoFollow(const fs::path& path) {
  // A trailing separator would make the file system follow a link named by the rest.
  fs::path exact = path;
  while (exact.has_relative_path() && !exact.has_filename()) exact = exact.parent_path();
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(exact, ec))) return false;
  fs::remove_all(exact, ec);  // remove_all removes a link itself, never what it points to
  if (ec) throw FileError("cannot remove " + exact.string() + ": " + ec.message());
  return true;
}

void EnsureRealFolder(const fs::path& root, const fs::path& relative) {
  fs::path base = root;
  while (base.has_relative_path() && !base.has_filename()) base = base.parent_path();
  std::error_code ec;
  // The root is the caller's choice (a data folder the user may have linked elsewhere): taken as
  // it is. Only the steps below it are ours to keep real.
  fs::create_directories(base, ec);
  if (ec || !fs::is_directory(base, ec))
    throw FileError("cannot create folder " + base.string() + (ec ? ": " + ec.message() : ""));
  fs::path at = base;
  for (const auto& part : relative.lexically_normal()) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.has_root_path())
      throw FileError("refusing folder " + (root / relative).string() + ": it leaves " + base.string());
    at /= part;
    auto status = fs::symlink_status(at, ec);
    if (fs::is_directory(status)) continue;
    if (fs::exists(status)) {
      RemoveNoFollow(at);
      Log::Warning("removed " + at.string() + " (" + (fs::is_symlink(status) ? "a link" : "not a folder") +
                   " in place of a folder)");
    }
    if (!fs::create_directory(at, ec) && ec) throw FileError("cannot create folder " + at.string() + ": " + ec.message());
  }
}

bool IsRealFileUnder(const fs::path& root, const fs::path& relative) noexcept {
  std::error_code ec;
  fs::path at = root;
  while (at.has_relative_path() && !at.has_filename()) at = at.parent_path();
  if (!fs::is_directory(at, ec)) return false;  // the root as given, a link included
  auto normal = relative.lexically_normal();
  if (normal.empty()) return false;
  for (auto it = normal.begin(); it != normal.end(); ++it) {
    if (it->empty() || *it == ".") continue;
    if (*it == ".." || it->has_root_path()) return false;
    at /= *it;
    auto status = fs::symlink_status(at, ec);
    bool last = std::next(it) == normal.end();
    if (last ? !fs::is_regular_file(status) : !fs::is_directory(status)) return false;
  }
  return true;
}

}  // namespace engine::files
