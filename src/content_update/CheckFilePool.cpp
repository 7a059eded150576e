#include "content_update/CheckFilePool.h"

#include <algorithm>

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
  auto self = weak_from_this().lock();
  if (!self) throw engine::NotSupportedError("CheckFilePool: hold the pool by std::shared_ptr to start it");
  if (CheckUnderWay()) throw engine::NotSupportedError("CheckFilePool::Start: a check is under way");
  std::int32_t total = 0;
  {
    std::lock_guard lock(CheckFile->mutex());
    total = static_cast<std::int32_t>(CheckFile->items().size());
  }
  {
    std::lock_guard lock(progressMutex_);
    this->CheckFile = std::move(CheckFile);
    _maxCount = total;
  }
  rootPath = std::move(dPath);
  isRendCheckStreamingAssetsPath = true;
  isFinish = false;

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
    // Under the merge's lock: a late merge of the earlier check can't refill the new one.
    std::lock_guard lock(_checkFileThrans.mutex());
    isLoadAllFinish.store(false, std::memory_order_release);
    shiBaiFile.clear();
    _checkFileThrans.items() = workers;
  }
  for (auto& worker : workers) worker->Start(rootPath, streamingAssetsPath, self);
  if (!registered_) FileDownloadSystem::Instance()->AddCheckUpdate(self);
  registered_ = true;
}

bool CheckFilePool::CheckUnderWay() const {
  if (registered_ || secondCheckRunning_ || finishing_) return true;
  std::lock_guard lock(_checkFileThrans.mutex());
  return std::any_of(_checkFileThrans.items().begin(), _checkFileThrans.items().end(),
                     [](const auto& worker) { return !worker->isEnd.load(std::memory_order_acquire); });
}

std::int32_t CheckFilePool::FileCount() const {
  std::shared_ptr<MD5FileList> list;
  std::int32_t total = 0;
  {
    std::lock_guard lock(progressMutex_);
    list = CheckFile;
    total = _maxCount;
  }
  std::lock_guard lock(list->mutex());
  return total - static_cast<std::int32_t>(list->items().size());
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
  registered_ = false;
}

void CheckFilePool::CheckLoadFlie(std::vector<Entry> fileInfo) {
  auto countdown = std::make_shared<Countdown>(Countdown{static_cast<std::int32_t>(fileInfo.size()), shared_from_this()});
  if (countdown->remaining < 1) {
    CheckFileFinish();
    return;
  }
  secondCheckRunning_ = true;
  for (std::size_t i = 0; i < fileInfo.size(); ++i) {
    const Entry& entry = fileInfo[i];
    DownloadFileData request;
    request.remoteUrl = streamingAssetsPath + engine::net::PercentEncodePath(entry->fileName.value_or(""));
    engine::Log::Info("下载文件" + request.remoteUrl);
    auto handle = FileDownloadSystem::Instance()->DownloadFile(request);
    handle->OnFinishCallBack = [entry, url = request.remoteUrl, countdown](const std::shared_ptr<DownloadHander>& done) {
      auto data = done ? done->Data() : nullptr;
      --countdown->remaining;
      // A failed fetch shows nothing good, not even for an empty digest; nor can an entry
      // without a digest be shown good.
      if (data && entry->md5 && *entry->md5 == FileMD5(data)) {
        engine::Log::Info("streaming校验成功" + entry->fileName.value_or(""));
      } else {
        engine::Log::Info("MD5校验失败" + url);
        countdown->pool->shiBaiFile.push_back(entry);
      }
      if (countdown->remaining <= 0) {
        countdown->pool->secondCheckRunning_ = false;
        countdown->pool->CheckFileFinish();
      }
    };
  }
}

void CheckFilePool::CheckFileFinish() {
  finishing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{finishing_};
  // A copy: the action may set OnFinish itself.
  if (auto action = OnFinish) action();
  isFinish = true;
  OnFinish = nullptr;
}

void CheckFilePool::Dispose() {
  if (auto self = weak_from_this().lock()) FileDownloadSystem::Instance()->RemvoeCheckUpdate(self);
  registered_ = false;
}

std::string CheckFilePool::FileMD5(const std::shared_ptr<const std::vector<std::uint8_t>>& data) {
  return data ? engine::Digest::Md5Hex(*data) : std::string();
}

std::string CheckFilePool::ByteArrayToString(std::span<const std::uint8_t> ba) { return engine::Digest::ToHex(ba); }

}  // namespace ThirdParty::DownloadSystem
