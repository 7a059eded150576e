#include "content_update/UnZipThreadPool.h"

#include <filesystem>
#include <mutex>

#include "content_update/UnZipThread.h"
#include "engine/Errors.h"

UnZipThreadPool::~UnZipThreadPool() {
  // Held by shared_ptr, the workers have ended (or this runs on the last of them); otherwise they
  // are still using this pool.
  for (auto& worker : _zipThreads) worker->StopAndWait();
}

void UnZipThreadPool::RefuseSecondArchive() const {
  if (zipFile || !_zipThreads.empty()) throw engine::NotSupportedError("UnZipThreadPool: a pool unpacks one archive");
}

void UnZipThreadPool::InitUnZip(std::shared_ptr<const std::vector<std::uint8_t>> zipData, const std::string& path) {
  RefuseSecondArchive();
  unPath = path;
  maxSize = zipData ? static_cast<float>(zipData->size()) : 0.0f;
  zipFile = engine::zip::Archive::Open(std::move(zipData));
  QueueAll();
  StartWorkers(8);
}

void UnZipThreadPool::InitUnZip(const std::string& filePath, const std::string& path) {
  RefuseSecondArchive();
  std::filesystem::create_directories(path);
  unPath = path;
  fileStream = engine::zip::FileStream::Open(filePath, true);
  zipFile = engine::zip::Archive::Open(fileStream);
  QueueAll();
  maxSize = static_cast<float>(zipFile->entries().size());
  StartWorkers(4);
}

void UnZipThreadPool::QueueAll() {
  std::lock_guard lock(allZipFile.mutex());
  auto& queue = allZipFile.items();
  queue.insert(queue.end(), zipFile->entries().begin(), zipFile->entries().end());
}

void UnZipThreadPool::StartWorkers(int count) {
  workerCount = static_cast<std::size_t>(count);
  auto keepAlive = weak_from_this().lock();  // none when the pool is not held by shared_ptr
  for (int i = 0; i < count; ++i) {
    auto worker = std::make_shared<UnZipThread>();
    worker->InitUnZip(*this, keepAlive);
    _zipThreads.push_back(std::move(worker));
  }
}

bool UnZipThreadPool::isEnd() const {
  {
    std::lock_guard lock(allZipFile.mutex());
    if (!allZipFile.items().empty()) return false;
  }
  for (auto& worker : _zipThreads)
    if (!worker->isUnEnd.load()) return false;
  return true;
}

std::int32_t UnZipThreadPool::CurrCount() const {
  std::lock_guard lock(allZipFile.mutex());
  return static_cast<std::int32_t>(allZipFile.items().size());
}

void UnZipThreadPool::Cloas() {
  for (auto& worker : _zipThreads) worker->Cloas();
  if (fileStream) fileStream->Close();
  {
    std::lock_guard lock(allZipFile.mutex());
    allZipFile.items().clear();
  }
  fileStream.reset();
}
