#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/zip/Archive.h"

class UnZipThreadPool;

// One unpacking worker of an UnZipThreadPool. Its thread is detached at once: nothing
// waits for it; it keeps this worker and the pool alive while it runs.
class UnZipThread : public std::enable_shared_from_this<UnZipThread> {
 public:
  UnZipThread();

  std::thread::id thread;  // the worker's thread; dropped by Cloas
  // Finished: false while an entry is held, true once none is (and when the thread ends).
  std::atomic<bool> isUnEnd{false};

  void InitUnZip(const std::shared_ptr<UnZipThreadPool>& unZipThreadPool);
  void Cloas();

 private:
  void ThreadUpdate();
  void UnzipFile(const engine::zip::Archive::Entry& zip, engine::zip::Archive::EntryStream& stream,
                 const std::string& dirPath, UnZipThreadPool& pool);
  static bool IsDirectory(const std::string& path);
  void WriteEntry(engine::zip::Archive::EntryStream& stream, const std::string& dirPath, const std::string& path,
                  UnZipThreadPool& pool);

  std::shared_ptr<UnZipThreadPool> unZipThreadPool;  // held only while the thread runs
  std::string unPath;
  std::vector<std::uint8_t> zipData;      // the 2048-byte copy buffer
  std::atomic<bool> isUpdateEnd{false};   // run flag: the loop goes on while it is true
  std::vector<std::uint8_t> outBuffer;    // gathers chunks into large writes
};
