/*
 * Reports free space for paths that may not exist yet, and formats byte counts as whole mebibytes.
 */
#include "engine/StorageSpace.h"

#include "engine/Errors.h"

namespace engine {

std::uint64_t StorageSpace::Available(const std::filesystem::path& path) {
  auto probe = path;
  std::error_code ec;
  while (!probe.empty() && !std::filesystem::exists(probe, ec) && probe != probe.parent_path()) probe = probe.parent_path();
  auto info = std::filesystem::space(probe.empty() ? std::filesystem::path(".") : probe, ec);
  if (ec) throw FileError("cannot read the free space of " + path.string() + ": " + ec.message());
  return info.available;
}

std::string StorageSpace::Megabytes(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // 1 byte gives 1, 1048577 bytes give 2, and 0 stays 0; testing the remainder avoids the overflow
  // that adding kMiB - 1 could cause.
  return std::to_string(bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0));
}

}  // namespace engine
