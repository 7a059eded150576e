#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/zip/FileStream.h"

struct zip;
struct zip_file;
struct zip_source;
struct zip_error;

namespace engine::zip {

// A zip archive over a shared file stream or a byte buffer (read in place, never copied).
// Entry streams of one archive may be read from several threads at once: each open
// entry holds a reader handle of its own, taken from the archive's pool of handles.
class Archive : public std::enable_shared_from_this<Archive> {
 public:
  // Only the archive constructs itself and its streams.
  struct Key {
   private:
    friend class Archive;
    Key() = default;
  };

  struct Entry {
    std::uint64_t index = 0;
    std::string name;  // UTF-8, folders separated by "/", a folder's name ends in "/"
  };

  // Uncompressed bytes of one entry; closing returns its handle to the archive.
  class EntryStream {
   public:
    EntryStream(Key, std::shared_ptr<Archive> archive, struct ::zip* handle, struct ::zip_file* file, std::string name)
        : archive_(std::move(archive)), handle_(handle), file_(file), name_(std::move(name)) {}
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;
    ~EntryStream();
    // Up to n bytes: the count, 0 at the end. Damaged data, a bad CRC included, and a failed
    // read of the archive throw engine::FormatError.
    std::size_t Read(void* buffer, std::size_t n);

   private:
    std::shared_ptr<Archive> archive_;
    struct ::zip* handle_;
    struct ::zip_file* file_;
    std::string name_;
  };

  // Both read the directory and throw engine::FormatError when it is damaged or absent.
  static std::shared_ptr<Archive> Open(std::shared_ptr<FileStream> file);
  static std::shared_ptr<Archive> Open(std::shared_ptr<const std::vector<std::uint8_t>> data);

  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive();

  // In directory order.
  const std::vector<Entry>& entries() const { return entries_; }
  // Throws engine::FormatError when the entry can't be read (unknown method, encrypted, damaged header).
  std::unique_ptr<EntryStream> OpenEntry(const Entry& entry);
  // Makes sure `readers` handles exist, so that many OpenEntry calls need not read the directory
  // again. Each handle reads the directory once; callers on several threads do so in parallel.
  // False when a new handle could not be opened.
  bool Reserve(std::size_t readers) noexcept;

  using SourceFactory = std::function<struct ::zip_source*(struct ::zip_error*)>;
  Archive(Key, std::string label, SourceFactory makeSource);

 private:
  struct ::zip* NewHandle();
  struct ::zip* Acquire();
  void Release(struct ::zip* handle);

  std::string label_;  // names the archive in errors
  SourceFactory makeSource_;
  std::vector<Entry> entries_;
  std::mutex mutex_;
  std::vector<struct ::zip*> idle_;  // handles not lent to an entry stream
  std::vector<struct ::zip*> all_;
  std::size_t pending_ = 0;  // handles being opened by Reserve
};

}  // namespace engine::zip
