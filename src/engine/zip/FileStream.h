#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

namespace engine::zip {

// An open file read at explicit offsets, so several readers may share it at once.
// Close() ends it for everyone: reads after it fail.
class FileStream {
 public:
  // Opens an existing file; `writable` asks for read and write access. Throws engine::FileError.
  static std::shared_ptr<FileStream> Open(const std::string& path, bool writable);
  struct Key {
   private:
    friend class FileStream;
    Key() = default;
  };
  FileStream(Key, std::string path, int fd, std::uint64_t size) : path_(std::move(path)), fd_(fd), size_(size) {}
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream();

  const std::string& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  // Up to n bytes at `offset`: the count, 0 at the end, -1 with errno set on failure
  // (EBADF once closed).
  std::int64_t ReadAt(void* buffer, std::size_t n, std::uint64_t offset) const noexcept;
  void Close();
  bool isOpen() const;

 private:
  std::string path_;
  mutable std::shared_mutex mutex_;  // readers share it; Close takes it alone
  int fd_;
  std::uint64_t size_;
};

}  // namespace engine::zip
