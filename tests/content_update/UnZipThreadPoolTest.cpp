#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <unistd.h>

#include "content_update/UnZipThreadPool.h"
#include "engine/Errors.h"
#include "support/TestSupport.h"
#include "support/ZipFixtures.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Polls real worker threads with a bounded deadline.
bool WaitFor(const std::function<bool()>& done, double seconds = 20) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

std::multiset<std::string> Errors(const LogCapture& log) {
  std::multiset<std::string> out;
  for (auto& l : log.lines())
    if (l.type == engine::LogType::Error) out.insert(l.text);
  return out;
}

std::shared_ptr<UnZipThreadPool> Unpack(const fs::path& zip, const fs::path& out) {
  auto pool = std::make_shared<UnZipThreadPool>();
  pool->InitUnZip(zip.string(), out.string());
  EXPECT_TRUE(WaitFor([&] { return pool->isEnd(); }));
  return pool;
}

// A target folder that refuses new files, even to root.
fs::path ReadOnlyFolder(const TempDir& dir) {
  if (geteuid() == 0) return "/proc/self";
  fs::create_directories(dir / "ro");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  return dir / "ro";
}

}  // namespace

TEST(UnZipThreadPool, UnusedPoolHasEnded) {
  auto pool = std::make_shared<UnZipThreadPool>();
  EXPECT_TRUE(pool->isEnd());
  EXPECT_EQ(pool->CurrCount(), 0);
  pool->Cloas();
}

// Folders are flattened to the last piece; "." and ".." pieces fail without touching
// anything outside; an empty name is skipped silently; a backslash is an ordinary character.
TEST(UnZipThreadPool, FlattensEntriesIntoTheTarget) {
  TempDir dir;
  WriteFile(dir / "a.zip", RawStoredZip({{"a/b/c.txt", "deep"}, {"top.txt", "top"}, {"dir/", ""},
                                         {"x\\y.txt", "backslash"}, {"", "no name"}, {".", "dot"},
                                         {"a/..", "dotdot"}, {"deep/er/", ""}}));
  const fs::path out = dir / "out" / "sub";  // missing: the file form creates it
  LogCapture log;
  auto pool = Unpack(dir / "a.zip", out);

  EXPECT_EQ(Names(out), (std::set<std::string>{"c.txt", "top.txt", "x\\y.txt"}));
  EXPECT_EQ(ReadFile(out / "c.txt"), "deep");
  EXPECT_EQ(ReadFile(out / "x\\y.txt"), "backslash");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.zip", "out"}));
  EXPECT_EQ(Names(dir / "out"), (std::set<std::string>{"sub"}));
  EXPECT_EQ(log.Count("Create  file paht " + out.string() + "/"), 2);
  EXPECT_EQ(Errors(log), (std::multiset<std::string>{"解压错误.", "解压错误a/.."}));
  EXPECT_EQ(pool->failCount.load(), 2);
  EXPECT_EQ(pool->maxSize, 8.0f);
  EXPECT_EQ(pool->CurrCount(), 0);
  pool->Cloas();
  pool->Cloas();  // a second close finds nothing left
}

TEST(UnZipThreadPool, ReplacesFilesKeepsOthersAndFailsOnAFolder) {
  TempDir dir;
  const fs::path out = dir / "out";
  fs::create_directories(out / "clash.txt");
  WriteFile(out / "keep.txt", "not in the archive");
  WriteFile(out / "old.txt", std::string(10000, 'o'));
  WriteZip(dir / "a.zip", {{"old.txt", "new"}, {"clash.txt", "x"}, {"fresh.txt", "f"}});
  LogCapture log;
  auto pool = Unpack(dir / "a.zip", out);
  EXPECT_EQ(ReadFile(out / "keep.txt"), "not in the archive");
  EXPECT_EQ(ReadFile(out / "old.txt"), "new");
  EXPECT_EQ(ReadFile(out / "fresh.txt"), "f");
  EXPECT_TRUE(fs::is_directory(out / "clash.txt"));
  EXPECT_EQ(Errors(log), (std::multiset<std::string>{"解压错误clash.txt"}));
  EXPECT_EQ(pool->failCount.load(), 1);
  EXPECT_EQ(Names(out).size(), 4u);  // no temporary file left behind
}

