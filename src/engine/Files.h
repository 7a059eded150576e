#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// File helpers every layer writes and reads files through: one way to read a whole file, one way
// to replace a file atomically, and one rule for symbolic links in our own folders.
namespace engine::files {

// The whole file. A missing file, a folder or a read error raises engine::FileError naming the
// path and the reason.
std::string ReadFile(const std::filesystem::path& path);
// Like ReadFile, but nullopt when nothing exists at `path`.
std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path);

// Volatile: the new content may be lost by a crash of the machine (never half of it).
// Durable: the file and its folder entry are on disk when Commit returns.
enum class Durability { Volatile, Durable };

// A file being written beside its target: Write the bytes, then Commit moves it into place in one
// rename. Destroyed (or Abandoned) before Commit, it removes its temporary and leaves the target as
// it was. Errors raise engine::FileError with the target and the reason.
class AtomicFile {
 public:
  // `temp`: the temporary's exact path (a caller's own naming rule); empty: a unique name
  // "<target>.XXXXXX" beside the target. Missing parent folders are not created.
  explicit AtomicFile(std::filesystem::path target, Durability durability = Durability::Durable,
                      std::filesystem::path temp = {}, mode_t mode = 0666);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(const void* bytes, std::size_t size);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  std::uint64_t written() const { return written_; }
  void Commit();
  void Abandon() noexcept;

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& tempPath() const { return temp_; }

 private:
  [[noreturn]] void Fail(const std::string& what, int err);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  Durability durability_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
};

// Writes `bytes` to `target` through an AtomicFile.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         Durability durability = Durability::Durable, mode_t mode = 0666);

// fsync of a folder, so a rename or removal in it survives a crash; errors are ignored.
void SyncFolder(const std::filesystem::path& folder) noexcept;

// True when `path` itself is a symbolic link (the link is not followed).
bool IsLink(const std::filesystem::path& path) noexcept;

// Removes whatever stands at `path` without following links: a link goes as a link, a folder
// with what it holds. Returns false when nothing was there; raises engine::FileError on failure.
bool RemoveNoFollow(const std::filesystem::path& path);

// Makes `root / relative` a real folder, each step from `root` down: a link or a non-folder found
// in place of one step is removed as such (logged with `why`) and a folder takes its place.
// `root` itself is taken as given, a link included (it is created when missing).
// `relative` must not climb out of `root`. Raises engine::FileError.
void EnsureRealFolder(const std::filesystem::path& root, const std::filesystem::path& relative = {});

// True when `root / relative` is a regular file reached without any link on the way from `root`
// (taken as given) down, the file itself included.
bool IsRealFileUnder(const std::filesystem::path& root, const std::filesystem::path& relative) noexcept;

}  // namespace engine::files
