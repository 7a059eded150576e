#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "content_update/AssetMD5Info.h"
#include "content_update/CheckFileThran.h"
#include "content_update/ICheckUpdate.h"
#include "engine/Assembly.h"
#include "engine/LockedList.h"

namespace ThirdParty::DownloadSystem {

// Checks a folder of files against an MD5 list on four worker threads, optionally checks the
// failures again against the packaged copies (fetched into memory through the download service),
// and leaves in `shiBaiFile` the entries still to be fetched.
//
// Use on the main thread: std::make_shared; set streamingAssetsPath, isStreamingAssetsPath and
// OnFinish; Start; poll FileCount; wait for OnFinish (or isFinish); read shiBaiFile. The pool is
// driven by FileDownloadSystem::Update, with which it registers itself. Its workers' threads hold
// it alive while they run; nothing waits for them.
class CheckFilePool : public engine::Object,
                      public ICheckUpdate,
                      public std::enable_shared_from_this<CheckFilePool> {
 public:
  using Entry = std::shared_ptr<hirdParty::DownloadSystem::MD5FileInfo>;
  using MD5FileList = hirdParty::DownloadSystem::MD5FileList;

  CheckFilePool() = default;
  CheckFilePool(const CheckFilePool&) = delete;
  CheckFilePool& operator=(const CheckFilePool&) = delete;

  // The work list: Start takes the caller's list object itself, and the workers empty it. While
  // they run, change it only holding its mutex().
  std::shared_ptr<MD5FileList> CheckFile = std::make_shared<MD5FileList>();
  // Run once by the finish step, then dropped. It sees isFinish still false.
  std::function<void()> OnFinish;
  // The result once finished (main thread).
  std::vector<Entry> shiBaiFile;

 private:
  engine::LockedList<std::shared_ptr<CheckFileThran>> _checkFileThrans;

 public:
  bool _isStart = false;  // kept for callers; the pool doesn't use it

 private:
  std::int32_t _maxCount = 0;

 public:
  bool isFinish = false;
  // Address of the packaged-content folder as the download service reads it (e.g. "file:///...").
  // Joined to each file name as plain text: give it its trailing separator.
  std::string streamingAssetsPath;
  // Checks the failures again against the packaged copies.
  bool isStreamingAssetsPath = false;

 private:
  bool isRendCheckStreamingAssetsPath = false;
  std::atomic<bool> isLoadAllFinish{false};
  std::string rootPath;

  // Guards CheckFile and _maxCount as FileCount reads them from any thread; never held with
  // another lock.
  mutable std::mutex progressMutex_;
  // Main thread only.
  bool registered_ = false;          // on the pump's hook list
  bool secondCheckRunning_ = false;  // completions still to come
  bool finishing_ = false;           // inside the finish action

 public:
  // dPath is joined to each file name as plain text: give it its trailing separator.
  // Each Start begins clean: no earlier failures, isFinish false until this check finishes.
  // Throws, changing nothing: engine::MissingReferenceError for an absent list;
  // engine::NotSupportedError for a pool not held by std::shared_ptr, or while a check is under
  // way: from Start until its finish step has run, or, once disposed, while its workers or its
  // second check's downloads still run.
  void Start(std::string dPath, std::shared_ptr<MD5FileList> CheckFile);
  // Entries taken from the work list so far; any thread.
  std::int32_t FileCount() const;
  void Update() {}
  void CheckUpdate() override;
  // Leaves the download service's hook list; stops nothing.
  virtual void Dispose();

  // MD5 text of the bytes; empty text for none.
  static std::string FileMD5(const std::shared_ptr<const std::vector<std::uint8_t>>& data);
  static std::string ByteArrayToString(std::span<const std::uint8_t> ba);

 private:
  bool CheckUnderWay() const;
  void Finish();
  void CheckFileFinish();
  void CheckLoadFlie(std::vector<Entry> fileInfo);
};

}  // namespace ThirdParty::DownloadSystem