// Two workers write the same output path at once: the file holds one entry's bytes whole.
TEST(UnZipThreadPool, CollidingNamesHoldOneEntryWhole) {
  TempDir dir;
  const std::string one = NoiseBytes(3 << 20, 1), two = NoiseBytes(3 << 20, 2);
  WriteZip(dir / "a.zip", {{"a/x.bin", one, false}, {"b/x.bin", two, false}});
  auto pool = Unpack(dir / "a.zip", dir / "out");
  const std::string got = ReadFile(dir / "out" / "x.bin");
  EXPECT_TRUE(got == one || got == two);
  EXPECT_EQ(Names(dir / "out"), (std::set<std::string>{"x.bin"}));
  EXPECT_EQ(pool->failCount.load(), 0);
}

TEST(UnZipThreadPool, EmptyArchiveEnds) {
  TempDir dir;
  WriteFile(dir / "e.zip", RawStoredZip({}));
  auto pool = Unpack(dir / "e.zip", dir / "out");
  EXPECT_EQ(pool->maxSize, 0.0f);
  EXPECT_EQ(pool->CurrCount(), 0);
  EXPECT_TRUE(std::isnan(pool->jd()));
  EXPECT_TRUE(fs::is_directory(dir / "out"));
}

// The same archive unpacked from memory (eight workers) and from its file (four), with each
// form's progress: bytes per archive byte, and bytes per queued entry.
TEST(UnZipThreadPool, MemoryAndFileFormsAgree) {
  TempDir dir;
  std::vector<ZipItem> items = {{"d/", ""}};
  std::size_t total = 0;
  for (int i = 0; i < 6; ++i) {
    items.push_back({"d/f" + std::to_string(i), std::string(40000 + i * 5000, static_cast<char>('a' + i)) +
                                                   NoiseBytes(3000, i), i % 2 == 0});
    total += items.back().data.size();
  }
  WriteZip(dir / "a.zip", items);
  const auto bytes = ToBuffer(ReadFile(dir / "a.zip"));
  fs::create_directories(dir / "mem");

  auto mem = std::make_shared<UnZipThreadPool>();
  mem->InitUnZip(bytes, (dir / "mem").string());
  auto file = Unpack(dir / "a.zip", dir / "file");
  ASSERT_TRUE(WaitFor([&] { return mem->isEnd(); }));

  EXPECT_EQ(Names(dir / "mem"), Names(dir / "file"));
  for (int i = 0; i < 6; ++i) {
    const std::string name = "f" + std::to_string(i);
    EXPECT_EQ(ReadFile(dir / "mem" / name), items[i + 1].data);
    EXPECT_EQ(ReadFile(dir / "file" / name), items[i + 1].data);
  }
  EXPECT_FLOAT_EQ(mem->jd(), static_cast<float>(total) / static_cast<float>(bytes->size()));
  EXPECT_FLOAT_EQ(file->jd(), static_cast<float>(total) / 7.0f);
  EXPECT_EQ(mem->failCount.load() + file->failCount.load(), 0);
}

