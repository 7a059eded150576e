/*
 * Reads zip archives back through Archive and checks entry names, contents and the error raised
 * for damaged input. Archives come from fixtures or from WriteZip, and several tests open the same
 * bytes both through a FileStream and from a buffer, since the two forms must behave alike.
 * OpenFile and ReadAll carry the common path: open the archive, open one entry as a stream, read
 * until zero comes back. Directory damage has to surface at the open, entry damage only when that
 * entry is read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/Errors.h"
#include "engine/zip/Archive.h"
#include "support/TestSupport.h"
#include "support/ZipFixtures.h"

using engine::zip::Archive;
using engine::zip::FileStream;
using namespace testing_support;

namespace {

// Each line is 11 bytes, so the text is 77000 bytes and takes many 2048-byte reads. It has to
// match dir/b.txt in the fixtures byte for byte.
std::string LinesText() {
  std::string text;
  char line[16];
  for (int i = 0; i < 7000; ++i) {
    std::snprintf(line, sizeof line, "line %05d\n", i);
    text += line;
  }
  return text;
}

std::string ReadAll(Archive& archive, const Archive::Entry& entry) {
  auto stream = archive.OpenEntry(entry);
  std::string out;
  char buf[2048];
  while (std::size_t n = stream->Read(buf, sizeof buf)) out.append(buf, n);
  return out;
}

std::shared_ptr<Archive> OpenFile(const std::filesystem::path& path) {
  return Archive::Open(FileStream::Open(path.string(), false));
}

}  // namespace

// Info-ZIP's stored, zip64 and streamed (data descriptor) archives, over a file and in memory.
TEST(ZipArchive, ReadsInfoZipArchivesBothForms) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a.txt", "alpha\n"}, {"dir/", ""}, {"dir/b.txt", LinesText()}, {"名字.txt", "utf-8 name\n"}};
  for (const char* fixture : {"stored.zip", "zip64.zip", "descriptors.zip"}) {
    SCOPED_TRACE(fixture);
    auto path = std::filesystem::path(GAMESTART_TEST_DATA_DIR) / "zip" / fixture;
    for (auto archive : {OpenFile(path), Archive::Open(ToBuffer(ReadFile(path)))}) {
      ASSERT_EQ(archive->entries().size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(archive->entries()[i].name, expected[i].first);
        EXPECT_EQ(ReadAll(*archive, archive->entries()[i]), expected[i].second);
      }
    }
  }
}

// Entry streams of one archive read on many threads at once (checked under TSan and ASan).
TEST(ZipArchive, ParallelEntryStreams) {
  TempDir dir;
  std::vector<ZipItem> items;
  // The third field is false for 0, 3, 6 and so on, which mixes stored and deflated entries. Sizes
  // grow by 1000 bytes per entry, so data read from a wrong entry can't compare equal.
  for (int i = 0; i < 16; ++i)
    items.push_back({"f" + std::to_string(i), NoiseBytes(150000 + i * 1000, i) + std::string(50000, 'z'), i % 3 != 0});
  WriteZip(dir / "p.zip", items);
  for (auto archive : {OpenFile(dir / "p.zip"), Archive::Open(ToBuffer(ReadFile(dir / "p.zip")))}) {
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        // Thread t takes entries t and t + 8, so thread 3 reads 3 and 11 and no entry is read
        // twice.
        for (int i = t; i < 16; i += 8)
          if (ReadAll(*archive, archive->entries()[i]) != items[i].data) ++bad;
      });
    // The threads hold references to bad, archive and items, so they must finish before the count
    // is read or the scope ends.
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
  }
}

TEST(ZipArchive, DamagedDirectoryFailsTheOpen) {
  TempDir dir;
  WriteZip(dir / "ok.zip", {{"a.txt", "hello hello hello"}, {"b.txt", "world"}});
  const std::string good = ReadFile(dir / "ok.zip");
  std::string badSignature = good;
  // The last match is the directory record of b.txt, as the directory follows the entry data; the
  // byte changed is the 0x01 after PK.
  badSignature[badSignature.rfind("PK\x01\x02", std::string::npos, 4) + 2] = 'X';
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"not a zip", "just some text, no archive here"},
      {"cut off end", good.substr(0, good.size() - 10)},
      {"central entry signature", badSignature},
  };
  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    WriteFile(dir / "bad.zip", bytes);
    EXPECT_THROW(OpenFile(dir / "bad.zip"), engine::FormatError);
    EXPECT_THROW(Archive::Open(ToBuffer(bytes)), engine::FormatError);
  }
  WriteFile(dir / "bad.zip", "nope");
  EXPECT_THAT([&] { OpenFile(dir / "bad.zip"); },
              testing::ThrowsMessage<engine::FormatError>(testing::HasSubstr("bad.zip")));
  EXPECT_THROW(FileStream::Open((dir / "missing.zip").string(), false), engine::FileError);
}

// A flipped data byte fails that entry's read (the CRC check for stored data); others still read.
TEST(ZipArchive, DamagedEntryDataFailsThatEntry) {
  const std::string payload = NoiseBytes(5000, 7);
  for (bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    TempDir dir;
    WriteZip(dir / "d.zip", {{"good.txt", "fine"}, {"bad.bin", payload + std::string(20000, 'q'), deflate}});
    std::string bytes = ReadFile(dir / "d.zip");
    // The first match is the name in the local header, because the directory's copy comes later; 7
    // skips the name and 300 lands well inside the noise part.
    auto at = bytes.find("bad.bin") + 7 + 300;  // inside the entry's data, past its local header
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    auto archive = Archive::Open(ToBuffer(bytes));
    EXPECT_EQ(ReadAll(*archive, archive->entries()[0]), "fine");
    EXPECT_THROW(ReadAll(*archive, archive->entries()[1]), engine::FormatError);
  }
}

TEST(ZipArchive, ReadsFailOnceTheFileIsClosed) {
  TempDir dir;
  WriteZip(dir / "c.zip", {{"big.bin", NoiseBytes(300000, 3), false}});
  auto file = FileStream::Open((dir / "c.zip").string(), true);
  auto archive = Archive::Open(file);
  auto stream = archive->OpenEntry(archive->entries()[0]);
  char buf[2048];
  EXPECT_EQ(stream->Read(buf, sizeof buf), sizeof buf);
  file->Close();
  EXPECT_FALSE(file->isOpen());
  // The entry is stored and far larger than one buffer, so later reads must go back to the closed
  // file; the loop lets bytes already buffered drain first.
  EXPECT_THROW(while (stream->Read(buf, sizeof buf)) {}, engine::FormatError);
}
