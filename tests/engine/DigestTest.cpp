/*
 * Checks MD5 over memory against published vectors, then checks the file form against the memory
 * form. That order lets the large random inputs go without stored digests: the vectors vouch for
 * the memory form, which then serves as the reference. Hex formatting and unreadable files are
 * tested separately.
 */
#include "engine/Digest.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/Errors.h"
#include "support/TestSupport.h"

using engine::Digest;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The span only borrows the string's bytes, so the string must outlive it.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// RFC 1321, appendix A.5.
const std::pair<std::string, std::string> kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

}  // namespace

TEST(Digest, Rfc1321VectorsAsBytesAndAsFiles) {
  TempDir dir;
  for (const auto& [input, expected] : kRfc1321) {
    EXPECT_EQ(Digest::Md5Hex(Bytes(input)), expected) << '"' << input << '"';
    WriteFile(dir / "f", input);
    EXPECT_EQ(Digest::Md5FileHex(dir / "f"), expected) << '"' << input << '"';
  }
}

TEST(Digest, FileReadInChunksMatchesTheWholeBuffer) {
  // Sizes around the read chunk (1 MiB) catch a lost or repeated tail.
  TempDir dir;
  // A fixed seed gives the same content on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  // The sizes give exactly one full chunk, one chunk plus a single byte, and three chunks with the
  // last one byte short.
  for (std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1, (std::size_t{3} << 20) - 1}) {
    std::string content(size, '\0');
    for (auto& c : content) c = static_cast<char>(rng());
    WriteFile(dir / "big", content);
    EXPECT_EQ(Digest::Md5FileHex(dir / "big"), Digest::Md5Hex(Bytes(content))) << size;
  }
}

TEST(Digest, HexIsTwoLowerCaseDigitsPerByte) {
  // Values below 16 need a leading zero: 15 must give "0f", not "f".
  EXPECT_EQ(Digest::ToHex(std::vector<std::uint8_t>{0, 15, 255}), "000fff");
  EXPECT_EQ(Digest::ToHex(std::vector<std::uint8_t>{10, 255}), "0aff");
  EXPECT_EQ(Digest::ToHex({}), "");
}

TEST(Digest, FilesThatCannotBeHashedRaiseFileErrorNamingThePath) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  // Exists and opens, but reading at offset 0 fails (nothing is mapped there).
  const std::filesystem::path unreadable = "/proc/self/mem";
  // The paths fail at different points, and each error must still carry the path that was passed
  // in.
  for (const auto& path : {dir / "missing", dir / "folder", unreadable}) {
    try {
      Digest::Md5FileHex(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const engine::FileError& e) {
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
  }
}
