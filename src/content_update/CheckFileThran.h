#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "content_update/AssetMD5Info.h"
#include "engine/Assembly.h"

namespace ThirdParty::DownloadSystem {
class CheckFilePool;
}

// One worker of an MD5 check: its thread takes entries from the front of its pool's work list
// (`CheckFile`) and collects those whose file is missing or differs in `shiBaiFile`.
//
// Threads: an engine::WorkerThreads thread, which holds the worker and its pool alive until it has
// returned. Nothing waits for it; at exit it is asked to stop after the entry in hand (as Close
// does) and joined.
class CheckFileThran : public engine::Object, public std::enable_shared_from_this<CheckFileThran> {
 public:
  using Entry = std::shared_ptr<hirdParty::DownloadSystem::MD5FileInfo>;

  CheckFileThran() = default;
  CheckFileThran(const CheckFileThran&) = delete;
  CheckFileThran& operator=(const CheckFileThran&) = delete;

 private:
  // The run signal: set by Start, cleared by Close; the loop runs while it is set.
  std::atomic<bool> _thread{false};
  std::string rootPath;

 public:
  // The worker's own failures. Written only by its thread; read it after seeing isEnd.
  std::vector<Entry> shiBaiFile;
  // Entries taken past the skip test, whatever their outcome.
  std::atomic<std::int32_t> count{0};
  // Raised (release) when the loop has ended, before the finish action runs.
  std::atomic<bool> isEnd{false};
  // The pool whose work list this worker drains (not owned: the running thread holds it).
  std::weak_ptr<ThirdParty::DownloadSystem::CheckFilePool> CheckFilePool;
  // The finish action, run once on the worker's thread. Set it before Start; after that only
  // Close changes it.
  std::function<void()> OnClick;

 private:
  std::string streamingAssetsPath;  // kept, not read

 public:
  // Starts the thread. The worker must be held by std::shared_ptr and is started once; otherwise
  // this throws engine::NotSupportedError and starts nothing.
  void Start(std::string dPath, std::string streamingAssetsPath,
             const std::shared_ptr<ThirdParty::DownloadSystem::CheckFilePool>& CheckFilePool);
  // Stop after the entry in hand, and run no finish action. Does not wait.
  void Close();

  // MD5 text of a file's content, read as a stream. Throws engine::FileError.
  static std::string FileMD5(const std::string& filePath);
  static std::string ByteArrayToString(std::span<const std::uint8_t> ba);
  // MD5 text of the bytes themselves; absent text (and a log line) when there are none.
  std::optional<std::string> GetMD5HashFromFile(const std::shared_ptr<const std::vector<std::uint8_t>>& data) const;

 private:
  void UpdateThread(hirdParty::DownloadSystem::MD5FileList& work, const std::stop_token& stop);

  bool started_ = false;
  std::mutex onClickMutex_;  // OnClick is read by the thread while Close may clear it
};
