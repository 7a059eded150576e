#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/WorkerThreads.h"
#include "engine/zip/Archive.h"

class UnZipThreadPool;

// One unpacking worker of an UnZipThreadPool, on an engine::WorkerThreads thread. Its thread
// keeps this worker alive while it runs, and the pool too when the pool is held by
// std::shared_ptr; otherwise the pool's destructor stops the thread and waits for it.
class UnZipThread : public std::enable_shared_from_this<UnZipThread> {
 public:
  UnZipThread();

  // The worker's thread; dropped by Cloas.
  std::shared_ptr<engine::WorkerThreads::Thread> thread;
  // Finished: false while an entry is held, true once none is (and when the thread ends).
  std::atomic<bool> isUnEnd{false};

  // `keepAlive` is the pool's own shared_ptr, or none when it has none.
  void InitUnZip(UnZipThreadPool& unZipThreadPool, std::shared_ptr<UnZipThreadPool> keepAlive);
  void Cloas();

 private:
  void ThreadUpdate(const std::stop_token& stop);
  void UnzipFile(const engine::zip::Archive::Entry& zip, engine::zip::Archive::EntryStream& stream,
                 const std::string& dirPath);
  static bool IsDirectory(const std::string& path);
  void WriteEntry(engine::zip::Archive::EntryStream& stream, const std::string& dirPath, const std::string& path);
  // Stops the thread at its next loop test or pause and waits until it has ended.
  void StopAndWait();

  UnZipThreadPool* unZipThreadPool = nullptr;  // alive while the thread runs (see above)
  std::string unPath;
  std::vector<std::uint8_t> zipData;     // the 2048-byte copy buffer
  std::atomic<bool> isUpdateEnd{false};  // run flag: the loop goes on while it is true
  std::vector<std::uint8_t> outBuffer;   // gathers chunks into large writes
  std::shared_ptr<engine::WorkerThreads::Thread> running_;  // kept past Cloas, for StopAndWait

  friend class UnZipThreadPool;
};
