#include "content_update/UnZipThread.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <unistd.h>
#include <utility>

#include "content_update/UnZipThreadPool.h"
#include "engine/Errors.h"
#include "engine/Log.h"

namespace {

constexpr std::size_t kCopyBuffer = 2048;
constexpr std::size_t kWriteBuffer = 256 * 1024;

// An entry's bytes go to a temporary file in the target folder, moved onto the output
// path only once complete: a failed entry leaves neither a partial file nor the temporary.
class PartFile {
 public:
  explicit PartFile(const std::string& dir) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      char name[40];
      std::snprintf(name, sizeof name, "/.unzip-%016llx.part", static_cast<unsigned long long>(random()));
      path_ = dir + name;
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) throw engine::FileError("cannot create a file in " + dir + ": " + std::strerror(errno));
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(path_.c_str());
    }
  }

  void Write(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
      ssize_t put = ::write(fd_, data, n);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) throw engine::FileError("cannot write " + path_ + ": " + std::strerror(errno));
      data += put;
      n -= static_cast<std::size_t>(put);
    }
  }

  void Commit(const std::string& target) {
    int fd = std::exchange(fd_, -1);
    bool closed = ::close(fd) == 0;
    int err = errno;
    if (closed && ::rename(path_.c_str(), target.c_str()) == 0) return;
    if (closed) err = errno;
    ::unlink(path_.c_str());
    throw engine::FileError((closed ? "cannot create " + target : "cannot write " + path_) + ": " + std::strerror(err));
  }

 private:
  int fd_ = -1;  // open until committed; an open file is removed again on failure
  std::string path_;
};

}  // namespace

UnZipThread::UnZipThread() : zipData(kCopyBuffer) { outBuffer.reserve(kWriteBuffer); }

void UnZipThread::InitUnZip(const std::shared_ptr<UnZipThreadPool>& pool) {
  unZipThreadPool = pool;
  unPath = pool->unPath;
  isUpdateEnd = true;
  std::thread worker([self = shared_from_this()] { self->ThreadUpdate(); });
  thread = worker.get_id();
  worker.detach();
}

void UnZipThread::Cloas() {
  thread = {};
  isUpdateEnd = false;
}

void UnZipThread::ThreadUpdate() {
  UnZipThreadPool& pool = *unZipThreadPool;
  // A reader handle of its own, opened here in parallel rather than under the queue lock;
  // should it fail, opening the entry reports the error.
  pool.zipFile->Reserve(pool.workerCount);
  bool queueEmpty = false;
  while (!queueEmpty && isUpdateEnd.load()) {
    try {
      engine::zip::Archive::Entry entry;
      std::unique_ptr<engine::zip::Archive::EntryStream> stream;
      {
        std::lock_guard lock(pool.allZipFile.mutex());
        auto& queue = pool.allZipFile.items();
        queueEmpty = queue.empty();
        if (!queueEmpty) {
          entry = std::move(queue.front());
          queue.pop_front();
          isUnEnd = false;
          stream = pool.zipFile->OpenEntry(entry);
        }
      }
      if (queueEmpty) {
        isUnEnd = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        break;
      }
      UnzipFile(entry, *stream, unPath, pool);
    } catch (const std::exception&) {
      pool.failCount.fetch_add(1);
      engine::Log::Error("解压失败");
    }
    isUnEnd = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  isUnEnd = true;
  unZipThreadPool.reset();  // the last running worker may free the pool here
}

bool UnZipThread::IsDirectory(const std::string& path) { return !path.empty() && path.back() == '/'; }

void UnZipThread::UnzipFile(const engine::zip::Archive::Entry& zip, engine::zip::Archive::EntryStream& stream,
                            const std::string& dirPath, UnZipThreadPool& pool) {
  if (zip.name.empty()) return;
  try {
    // Only the last piece is kept, so nothing lands outside the target folder.
    std::string path = dirPath + "/" + zip.name.substr(zip.name.rfind('/') + 1);
    if (IsDirectory(path)) {
      engine::Log::Info("Create  file paht " + path);
      std::filesystem::create_directories(path);
      return;
    }
    WriteEntry(stream, dirPath, path, pool);
  } catch (const std::exception& e) {
    pool.failCount.fetch_add(1);
    engine::Log::Error("解压错误" + zip.name);
    engine::Log::Info(e.what());
  }
}

void UnZipThread::WriteEntry(engine::zip::Archive::EntryStream& stream, const std::string& dirPath,
                             const std::string& path, UnZipThreadPool& pool) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) throw engine::FileError("cannot create " + path + ": a folder is in the way");
  if (std::filesystem::is_regular_file(status)) std::filesystem::remove(path);
  PartFile out(dirPath);
  outBuffer.clear();
  for (;;) {
    std::size_t n = stream.Read(zipData.data(), zipData.size());
    if (n == 0) break;
    pool.currSize.fetch_add(static_cast<float>(n));  // counted before it is written
    if (outBuffer.size() + n > kWriteBuffer) {
      out.Write(outBuffer.data(), outBuffer.size());
      outBuffer.clear();
    }
    outBuffer.insert(outBuffer.end(), zipData.begin(), zipData.begin() + static_cast<std::ptrdiff_t>(n));
  }
  out.Write(outBuffer.data(), outBuffer.size());
  outBuffer.clear();
  out.Commit(path);
}
