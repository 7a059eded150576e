#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct ZipItem {
  std::string name;  // a name ending in "/" is a folder entry
  std::string data;
  bool deflate = true;
};

// Writes an archive with libzip's writer, entries in the given order.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipItem>& items);
// A stored-only archive assembled byte by byte, for names libzip's writer refuses (an empty one).
std::string RawStoredZip(const std::vector<ZipItem>& items);
// Deterministic, poorly compressible bytes.
std::string NoiseBytes(std::size_t size, std::uint32_t seed);
std::shared_ptr<const std::vector<std::uint8_t>> ToBuffer(const std::string& bytes);

}  // namespace testing_support
