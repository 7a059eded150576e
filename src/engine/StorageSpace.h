#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

// Free space on the private storage, and the two small sums a caller makes with it.
class StorageSpace {
 public:
  // Bytes this process may still write on the file system that holds `path` (or its nearest
  // existing parent). Throws engine::FileError when it cannot be asked.
  static std::uint64_t Available(const std::filesystem::path& path);

  static bool Fits(std::uint64_t needed, std::uint64_t available) { return needed <= available; }

  // Bytes as whole megabytes (MiB), rounded up so that a shortfall never reads as 0.
  static std::string Megabytes(std::uint64_t bytes);
};

}  // namespace engine
