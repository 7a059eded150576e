#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/LockedList.h"
#include "engine/zip/Archive.h"
#include "engine/zip/FileStream.h"

class UnZipThread;

// Unpacks one zip archive into a folder on worker threads, flattening its folders.
// Errors of single entries are logged and counted, never raised; only opening the archive
// fails towards the caller.
//
// Held by std::shared_ptr, the pool is kept alive by its running workers: dropped early, it still
// unpacks the whole archive, and nothing waits. Held any other way, it can't be kept alive: its
// destructor stops the workers after the entries in hand and waits for them.
class UnZipThreadPool : public std::enable_shared_from_this<UnZipThreadPool> {
 public:
  using Entry = engine::zip::Archive::Entry;

  std::string unPath;
  std::atomic<float> currSize{0};  // uncompressed bytes written by all workers
  float maxSize = 0;               // memory form: archive bytes; file form: entries queued
  std::shared_ptr<engine::zip::Archive> zipFile;
  engine::LockedList<Entry, std::deque<Entry>> allZipFile;
  std::atomic<std::int32_t> failCount{0};  // entries that could not be opened, read or written

  UnZipThreadPool() = default;
  UnZipThreadPool(const UnZipThreadPool&) = delete;
  UnZipThreadPool& operator=(const UnZipThreadPool&) = delete;
  ~UnZipThreadPool();

  // Unpacks the archive held in `zipData` (read in place; keep it unchanged until the end)
  // with eight workers. `unPath` must exist.
  void InitUnZip(std::shared_ptr<const std::vector<std::uint8_t>> zipData, const std::string& unPath);
  // Unpacks the archive file with four workers, creating `unPath` when missing.
  void InitUnZip(const std::string& filePath, const std::string& unPath);
  // Both: a pool unpacks one archive; a second InitUnZip throws engine::NotSupportedError and
  // changes nothing.

  float jd() const { return currSize.load() / maxSize; }
  bool isEnd() const;
  std::int32_t CurrCount() const;
  void Cloas();

 private:
  void RefuseSecondArchive() const;
  void QueueAll();
  void StartWorkers(int count);

  std::vector<std::shared_ptr<UnZipThread>> _zipThreads;
  std::shared_ptr<engine::zip::FileStream> fileStream;
  std::size_t workerCount = 0;  // set before the workers start; each reserves a reader for itself

  friend class UnZipThread;
};
