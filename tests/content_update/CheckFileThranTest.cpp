#include "content_update/CheckFileThran.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "content_update/CheckFilePool.h"
#include "engine/Digest.h"
#include "engine/Errors.h"
#include "support/Polling.h"
#include "support/TestSupport.h"

using hirdParty::DownloadSystem::MD5FileInfo;
using hirdParty::DownloadSystem::MD5FileList;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing_support::LogCapture;
using testing_support::TempDir;
using testing_support::WaitUntil;
using testing_support::WriteFile;
using ThirdParty::DownloadSystem::CheckFilePool;

namespace {

using Entry = std::shared_ptr<MD5FileInfo>;

std::string Md5(const std::string& s) {
  return engine::Digest::Md5Hex({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

Entry Make(std::optional<std::string> name, std::int64_t size, std::optional<std::string> md5) {
  auto e = std::make_shared<MD5FileInfo>();
  e->fileName = std::move(name);
  e->size = size;
  e->md5 = std::move(md5);
  return e;
}

// One worker over a pool's work list (the pool itself not started).
struct WorkerRun {
  std::shared_ptr<CheckFilePool> pool = std::make_shared<CheckFilePool>();
  std::shared_ptr<CheckFileThran> worker = std::make_shared<CheckFileThran>();
  std::atomic<int> finished{0};
  std::atomic<bool> endSeenByAction{false};

  explicit WorkerRun(std::vector<Entry> entries) {
    pool->CheckFile->items().assign(entries.begin(), entries.end());
    worker->OnClick = [this] {
      endSeenByAction = worker->isEnd.load();
      ++finished;
    };
  }
  void StartAndWait(const std::string& root) {
    worker->Start(root, "ignored", pool);
    ASSERT_TRUE(WaitUntil([&] { return finished.load() == 1; }));
  }
};

}  // namespace

TEST(CheckFileThran, SortsEntriesIntoMatchesFailuresAndSkips) {
  TempDir dir;
  const std::string root = dir.str() + "/";
  WriteFile(dir / "good.bin", "good");
  WriteFile(dir / "bad.bin", "changed");
  WriteFile(dir / "upper.bin", "upper");
  WriteFile(dir / "data/md5list.txt", "lower-case md5 is verified");
  std::filesystem::create_directories(dir / "folder.bin");

  auto good = Make("good.bin", 4, Md5("good"));
  auto bad = Make("bad.bin", 7, Md5("original"));
  auto missing = Make("missing.bin", 3, Md5("x"));
  auto folder = Make("folder.bin", 3, Md5("x"));
  auto upper = Make("upper.bin", 5, "");
  for (auto& c : Md5("upper")) upper->md5->push_back(static_cast<char>(std::toupper(c)));
  auto lower = Make("data/md5list.txt", 1, Md5("wrong"));
  std::vector<Entry> skipped = {Make("missing0.bin", 0, "x"), Make("missing-neg.bin", -1, "x"),
                                Make("data/MD5List.txt", 9, "x"), Make(std::nullopt, 0, std::nullopt)};

  std::vector<Entry> entries = {good, bad, missing, folder, upper, lower};
  entries.insert(entries.begin() + 2, skipped.begin(), skipped.end());
  LogCapture log;
  WorkerRun run(entries);
  run.StartAndWait(root);

  EXPECT_THAT(run.worker->shiBaiFile, ElementsAre(bad, missing, folder, upper, lower));  // the same objects
  EXPECT_EQ(run.worker->count.load(), 6);
  EXPECT_TRUE(run.endSeenByAction.load());
  EXPECT_TRUE(run.pool->CheckFile->items().empty());
  // Mismatches are logged with their path at the ordinary level; missing files and skips aren't.
  EXPECT_THAT(log.texts(), ElementsAre("MD5校验失败" + root + "bad.bin", "MD5校验失败" + root + "upper.bin",
                                       "MD5校验失败" + root + "data/md5list.txt"));
  EXPECT_EQ(log.CountType(engine::LogType::Log), 3);
}

TEST(CheckFileThran, JoinsRootAndNameAsPlainText) {
  TempDir dir;
  std::filesystem::create_directories(dir / "b");
  WriteFile(dir / "bc.bundle", "joined");
  WriteFile(dir / "b/c.bundle", "not this one");
  WorkerRun run({Make("c.bundle", 6, Md5("joined"))});
  run.StartAndWait((dir / "b").string());
  EXPECT_THAT(run.worker->shiBaiFile, IsEmpty());
  EXPECT_EQ(run.worker->count.load(), 1);
}

TEST(CheckFileThran, EntriesThatCannotBeVerifiedAreLoggedAsErrors) {
  TempDir dir;
  WriteFile(dir / "nomd5.bin", "x");
  auto noMd5 = Make("nomd5.bin", 1, std::nullopt);
  auto noName = Make(std::nullopt, 1, "x");
  auto after = Make("missing.bin", 1, "x");
  LogCapture log;
  WorkerRun run({noMd5, noName, nullptr, after});
  run.StartAndWait(dir.str() + "/");

  // Neither is checked good or bad; the worker goes on with the next entry.
  EXPECT_THAT(run.worker->shiBaiFile, ElementsAre(after));
  EXPECT_EQ(run.worker->count.load(), 2);  // the nameless and the absent entry fail before counting
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  for (auto& line : lines) {
    EXPECT_EQ(line.type, engine::LogType::Error);
    EXPECT_THAT(line.text, testing::StartsWith("MD5校验失败"));
  }
  EXPECT_THAT(lines[0].text, HasSubstr("MissingReferenceError"));
  EXPECT_THAT(lines[0].text, HasSubstr("nomd5.bin"));
}

TEST(CheckFileThran, AFileThatCannotBeReadIsAFailureNotAPass) {
  // /proc/self/mem is a file that exists and opens, but reading it from offset 0 fails.
  auto entry = Make("mem", 1, Md5(""));
  LogCapture log;
  WorkerRun run({entry, Make("missing-after", 1, "x")});
  run.StartAndWait("/proc/self/");
  ASSERT_EQ(run.worker->shiBaiFile.size(), 2u);
  EXPECT_EQ(run.worker->shiBaiFile[0], entry);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].type, engine::LogType::Error);
  EXPECT_THAT(log.lines()[0].text, HasSubstr("FileError"));
  EXPECT_THAT(log.lines()[0].text, HasSubstr("/proc/self/mem"));
}

TEST(CheckFileThran, EmptyListEndsAtOnceRunningTheActionOnce) {
  WorkerRun run({});
  run.StartAndWait("/nowhere/");
  EXPECT_TRUE(run.worker->isEnd.load());
  EXPECT_EQ(run.worker->count.load(), 0);
  EXPECT_THAT(run.worker->shiBaiFile, IsEmpty());
  EXPECT_EQ(run.finished.load(), 1);
  EXPECT_THROW(run.worker->Start("/", "", run.pool), engine::NotSupportedError);
  // Its thread shares the worker: one not held by shared_ptr can't start.
  CheckFileThran onStack;
  EXPECT_THROW(onStack.Start("/", "", run.pool), engine::NotSupportedError);
}

TEST(CheckFileThran, CloseStopsAfterTheEntryInHandWithoutTheAction) {
  // Each missing file costs a 1 ms pause, so 5000 of them last far longer than the Close takes.
  std::vector<Entry> entries;
  for (int i = 0; i < 5000; ++i) entries.push_back(Make("m" + std::to_string(i), 1, "x"));
  WorkerRun run(entries);
  run.worker->Start("/nowhere/", "", run.pool);
  run.worker->Close();
  ASSERT_TRUE(WaitUntil([&] { return run.worker->isEnd.load(); }));
  EXPECT_EQ(run.finished.load(), 0);
  EXPECT_EQ(static_cast<std::size_t>(run.worker->count.load()), 5000 - run.pool->CheckFile->items().size());
  EXPECT_GT(run.pool->CheckFile->items().size(), 0u);
}

TEST(CheckFileThran, DigestHelpers) {
  EXPECT_EQ(CheckFileThran::ByteArrayToString(std::vector<std::uint8_t>{0, 15, 255}), "000fff");
  EXPECT_EQ(CheckFileThran::ByteArrayToString({}), "");

  TempDir dir;
  WriteFile(dir / "abc", "abc");
  EXPECT_EQ(CheckFileThran::FileMD5((dir / "abc").string()), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_THROW(CheckFileThran::FileMD5((dir / "none").string()), engine::FileError);

  CheckFileThran worker;
  LogCapture log;
  EXPECT_EQ(worker.GetMD5HashFromFile(std::make_shared<std::vector<std::uint8_t>>()),
            "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(worker.GetMD5HashFromFile(nullptr), std::nullopt);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].type, engine::LogType::Log);
  EXPECT_THAT(log.lines()[0].text, testing::StartsWith("错误信息："));
}
