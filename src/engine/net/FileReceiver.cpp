#include "engine/net/FileReceiver.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unistd.h>

#include "engine/Errors.h"

namespace engine::net {

namespace {
std::string SysError(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

// The process id in a temporary name "<target>.<pid>-<n>.part", or 0 when it is none of ours.
pid_t WriterOf(const std::string& name) {
  if (!name.ends_with(".part")) return 0;
  const char* last = name.data() + name.size() - 5;
  const auto dot = name.rfind('.', name.size() - 6);
  if (dot == std::string::npos || dot == 0) return 0;
  const char* first = name.data() + dot + 1;
  pid_t pid = 0;
  auto [dash, ec] = std::from_chars(first, last, pid);
  if (ec != std::errc() || dash == last || *dash != '-' || pid <= 0) return 0;
  unsigned long n = 0;
  auto [end, ec2] = std::from_chars(dash + 1, last, n);
  return ec2 == std::errc() && end == last ? pid : 0;
}

// A process killed in the middle of a download leaves its temporary file behind, and nothing
// else would ever remove it: the first request into a folder in this process removes those of
// processes that no longer run. Once per folder, so many downloads into one folder stay linear.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> done;
  const auto dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  {
    std::lock_guard lock(mutex);
    if (!done.insert(dir).second) return;
  }
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const pid_t pid = WriterOf(it->path().filename().string());
    if (pid == 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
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
  RemoveStaleTemporaries(path_);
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
