/*
 * Builds zip archives and byte strings for tests. WriteZip hands its entries to libzip and lets it
 * write the file, while RawStoredZip lays out the records itself in memory, using the
 * little-endian writers and the checksum defined first. Both take the same item list and keep its
 * order, but the raw variant ignores the `deflate` flag and stores each entry as it is.
 */
#include "support/ZipFixtures.h"

#include <stdexcept>
#include <zip.h>

namespace testing_support {
namespace {

std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // The subtraction makes a mask: all ones when the low bit is set, zero when it is not, so the
    // constant is mixed in only for a set bit. Empty data skips both loops and gives 0.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Low byte first: 0x0403 becomes 03 04. Bits above the sixteenth are dropped.
void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

void WriteZip(const std::filesystem::path& path, const std::vector<ZipItem>& items) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("zip_open failed for " + path.string());
  for (const auto& item : items) {
    zip_int64_t index;
    if (!item.name.empty() && item.name.back() == '/') {
      index = zip_dir_add(za, item.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The final 0 leaves the bytes owned by the caller, and libzip reads them only in zip_close,
      // so `items` must stay unchanged until then.
      zip_source_t* src = zip_source_buffer(za, item.data.data(), item.data.size(), 0);
      index = src ? zip_file_add(za, item.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
      // A successful add takes over the source; only after a failed one is it still ours to free.
      if (index < 0 && src) zip_source_free(src);
      if (index >= 0 && !item.deflate) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (index < 0) {
      // The text belongs to the archive handle, so it is copied before the handle is discarded.
      std::string text = zip_strerror(za);
      zip_discard(za);
      throw std::runtime_error("cannot add " + item.name + ": " + text);
    }
  }
  // A failed close leaves the handle open, hence the discard below.
  if (zip_close(za) != 0) {
    std::string text = zip_strerror(za);
    zip_discard(za);
    throw std::runtime_error("zip_close failed: " + text);
  }
}

std::string RawStoredZip(const std::vector<ZipItem>& items) {
  std::string out, central;
  for (const auto& item : items) {
    // Taken before the local header is appended, since the central record must point at that
    // header's first byte. With a first item named "a" holding "xyz", the header takes 30 bytes,
    // so the second item's offset is 30 + 1 + 3 = 34.
    auto offset = static_cast<std::uint32_t>(out.size());
    auto crc = Crc32(item.data);
    auto size = static_cast<std::uint32_t>(item.data.size());
    auto nameLen = static_cast<std::uint32_t>(item.name.size());
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0x0800);  // UTF-8 names
    Put16(out, 0);       // stored
    Put16(out, 0);
    Put16(out, 0x21);
    Put32(out, crc);
    Put32(out, size);
    Put32(out, size);
    Put16(out, nameLen);
    Put16(out, 0);
    out += item.name;
    out += item.data;

    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, 0x0800);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, crc);
    Put32(central, size);
    Put32(central, size);
    Put16(central, nameLen);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);
    central += item.name;
  }
  // The central directory starts where the last entry's data ends, so this is read before
  // `central` is appended.
  auto cdOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(items.size()));
  Put16(out, static_cast<std::uint32_t>(items.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, cdOffset);
  Put16(out, 0);
  return out;
}

std::string NoiseBytes(std::size_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  // The product wraps at 32 bits before it is widened. The added 1 lets seed 0 start from 1, as
  // the shifts below would keep a zero state at zero forever.
  std::uint64_t x = seed * 2654435761u + 1;
  for (auto& c : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

std::shared_ptr<const std::vector<std::uint8_t>> ToBuffer(const std::string& bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

}  // namespace testing_support
