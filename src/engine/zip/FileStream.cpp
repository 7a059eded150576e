#include "engine/zip/FileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Errors.h"

namespace engine::zip {

std::shared_ptr<FileStream> FileStream::Open(const std::string& path, bool writable) {
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) throw FileError("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = errno;
    ::close(fd);
    throw FileError("cannot open " + path + ": " + (S_ISREG(st.st_mode) ? std::strerror(err) : "not a regular file"));
  }
  return std::make_shared<FileStream>(Key{}, path, fd, static_cast<std::uint64_t>(st.st_size));
}

FileStream::~FileStream() { Close(); }

std::int64_t FileStream::ReadAt(void* buffer, std::size_t n, std::uint64_t offset) const noexcept {
  std::shared_lock lock(mutex_);
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

void FileStream::Close() {
  std::unique_lock lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FileStream::isOpen() const {
  std::shared_lock lock(mutex_);
  return fd_ >= 0;
}

}  // namespace engine::zip
