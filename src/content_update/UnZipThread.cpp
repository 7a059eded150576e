#include "content_update/UnZipThread.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <utility>

#include "content_update/UnZipThreadPool.h"
#include "engine/Errors.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace {

constexpr std::size_t kCopyBuffer = 2048;
constexpr std::size_t kWriteBuffer = 256 * 1024;

// An entry's bytes go to a temporary file in the target folder, moved onto the output path only
// once complete: a failed entry leaves neither a partial file nor the temporary. The temporary is
// hidden and ends in ".part" like the downloads' own, so that one left by a killed process is
// never taken for an unpacked file.
std::unique_ptr<engine::files::AtomicFile> PartFile(const std::string& dir, const std::string& target) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0;; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "/.unzip-%016llx.part", static_cast<unsigned long long>(random()));
    const std::filesystem::path temp = dir + name;
    try {
      return std::make_unique<engine::files::AtomicFile>(target, engine::files::Durability::Volatile, temp);
    } catch (const engine::FileError&) {
      std::error_code ec;
      if (attempt >= 8 || !std::filesystem::exists(std::filesystem::symlink_status(temp, ec))) throw;
    }
  }
}

}  // namespace

UnZipThread::UnZipThread() : zipData(kCopyBuffer) { outBuffer.reserve(kWriteBuffer); }

void UnZipThread::InitUnZip(UnZipThreadPool& pool, std::shared_ptr<UnZipThreadPool> keepAlive) {
  unZipThreadPool = &pool;
  unPath = pool.unPath;
  isUpdateEnd = true;
  running_ = engine::WorkerThreads::Start(
      [self = shared_from_this(), keepAlive = std::move(keepAlive)](std::stop_token stop) { self->ThreadUpdate(stop); });
  thread = running_;
}

void UnZipThread::Cloas() {
  thread.reset();
  isUpdateEnd = false;
}

void UnZipThread::StopAndWait() {
  isUpdateEnd = false;
  if (!running_) return;
  running_->RequestStop();
  running_->Wait();
}

void UnZipThread::ThreadUpdate(const std::stop_token& stop) {
  UnZipThreadPool& pool = *unZipThreadPool;
  // A reader handle of its own, opened here in parallel rather than under the queue lock;
  // should it fail, opening the entry reports the error.
  pool.zipFile->Reserve(pool.workerCount);
  bool queueEmpty = false;
  while (!queueEmpty && isUpdateEnd.load() && !stop.stop_requested()) {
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
        engine::WorkerThreads::Sleep(stop, std::chrono::milliseconds(1000));
        break;
      }
      UnzipFile(entry, *stream, unPath);
    } catch (const std::exception&) {
      pool.failCount.fetch_add(1);
      engine::Log::Error("解压失败");
    }
    isUnEnd = true;
    engine::WorkerThreads::Sleep(stop, std::chrono::milliseconds(10));
  }
  isUnEnd = true;
}

bool UnZipThread::IsDirectory(const std::string& path) { return !path.empty() && path.back() == '/'; }

void UnZipThread::UnzipFile(const engine::zip::Archive::Entry& zip, engine::zip::Archive::EntryStream& stream,
                            const std::string& dirPath) {
  UnZipThreadPool& pool = *unZipThreadPool;
  if (zip.name.empty()) return;
  try {
    // Only the last piece is kept, so nothing lands outside the target folder.
    std::string path = dirPath + "/" + zip.name.substr(zip.name.rfind('/') + 1);
    if (IsDirectory(path)) {
      engine::Log::Info("Create  file paht " + path);
      std::filesystem::create_directories(path);
      return;
    }
    WriteEntry(stream, dirPath, path);
  } catch (const std::exception& e) {
    pool.failCount.fetch_add(1);
    engine::Log::Error("解压错误" + zip.name);
    engine::Log::Info(e.what());
  }
}

void UnZipThread::WriteEntry(engine::zip::Archive::EntryStream& stream, const std::string& dirPath,
                             const std::string& path) {
  UnZipThreadPool& pool = *unZipThreadPool;
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) throw engine::FileError("cannot create " + path + ": a folder is in the way");
  if (std::filesystem::is_regular_file(status)) std::filesystem::remove(path);
  auto out = PartFile(dirPath, path);
  outBuffer.clear();
  for (;;) {
    std::size_t n = stream.Read(zipData.data(), zipData.size());
    if (n == 0) break;
    pool.currSize.fetch_add(static_cast<float>(n));  // counted before it is written
    if (outBuffer.size() + n > kWriteBuffer) {
      out->Write(outBuffer.data(), outBuffer.size());
      outBuffer.clear();
    }
    outBuffer.insert(outBuffer.end(), zipData.begin(), zipData.begin() + static_cast<std::ptrdiff_t>(n));
  }
  out->Write(outBuffer.data(), outBuffer.size());
  outBuffer.clear();
  out->Commit();
}
