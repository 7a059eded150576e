#include "content_update/CheckFilePool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "content_update/FileDownloadSystem.h"
#include "engine/Digest.h"
#include "engine/Errors.h"
#include "engine/Time.h"
#include "engine/net/Url.h"
#include "support/Polling.h"
#include "support/TestSupport.h"

using hirdParty::DownloadSystem::MD5FileInfo;
using hirdParty::DownloadSystem::MD5FileList;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;
using testing_support::LogCapture;
using testing_support::TempDir;
using testing_support::WaitUntil;
using testing_support::WriteFile;
using ThirdParty::DownloadSystem::CheckFilePool;
using ThirdParty::DownloadSystem::FileDownloadSystem;

namespace {

using Entry = std::shared_ptr<MD5FileInfo>;

std::string Md5(const std::string& s) {
  return engine::Digest::Md5Hex({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

Entry Make(const std::string& name, std::optional<std::string> md5, std::int64_t size = 1) {
  auto e = std::make_shared<MD5FileInfo>();
  e->fileName = name;
  e->md5 = std::move(md5);
  e->size = size;
  return e;
}

std::shared_ptr<MD5FileList> List(const std::vector<Entry>& entries) {
  auto list = std::make_shared<MD5FileList>();
  list->items().assign(entries.begin(), entries.end());
  return list;
}

// One frame of the main loop: the frame clock, then the download service's pump.
void Frame() {
  engine::Time::BeginFrame(1.0f / 60);
  FileDownloadSystem::Instance()->Update();
}

// Steps frames until `done`, with a bounded deadline: the workers and the I/O thread run in real time.
template <class F>
bool FramesUntil(F done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class CheckFilePoolTest : public testing::Test {
 protected:
  // A pool whose finish action records what it saw.
  std::shared_ptr<CheckFilePool> MakePool() {
    auto pool = std::make_shared<CheckFilePool>();
    std::weak_ptr<CheckFilePool> weak = pool;
    pool->OnFinish = [this, weak] {
      auto p = weak.lock();
      finishCalls++;
      finishSawIsFinish = p->isFinish;
      failuresAtFinish = p->shiBaiFile;
    };
    return pool;
  }

  TempDir dir;
  std::string root = dir.str() + "/";
  int finishCalls = 0;
  bool finishSawIsFinish = true;
  std::vector<Entry> failuresAtFinish;
};

}  // namespace

TEST_F(CheckFilePoolTest, ReportsMissingAndChangedFilesAndFinishesOnce) {
  WriteFile(dir / "good.bin", "good");
  WriteFile(dir / "bad.bin", "changed");
  auto good = Make("good.bin", Md5("good"));
  auto bad = Make("bad.bin", Md5("original"));
  auto missing = Make("sub/missing.bin", Md5("x"));
  auto skipped = Make("MD5List.json", "x");
  auto list = List({good, bad, missing, skipped});

  auto pool = MakePool();
  EXPECT_EQ(pool->FileCount(), 0);
  pool->Start(root, list);
  ASSERT_TRUE(FramesUntil([&] { return pool->isFinish; }));

  EXPECT_EQ(finishCalls, 1);
  EXPECT_FALSE(finishSawIsFinish);
  EXPECT_THAT(pool->shiBaiFile, UnorderedElementsAre(bad, missing));  // the caller's own entries
  EXPECT_EQ(pool->FileCount(), 4);
  EXPECT_THAT(list->items(), IsEmpty());
  EXPECT_EQ(pool->CheckFile, list);

  // Unregistered and released: once the workers are gone the test holds the only reference.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(finishCalls, 1);
  EXPECT_TRUE(WaitUntil([&] { return pool.use_count() == 1; }));
}

TEST_F(CheckFilePoolTest, OneMergeWhateverTheOrderWorkersEndIn) {
  // Short lists make the four workers end at nearly the same moment; each run must merge exactly
  // the failures once, before the main thread sees the merged flag.
  for (int run = 0; run < 100; ++run) {
    std::vector<Entry> entries;
    for (int i = 0; i < run % 7; ++i) entries.push_back(Make("missing" + std::to_string(i), "x"));
    auto pool = MakePool();
    finishCalls = 0;
    pool->Start(root, List(entries));
    ASSERT_TRUE(FramesUntil([&] { return pool->isFinish; })) << run;
    ASSERT_EQ(finishCalls, 1) << run;
    ASSERT_THAT(failuresAtFinish, UnorderedElementsAreArray(entries)) << run;
  }
}

TEST_F(CheckFilePoolTest, FileCountFollowsTheEntriesTaken) {
  std::vector<Entry> entries;
  for (int i = 0; i < 200; ++i) entries.push_back(Make("m" + std::to_string(i), "x"));
  auto pool = MakePool();
  pool->Start(root, List(entries));
  int last = 0;
  bool monotonic = true;
  std::thread reader([&] {  // any thread may ask
    while (last < 200) {
      int now = pool->FileCount();
      monotonic = monotonic && now >= last && now <= 200;
      last = now;
    }
  });
  ASSERT_TRUE(FramesUntil([&] { return pool->isFinish; }));
  reader.join();
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(pool->shiBaiFile.size(), 200u);
}

TEST_F(CheckFilePoolTest, SecondCheckClearsFailuresWhosePackagedCopyMatches) {
  // Local copies in root; packaged copies beside them as "pkg<name>": the packaged address is
  // joined to each name as plain text.
  std::map<std::string, std::string> packaged = {
      {"a.bin", "A"}, {"b.bin", "B"}, {"c.bin", "packaged C"}, {"f.bin", "F"}, {"g.bin", "G"}};
  for (auto& [name, content] : packaged) WriteFile(dir / ("pkg" + name), content);
  WriteFile(dir / "a.bin", "stale A");
  WriteFile(dir / "c.bin", "stale C");

  auto a = Make("a.bin", Md5("A"));       // bad locally, packaged good
  auto b = Make("b.bin", Md5("B"));       // missing locally, packaged good
  auto c = Make("c.bin", Md5("C"));       // bad in both
  auto d = Make("d.bin", Md5("D"));       // missing in both: a failed download
  auto e = Make("e.bin", "");             // missing in both, empty digest: a failed download is no match
  auto f = Make("f.bin", Md5("F"));       // upper-case digest never matches
  for (auto& ch : *f->md5) ch = static_cast<char>(std::toupper(ch));
  auto g = Make("g.bin", std::nullopt);   // no digest at all: can't be shown good
  const std::string base = "file://" + dir.str() + "/pkg";

  LogCapture log;
  auto pool = MakePool();
  pool->streamingAssetsPath = base;
  pool->isStreamingAssetsPath = true;
  pool->Start(root, List({a, b, c, d, e, f, g}));

  ASSERT_TRUE(FramesUntil([&] { return log.Count("下载文件") == 7; }));
  EXPECT_FALSE(pool->isFinish);
  EXPECT_THAT(pool->shiBaiFile, IsEmpty());  // refilled only by mismatching completions
  for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin", "f.bin", "g.bin"})
    EXPECT_EQ(log.Count(std::string("下载文件") + base + name), 1) << name;

  ASSERT_TRUE(FramesUntil([&] { return pool->isFinish; }));
  EXPECT_EQ(finishCalls, 1);
  EXPECT_FALSE(finishSawIsFinish);
  EXPECT_THAT(failuresAtFinish, UnorderedElementsAre(c, d, e, f, g));
  EXPECT_THAT(pool->shiBaiFile, UnorderedElementsAre(c, d, e, f, g));
  for (const char* name : {"a.bin", "b.bin"})
    EXPECT_EQ(log.Count(std::string("streaming校验成功") + name), 1) << name;
  EXPECT_EQ(log.Count("streaming校验成功"), 2);
  for (const char* name : {"c.bin", "d.bin", "e.bin", "f.bin", "g.bin"})
    EXPECT_EQ(log.Count(std::string("MD5校验失败") + base + name), 1) << name;
  EXPECT_TRUE(WaitUntil([&] { return pool.use_count() == 1; }));
}

TEST_F(CheckFilePoolTest, NoSecondCheckWithoutFailures) {
  WriteFile(dir / "a.bin", "A");
  LogCapture log;
  auto pool = MakePool();
  pool->streamingAssetsPath = "file://" + dir.str() + "/";
  pool->isStreamingAssetsPath = true;
  pool->Start(root, List({Make("a.bin", Md5("A"))}));
  ASSERT_TRUE(FramesUntil([&] { return pool->isFinish; }));
  EXPECT_EQ(log.Count("下载文件"), 0);
  EXPECT_THAT(pool->shiBaiFile, IsEmpty());
}

// The packaged folder's address and the names on it may hold a space, "#" or "%".
TEST_F(CheckFilePoolTest, SecondCheckReadsOddlyNamedPackagedCopies) {
  const std::filesystem::path packaged = dir / "pkg dir #1 50%";
  WriteFile(packaged / "a b#1%.bin", "A");
  LogCapture log;
  auto pool = MakePool();
  pool->streamingAssetsPath = engine::net::PathToUrl(packaged) + "/";
  pool->isStreamingAssetsPath = true;
  auto a = Make("a b#1%.bin", Md5("A"));
  pool->Start(root, List({a}));
  ASSERT_TRUE(FramesUntil([&] { return pool->isFinish; }));
  EXPECT_THAT(pool->shiBaiFile, IsEmpty());
  EXPECT_EQ(log.Count("streaming校验成功a b#1%.bin"), 1);
}

TEST_F(CheckFilePoolTest, DisposedBeforeTheMergeNeverFinishesAndIsReleased) {
  std::vector<Entry> entries;
  for (int i = 0; i < 200; ++i) entries.push_back(Make("m" + std::to_string(i), "x"));
  auto pool = MakePool();
  pool->Start(root, List(entries));
  pool->Dispose();
  std::weak_ptr<CheckFilePool> weak = pool;
  pool.reset();  // the running workers alone keep it alive now
  ASSERT_TRUE(FramesUntil([&] { return weak.expired(); }));
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(finishCalls, 0);
}

TEST_F(CheckFilePoolTest, StartedAgainBeginsClean) {
  auto first = Make("first.bin", "x");
  auto second = Make("second.bin", "x");
  auto pool = MakePool();
  pool->Start(root, List({first}));
  ASSERT_TRUE(FramesUntil([&] { return pool->isFinish; }));
  ASSERT_THAT(pool->shiBaiFile, UnorderedElementsAre(first));

  std::weak_ptr<CheckFilePool> weak = pool;
  pool->OnFinish = [&, weak] {
    finishCalls++;
    failuresAtFinish = weak.lock()->shiBaiFile;
  };
  pool->Start(root, List({second}));
  EXPECT_FALSE(pool->isFinish);  // it finishes only in a pump pass
  // A check under way is refused and left as it was.
  auto other = List({Make("other.bin", "x")});
  EXPECT_THROW(pool->Start(root, other), engine::NotSupportedError);
  EXPECT_EQ(other->items().size(), 1u);

  ASSERT_TRUE(FramesUntil([&] { return pool->isFinish; }));
  EXPECT_EQ(finishCalls, 2);
  EXPECT_THAT(failuresAtFinish, UnorderedElementsAre(second));
  EXPECT_THAT(pool->shiBaiFile, UnorderedElementsAre(second));
  EXPECT_EQ(pool->FileCount(), 1);
}

// Any thread may ask for the progress, also while the main thread starts the pool again and the
// previous work list goes (the sanitizer pass watches this one).
TEST_F(CheckFilePoolTest, FileCountWhileStartingAgain) {
  auto pool = MakePool();
  std::atomic<bool> done{false};
  std::atomic<bool> inRange{true};
  std::thread reader([&] {
    while (!done.load()) {
      int n = pool->FileCount();
      if (n < 0 || n > 8) inRange = false;
    }
  });
  for (int run = 0; run < 40; ++run) {
    std::vector<Entry> entries;
    for (int i = 0; i < run % 9; ++i) entries.push_back(Make("m" + std::to_string(i), "x"));
    pool->Start(root, List(entries));  // the pool alone holds the list
    ASSERT_TRUE(FramesUntil([&] { return pool->isFinish; })) << run;
  }
  done = true;
  reader.join();
  EXPECT_TRUE(inRange.load());
}

TEST_F(CheckFilePoolTest, DisposeDuringTheSecondCheckChangesNothing) {
  WriteFile(dir / "pkga.bin", "A");
  LogCapture log;
  auto pool = MakePool();
  pool->streamingAssetsPath = "file://" + dir.str() + "/pkg";
  pool->isStreamingAssetsPath = true;
  auto a = Make("a.bin", Md5("A"));
  auto b = Make("b.bin", Md5("B"));
  pool->Start(root, List({a, b}));
  ASSERT_TRUE(FramesUntil([&] { return log.Count("下载文件") == 2; }));
  pool->Dispose();
  ASSERT_TRUE(FramesUntil([&] { return pool->isFinish; }));
  EXPECT_EQ(finishCalls, 1);
  EXPECT_THAT(pool->shiBaiFile, UnorderedElementsAre(b));
}

TEST_F(CheckFilePoolTest, AFinishActionThatThrowsRunsAgainNextPass) {
  auto pool = std::make_shared<CheckFilePool>();
  int calls = 0;
  pool->OnFinish = [&] {
    if (++calls == 1) throw std::runtime_error("first time");
  };
  LogCapture log;
  pool->Start(root, List({}));
  ASSERT_TRUE(FramesUntil([&] { return calls == 1; }));
  EXPECT_FALSE(pool->isFinish);
  Frame();
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(pool->isFinish);
  EXPECT_TRUE(log.Contains("first time"));
}

TEST_F(CheckFilePoolTest, StartRefusesWhatItCannotRun) {
  auto pool = MakePool();
  EXPECT_THROW(pool->Start(root, nullptr), engine::MissingReferenceError);
  // It registers itself with the pump by shared_ptr: held otherwise, it starts nothing.
  CheckFilePool onStack;
  auto list = List({Make("a.bin", "x")});
  EXPECT_THROW(onStack.Start(root, list), engine::NotSupportedError);
  EXPECT_EQ(list->items().size(), 1u);
  EXPECT_EQ(onStack.FileCount(), 0);
  onStack.Dispose();
}

TEST(CheckFilePoolDigest, BytesAndNone) {
  EXPECT_EQ(CheckFilePool::ByteArrayToString(std::vector<std::uint8_t>{10, 255}), "0aff");
  EXPECT_EQ(CheckFilePool::ByteArrayToString({}), "");
  EXPECT_EQ(CheckFilePool::FileMD5(nullptr), "");
  auto abc = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'a', 'b', 'c'});
  EXPECT_EQ(CheckFilePool::FileMD5(abc), "900150983cd24fb0d6963f7d28e17f72");
}
