#include "engine/zip/Archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <zip.h>

#include "engine/Errors.h"

namespace engine::zip {
namespace {

std::string ErrorText(zip_error_t* error) { return zip_error_strerror(error); }

// A libzip source over a shared FileStream with its own position and a read-ahead
// buffer, so each handle reads independently and small reads cost no system call.
class FileSource {
 public:
  explicit FileSource(std::shared_ptr<FileStream> file) : file_(std::move(file)) { zip_error_init(&error_); }
  ~FileSource() { zip_error_fini(&error_); }

  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<FileSource*>(self)->Run(data, len, cmd);
  }

 private:
  static constexpr std::size_t kAhead = 64 * 1024;

  zip_int64_t Run(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        offset_ = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return Read(static_cast<std::uint8_t*>(data), len);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
        if (!st) return -1;
        zip_stat_init(st);
        st->size = file_->size();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_FREE: {
        std::unique_ptr<FileSource> owned(this);  // libzip hands ownership back here
        return 0;
      }
      case ZIP_SOURCE_SEEK: {
        zip_int64_t to = zip_source_seek_compute_offset(offset_, file_->size(), data, len, &error_);
        if (to < 0) return -1;
        offset_ = static_cast<std::uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(offset_);
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t Read(std::uint8_t* out, zip_uint64_t len) {
    if (offset_ >= bufStart_ && offset_ < bufStart_ + buffer_.size()) {
      auto n = std::min<std::uint64_t>(len, bufStart_ + buffer_.size() - offset_);
      std::memcpy(out, buffer_.data() + (offset_ - bufStart_), n);
      offset_ += n;
      return static_cast<zip_int64_t>(n);
    }
    if (len >= kAhead) return Direct(out, len);
    buffer_.resize(kAhead);
    std::int64_t got = file_->ReadAt(buffer_.data(), kAhead, offset_);
    if (got < 0) {
      buffer_.clear();
      zip_error_set(&error_, ZIP_ER_READ, errno);
      return -1;
    }
    buffer_.resize(static_cast<std::size_t>(got));
    bufStart_ = offset_;
    if (got == 0) return 0;
    return Read(out, len);
  }

  zip_int64_t Direct(std::uint8_t* out, zip_uint64_t len) {
    std::int64_t got = file_->ReadAt(out, len, offset_);
    if (got < 0) {
      zip_error_set(&error_, ZIP_ER_READ, errno);
      return -1;
    }
    offset_ += static_cast<std::uint64_t>(got);
    return got;
  }

  std::shared_ptr<FileStream> file_;
  zip_error_t error_;
  std::uint64_t offset_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufStart_ = 0;
};

}  // namespace

Archive::Archive(Key, std::string label, SourceFactory makeSource)
    : label_(std::move(label)), makeSource_(std::move(makeSource)) {
  zip_t* first = NewHandle();
  all_.push_back(first);
  idle_.push_back(first);
  zip_int64_t count = zip_get_num_entries(first, 0);
  entries_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(first, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    entries_.push_back({static_cast<std::uint64_t>(i), name ? name : ""});
  }
}

Archive::~Archive() {
  for (zip_t* h : all_) zip_discard(h);
}

zip_t* Archive::NewHandle() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = makeSource_(&error);
  zip_t* handle = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!handle) {
    if (source) zip_source_free(source);
    std::string text = ErrorText(&error);
    zip_error_fini(&error);
    throw FormatError("cannot open zip archive " + label_ + ": " + text);
  }
  zip_error_fini(&error);
  return handle;
}

std::shared_ptr<Archive> Archive::Open(std::shared_ptr<FileStream> file) {
  std::string label = file->path();
  // An empty file is no archive, whatever libzip would make of it.
  if (file->size() == 0) throw FormatError("cannot open zip archive " + label + ": empty file");
  return std::make_shared<Archive>(Key{}, label, [file](zip_error_t* error) -> zip_source_t* {
    auto source = std::make_unique<FileSource>(file);
    zip_source_t* s = zip_source_function_create(&FileSource::Callback, source.get(), error);
    if (s) source.release();  // now owned by the zip source
    return s;
  });
}

std::shared_ptr<Archive> Archive::Open(std::shared_ptr<const std::vector<std::uint8_t>> data) {
  if (!data || data->empty()) throw FormatError("cannot open zip archive in memory: empty buffer");
  return std::make_shared<Archive>(Key{}, "in memory", [data](zip_error_t* error) {
    return zip_source_buffer_create(data->data(), data->size(), 0, error);
  });
}

zip_t* Archive::Acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      zip_t* h = idle_.back();
      idle_.pop_back();
      return h;
    }
  }
  // Reading the directory is slow for big archives: never under the lock.
  zip_t* h = NewHandle();
  std::lock_guard lock(mutex_);
  all_.push_back(h);
  return h;
}

bool Archive::Reserve(std::size_t readers) noexcept {
  {
    std::lock_guard lock(mutex_);
    if (all_.size() + pending_ >= readers) return true;
    ++pending_;
  }
  zip_t* h = nullptr;
  try {
    h = NewHandle();
  } catch (...) {
  }
  std::lock_guard lock(mutex_);
  --pending_;
  if (!h) return false;
  all_.push_back(h);
  idle_.push_back(h);
  return true;
}

void Archive::Release(zip_t* handle) {
  std::lock_guard lock(mutex_);
  idle_.push_back(handle);
}

std::unique_ptr<Archive::EntryStream> Archive::OpenEntry(const Entry& entry) {
  zip_t* handle = Acquire();
  zip_file_t* file = zip_fopen_index(handle, entry.index, 0);
  if (!file) {
    std::string text = zip_strerror(handle);
    Release(handle);
    throw FormatError("cannot open " + entry.name + " in " + label_ + ": " + text);
  }
  return std::make_unique<EntryStream>(Key{}, shared_from_this(), handle, file, entry.name);
}

Archive::EntryStream::~EntryStream() {
  zip_fclose(file_);
  archive_->Release(handle_);
}

std::size_t Archive::EntryStream::Read(void* buffer, std::size_t n) {
  zip_int64_t got = zip_fread(file_, buffer, n);
  if (got < 0) throw FormatError("cannot read " + name_ + ": " + zip_file_strerror(file_));
  return static_cast<std::size_t>(got);
}

}  // namespace engine::zip
