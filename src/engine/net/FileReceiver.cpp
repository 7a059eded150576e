#include "engine/net/FileReceiver.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <mutex>
#include <set>
#include <unistd.h>

#include "engine/Errors.h"
#include "engine/Files.h"

namespace engine::net {

namespace {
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
  // One that exists was left by an earlier process that had our id.
  static std::atomic<unsigned long> counter{0};
  std::filesystem::path temp;
  for (int tries = 0; tries < 100; ++tries) {
    temp = path_;
    temp += "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".part";
    if (!std::filesystem::exists(std::filesystem::symlink_status(temp, ec))) break;
  }
  try {
    // Volatile: a download lost in a crash is fetched again, and is verified before it is used.
    file_ = std::make_unique<files::AtomicFile>(path_, files::Durability::Volatile, temp);
  } catch (const FileError& e) {
    return e.what();
  }
  return {};
}

bool FileReceiver::Write(const char* bytes, std::size_t size, std::string& error) {
  try {
    file_->Write(bytes, size);
    return true;
  } catch (const FileError& e) {
    error = e.what();
    return false;
  }
}

std::string FileReceiver::Finish(bool success) {
  if (!success) {
    Drop();
    return {};
  }
  try {
    file_->Commit();
  } catch (const FileError& e) {
    Drop();
    return e.what();
  }
  file_.reset();
  return {};
}

void FileReceiver::Drop() { file_.reset(); }

}  // namespace engine::net
