#include "content_update/CheckFileThran.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <sys/prctl.h>
#include <thread>

#include "content_update/CheckFilePool.h"
#include "content_update/FailureText.h"
#include "engine/Digest.h"
#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/WorkerThreads.h"

using ThirdParty::DownloadSystem::FailureText;

namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void CheckFileThran::Start(std::string dPath, std::string streamingAssetsPath,
                           const std::shared_ptr<ThirdParty::DownloadSystem::CheckFilePool>& CheckFilePool) {
  if (started_) throw engine::NotSupportedError("CheckFileThran: a worker is started once");
  if (!CheckFilePool) throw engine::MissingReferenceError("CheckFileThran::Start: the pool is none");
  auto self = weak_from_this().lock();
  if (!self) throw engine::NotSupportedError("CheckFileThran: hold the worker by std::shared_ptr to start it");
  auto work = CheckFilePool->CheckFile;
  if (!work) throw engine::MissingReferenceError("CheckFileThran::Start: the pool's work list is none");
  started_ = true;
  this->CheckFilePool = CheckFilePool;
  rootPath = std::move(dPath);
  this->streamingAssetsPath = std::move(streamingAssetsPath);
  shiBaiFile.clear();
  _thread.store(true, std::memory_order_release);
  // The thread owns the worker, the pool and the work list while it runs.
  engine::WorkerThreads::Start([self, pool = CheckFilePool, work](std::stop_token stop) {
    self->UpdateThread(*work, stop);
  });
}

void CheckFileThran::Close() {
  _thread.store(false, std::memory_order_release);
  std::lock_guard lock(onClickMutex_);
  OnClick = nullptr;
}

void CheckFileThran::UpdateThread(hirdParty::DownloadSystem::MD5FileList& work, const std::stop_token& stop) {
  // The default 50 µs timer slack would stretch every 1 ms pause between files by 5%.
  prctl(PR_SET_TIMERSLACK, 1UL);
  // A stop (the process exiting) ends the loop like Close.
  while (_thread.load(std::memory_order_acquire) && !stop.stop_requested()) {
    Entry entry;
    try {
      {
        std::lock_guard lock(work.mutex());
        if (work.items().empty()) break;
        entry = std::move(work.items().front());
        work.items().pop_front();
      }
      if (!entry) throw engine::MissingReferenceError("the entry is none");
      if (entry->size < 1) continue;
      if (!entry->fileName) throw engine::MissingReferenceError("the entry has no fileName");
      if (entry->fileName->find("MD5") != std::string::npos) continue;
      count.fetch_add(1, std::memory_order_relaxed);

      const std::string path = rootPath + *entry->fileName;
      if (!IsFile(path)) {
        shiBaiFile.push_back(entry);
      } else {
        if (!entry->md5) throw engine::MissingReferenceError("the entry has no md5: " + path);
        try {
          if (*entry->md5 != FileMD5(path)) {
            engine::Log::Info("MD5校验失败" + path);
            shiBaiFile.push_back(entry);
          }
        } catch (const engine::FileError&) {
          // A file that is there but can't be read is no good copy: report it with the failures
          // so the caller fetches it again, instead of passing it as checked.
          shiBaiFile.push_back(entry);
          throw;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } catch (const std::exception& e) {
      engine::Log::Error("MD5校验失败" + FailureText(e));
    }
  }
  isEnd.store(true, std::memory_order_release);

  std::function<void()> action;
  {
    std::lock_guard lock(onClickMutex_);
    action = OnClick;
  }
  if (!action || stop.stop_requested()) return;
  try {
    action();
  } catch (const std::exception& e) {
    // Escaping a thread would end the process.
    engine::Log::Error(FailureText(e));
  }
}

std::string CheckFileThran::FileMD5(const std::string& filePath) { return engine::Digest::Md5FileHex(filePath); }

std::string CheckFileThran::ByteArrayToString(std::span<const std::uint8_t> ba) { return engine::Digest::ToHex(ba); }

std::optional<std::string> CheckFileThran::GetMD5HashFromFile(
    const std::shared_ptr<const std::vector<std::uint8_t>>& data) const {
  try {
    if (!data) throw engine::MissingReferenceError("GetMD5HashFromFile: data is none");
    return engine::Digest::Md5Hex(*data);
  } catch (const std::exception& e) {
    engine::Log::Info("错误信息：" + FailureText(e));
    return std::nullopt;
  }
}
