#include "content_update/CheckFilePool.h"

#include "content_update/FailureText.h"
#include "content_update/FileDownloadSystem.h"
#include "engine/Digest.h"
#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/net/Url.h"

namespace ThirdParty::DownloadSystem {
namespace {

// What one run of the second check shares: completions still awaited, and the pool.
struct Countdown {
  std::int32_t remaining;
  std::shared_ptr<CheckFilePool> pool;
};

}  // namespace

void CheckFilePool::Start(std::string dPath, std::shared_ptr<MD5FileList> CheckFile) {
  if (!CheckFile) throw engine::MissingReferenceError("CheckFilePool::Start: the list is none");
  auto self = shared_from_this();
  this->CheckFile = std::move(CheckFile);
  rootPath = std::move(dPath);
  {
    std::lock_guard lock(this->CheckFile->mutex());
    _maxCount = static_cast<std::int32_t>(this->CheckFile->items().size());
  }
  isRendCheckStreamingAssetsPath = true;
  isLoadAllFinish.store(false, std::memory_order_release);

  std::vector<std::shared_ptr<CheckFileThran>> workers;
  for (int i = 0; i < 4; ++i) {
    auto worker = std::make_shared<CheckFileThran>();
    // Weak: the workers' threads hold the pool while they run; a strong reference would keep
    // pool and workers alive for ever.
    worker->OnClick = [weak = std::weak_ptr(self)] {
      if (auto pool = weak.lock()) pool->Finish();
    };
    workers.push_back(worker);
  }
  {
    std::lock_guard lock(_checkFileThrans.mutex());
    _checkFileThrans.items().insert(_checkFileThrans.items().end(), workers.begin(), workers.end());
  }
  for (auto& worker : workers) worker->Start(rootPath, streamingAssetsPath, self);
  FileDownloadSystem::Instance()->AddCheckUpdate(self);
}

std::int32_t CheckFilePool::FileCount() const {
  std::lock_guard lock(CheckFile->mutex());
  return _maxCount - static_cast<std::int32_t>(CheckFile->items().size());
}

void CheckFilePool::Finish() {
  std::lock_guard lock(_checkFileThrans.mutex());
  if (isLoadAllFinish.load(std::memory_order_acquire)) return;
  for (const auto& worker : _checkFileThrans.items())
    if (!worker->isEnd.load(std::memory_order_acquire)) return;
  try {
    shiBaiFile.clear();
    for (const auto& worker : _checkFileThrans.items())
      shiBaiFile.insert(shiBaiFile.end(), worker->shiBaiFile.begin(), worker->shiBaiFile.end());
  } catch (const std::exception& e) {
    engine::Log::Error(FailureText(e));
  }
  isLoadAllFinish.store(true, std::memory_order_release);
}

void CheckFilePool::CheckUpdate() {
  if (!isLoadAllFinish.load(std::memory_order_acquire)) return;
  auto self = shared_from_this();  // the hook list may hold the last reference
  if (isRendCheckStreamingAssetsPath && isStreamingAssetsPath && !shiBaiFile.empty()) {
    std::vector<Entry> copy = shiBaiFile;
    shiBaiFile.clear();
    CheckLoadFlie(std::move(copy));
    isRendCheckStreamingAssetsPath = false;
  } else {
    CheckFileFinish();
  }
  FileDownloadSystem::Instance()->RemvoeCheckUpdate(self);
}

void CheckFilePool::CheckLoadFlie(std::vector<Entry> fileInfo) {
  auto countdown = std::make_shared<Countdown>(Countdown{static_cast<std::int32_t>(fileInfo.size()), shared_from_this()});
  if (countdown->remaining < 1) {
    CheckFileFinish();
    return;
  }
  for (std::size_t i = 0; i < fileInfo.size(); ++i) {
    const Entry& entry = fileInfo[i];
    DownloadFileData request;
    request.remoteUrl = streamingAssetsPath + engine::net::PercentEncodePath(entry->fileName.value_or(""));
    engine::Log::Info("下载文件" + request.remoteUrl);
    auto handle = FileDownloadSystem::Instance()->DownloadFile(request);
    handle->OnFinishCallBack = [entry, url = request.remoteUrl, countdown](const std::shared_ptr<DownloadHander>& done) {
      auto data = done ? done->Data() : nullptr;
      --countdown->remaining;
      // An entry without a digest can't be shown good: it stays a failure.
      if (entry->md5 && *entry->md5 == FileMD5(data)) {
        engine::Log::Info("streaming校验成功" + entry->fileName.value_or(""));
      } else {
        engine::Log::Info("MD5校验失败" + url);
        countdown->pool->shiBaiFile.push_back(entry);
      }
      if (countdown->remaining <= 0) countdown->pool->CheckFileFinish();
    };
  }
}

void CheckFilePool::CheckFileFinish() {
  // A copy: the action may set OnFinish itself.
  if (auto action = OnFinish) action();
  isFinish = true;
  OnFinish = nullptr;
}

void CheckFilePool::Dispose() { FileDownloadSystem::Instance()->RemvoeCheckUpdate(shared_from_this()); }

std::string CheckFilePool::FileMD5(const std::shared_ptr<const std::vector<std::uint8_t>>& data) {
  return data ? engine::Digest::Md5Hex(*data) : std::string();
}

std::string CheckFilePool::ByteArrayToString(std::span<const std::uint8_t> ba) { return engine::Digest::ToHex(ba); }

}  // namespace ThirdParty::DownloadSystem