// The memory form does not create its target: file entries fail until a folder entry has.
TEST(UnZipThreadPool, MemoryFormNeedsItsFolder) {
  TempDir dir;
  WriteZip(dir / "a.zip", {{"one", "1"}, {"two", "2"}});
  LogCapture log;
  auto pool = std::make_shared<UnZipThreadPool>();
  pool->InitUnZip(ToBuffer(ReadFile(dir / "a.zip")), (dir / "missing").string());
  ASSERT_TRUE(WaitFor([&] { return pool->isEnd(); }));
  EXPECT_EQ(Errors(log), (std::multiset<std::string>{"解压错误one", "解压错误two"}));
  EXPECT_EQ(pool->failCount.load(), 2);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A damaged entry leaves no file at its path (not even the one that was there) and no temporary.
TEST(UnZipThreadPool, DamagedEntryLeavesNoFile) {
  TempDir dir;
  std::string bytes = RawStoredZip({{"good.txt", "fine"}, {"bad.bin", NoiseBytes(20000, 9)}});
  bytes[bytes.find("bad.bin") + 7 + 5000] ^= 0x21;
  WriteFile(dir / "a.zip", bytes);
  WriteFile(dir / "out" / "bad.bin", "stale copy");
  LogCapture log;
  auto pool = Unpack(dir / "a.zip", dir / "out");
  EXPECT_EQ(Names(dir / "out"), (std::set<std::string>{"good.txt"}));
  EXPECT_EQ(Errors(log), (std::multiset<std::string>{"解压错误bad.bin"}));
  EXPECT_TRUE(log.Contains("CRC"));  // the error itself follows as a log message
  EXPECT_EQ(pool->failCount.load(), 1);
}

TEST(UnZipThreadPool, ReadOnlyTargetFailsEveryEntry) {
  TempDir dir;
  WriteZip(dir / "a.zip", {{"one", "1"}, {"sub/two", "2"}});
  const fs::path out = ReadOnlyFolder(dir);
  LogCapture log;
  auto pool = Unpack(dir / "a.zip", out);
  EXPECT_EQ(Errors(log), (std::multiset<std::string>{"解压错误one", "解压错误sub/two"}));
  EXPECT_EQ(pool->failCount.load(), 2);
  EXPECT_FALSE(fs::exists(out / "one"));
}

// Only the open fails towards the caller, with nothing logged and no worker started.
TEST(UnZipThreadPool, UnreadableArchiveFailsInitUnZip) {
  TempDir dir;
  WriteFile(dir / "bad.zip", "this is not a zip archive at all");
  LogCapture log;
  auto pool = std::make_shared<UnZipThreadPool>();
  EXPECT_THROW(pool->InitUnZip((dir / "bad.zip").string(), (dir / "out").string()), engine::FormatError);
  EXPECT_EQ(pool->unPath, (dir / "out").string());
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  EXPECT_TRUE(pool->isEnd());
  EXPECT_EQ(pool->CurrCount(), 0);
  pool->Cloas();

  auto missing = std::make_shared<UnZipThreadPool>();
  EXPECT_THROW(missing->InitUnZip((dir / "none.zip").string(), (dir / "out").string()), engine::FileError);
  auto memory = std::make_shared<UnZipThreadPool>();
  EXPECT_THROW(memory->InitUnZip(ToBuffer("garbage"), (dir / "out").string()), engine::FormatError);
  EXPECT_EQ(memory->maxSize, 7.0f);
  EXPECT_TRUE(log.lines().empty());
}

// Closing while a worker reads: the queue is emptied at once, no further entry is taken, and the
// entry whose reading still needs the closed file fails without leaving a file.
TEST(UnZipThreadPool, CloasWhileBusy) {
  TempDir dir;
  const std::size_t bigSize = 32 << 20;
  std::vector<ZipItem> items = {{"big.bin", NoiseBytes(bigSize, 5), false}};
  for (int i = 0; i < 100; ++i) items.push_back({"s" + std::to_string(i), "small " + std::to_string(i)});
  WriteZip(dir / "a.zip", items);
  LogCapture log;
  auto pool = std::make_shared<UnZipThreadPool>();
  pool->InitUnZip((dir / "a.zip").string(), (dir / "out").string());
  ASSERT_TRUE(WaitFor([&] { return pool->currSize.load() > 0; }));
  const auto before = std::chrono::steady_clock::now();
  const int takenBefore = 101 - pool->CurrCount();
  pool->Cloas();
  const auto closed = std::chrono::steady_clock::now();
  const float readAtClose = pool->currSize.load();
  EXPECT_EQ(pool->CurrCount(), 0);
  ASSERT_TRUE(WaitFor([&] { return pool->isEnd(); }));

  auto names = Names(dir / "out");
  // Each worker takes at most one entry per 10 ms pause, so this bounds what was taken before Cloas.
  const auto pauses = std::chrono::duration_cast<std::chrono::milliseconds>(closed - before).count() / 10 + 1;
  EXPECT_LE(static_cast<long>(names.size()), takenBefore + 4 * pauses);
  if (readAtClose < static_cast<float>(bigSize - (1 << 20))) {  // the rest of big.bin needs the file
    EXPECT_EQ(log.Count("解压错误big.bin"), 1);
    EXPECT_EQ(names.count("big.bin"), 0u);
  } else if (names.count("big.bin")) {  // a starved test thread: it finished first, whole
    EXPECT_EQ(ReadFile(dir / "out" / "big.bin"), items[0].data);
  }
  for (auto& n : names) EXPECT_TRUE(n == "big.bin" || n[0] == 's') << n;  // no temporary left
  pool->Cloas();
}

// However the pool is held, both forms unpack the archive and end.
TEST(UnZipThreadPool, EndsHoweverItIsHeld) {
  TempDir dir;
  const std::vector<ZipItem> items = {{"a.txt", "A"}, {"d/b.txt", "B"}};
  WriteZip(dir / "a.zip", items);
  const auto bytes = ToBuffer(ReadFile(dir / "a.zip"));
  const auto check = [&](UnZipThreadPool& pool, const fs::path& out, bool inMemory) {
    SCOPED_TRACE(out.filename().string());
    fs::create_directories(out);
    if (inMemory) {
      pool.InitUnZip(bytes, out.string());
    } else {
      pool.InitUnZip((dir / "a.zip").string(), out.string());
    }
    ASSERT_TRUE(WaitFor([&] { return pool.isEnd(); }));
    EXPECT_EQ(pool.CurrCount(), 0);
    EXPECT_EQ(ReadFile(out / "a.txt"), "A");
    EXPECT_EQ(ReadFile(out / "b.txt"), "B");
    // One archive per pool: a second is refused before anything is queued.
    EXPECT_THROW(pool.InitUnZip((dir / "a.zip").string(), (dir / "elsewhere").string()), engine::NotSupportedError);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_EQ(pool.CurrCount(), 0);
    pool.Cloas();
  };
  for (bool inMemory : {false, true}) {
    const std::string form = inMemory ? "memory-" : "file-";
    {
      UnZipThreadPool pool;
      check(pool, dir / (form + "stack"), inMemory);
    }
    check(*std::make_unique<UnZipThreadPool>(), dir / (form + "unique"), inMemory);
    check(*std::make_shared<UnZipThreadPool>(), dir / (form + "shared"), inMemory);
  }
}

// Dropping the owner right away: the workers keep the pool alive and finish the archive.
TEST(UnZipThreadPool, WorkersKeepASharedPoolAlive) {
  TempDir dir;
  std::vector<ZipItem> items;
  for (int i = 0; i < 12; ++i) items.push_back({"f" + std::to_string(i), NoiseBytes(100000, i)});
  WriteZip(dir / "a.zip", items);
  auto pool = std::make_shared<UnZipThreadPool>();
  pool->InitUnZip((dir / "a.zip").string(), (dir / "out").string());
  std::weak_ptr<UnZipThreadPool> weak = pool;
  pool.reset();
  ASSERT_TRUE(WaitFor([&] { return weak.expired(); }));
  for (auto& item : items) EXPECT_EQ(ReadFile(dir / "out" / item.name), item.data);
}

// A pool held any other way can't be kept alive: going while it unpacks, it stops its workers
// after the entries in hand and waits for them. Only whole files are left, and no temporary.
TEST(UnZipThreadPool, APoolNotSharedStopsItsWorkersWhenItGoes) {
  TempDir dir;
  std::vector<ZipItem> items;
  for (int i = 0; i < 200; ++i) items.push_back({"f" + std::to_string(i), NoiseBytes(20000, i)});
  WriteZip(dir / "a.zip", items);
  auto pool = std::make_unique<UnZipThreadPool>();
  pool->InitUnZip((dir / "a.zip").string(), (dir / "out").string());
  pool.reset();
  auto names = Names(dir / "out");
  EXPECT_LT(names.size(), items.size());  // 200 entries take 50 pauses of 10 ms at least
  for (auto& name : names) {
    ASSERT_EQ(name[0], 'f') << name;
    EXPECT_TRUE(ReadFile(dir / "out" / name) == items[std::stoul(name.substr(1))].data) << name;
  }
}

// Leaving the process while workers unpack is safe (the sanitizers watch the child).
TEST(UnZipThreadPoolDeathTest, ExitWhileWorkersRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  std::vector<ZipItem> items;
  for (int i = 0; i < 200; ++i) items.push_back({"f" + std::to_string(i), NoiseBytes(20000, i)});
  WriteZip(dir / "a.zip", items);
  EXPECT_EXIT(
      {
        auto pool = std::make_shared<UnZipThreadPool>();
        pool->InitUnZip((dir / "a.zip").string(), (dir / "out").string());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}
