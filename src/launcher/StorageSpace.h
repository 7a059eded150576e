#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// Free-space test before a download: does what remains to fetch fit on the private storage?
class StorageSpace {
 public:
  // Bytes this process may still write on the file system that holds `path` (or its nearest
  // existing parent). Throws engine::FileError when it cannot be asked.
  static std::uint64_t Available(const std::filesystem::path& path);

  // The downloads are written beside their targets and moved into place, so each file needs
  // its own size once.
  static bool Fits(std::uint64_t needed, std::uint64_t available) { return needed <= available; }

  // Bytes as whole megabytes (MiB) rounded up, for the "needs {0} MB" message.
  static std::string Megabytes(std::uint64_t bytes);
};
