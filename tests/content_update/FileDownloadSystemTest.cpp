#include "content_update/FileDownloadSystem.h"

#include <gtest/gtest.h>

#include <functional>

#include "content_update/DownLoadHanderGroup.h"
#include "content_update/DownloadFixture.h"
#include "engine/Digest.h"
#include "engine/Errors.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using namespace ThirdParty::DownloadSystem;
using testing_support::FaultServer;

struct CountingHook : ICheckUpdate {
  int calls = 0;
  void CheckUpdate() override { ++calls; }
};

class FileDownloadSystemTest : public DownloadFixture {
 protected:
  testing_support::TempDir dir;
};

// Many small files from a real nginx, in memory and into files: all arrive,
// never more than 18 run, every completion runs once with isFinish set.
TEST_F(FileDownloadSystemTest, ManySmallFilesFromNginx) {
  const int n = 60;
  for (int i = 0; i < n; ++i) testing_support::WriteFile(dir / "www" / ("f" + std::to_string(i)), "body " + std::to_string(i));
  testing_support::NginxServer nginx(dir / "www");
  std::vector<Handle> handles;
  std::vector<int> completions(n, 0);
  for (int i = 0; i < n; ++i) {
    std::string local = i % 2 ? (dir / "out" / ("f" + std::to_string(i))).string() : "";
    handles.push_back(Download(nginx.url() + "/f" + std::to_string(i), local));
    handles.back()->OnFinishCallBack = [&completions, i](const Handle& h) {
      EXPECT_TRUE(h->isFinish());
      ++completions[i];
    };
  }
  EXPECT_EQ(Service().HttpDownloadBasics.size(), 18u);
  size_t mostRunning = 0;
  ASSERT_TRUE(PumpUntil([&] {
    mostRunning = std::max(mostRunning, Service().HttpDownloadBasics.size());
    return std::all_of(handles.begin(), handles.end(), [](auto& h) { return h->isFinish(); });
  }));
  EXPECT_LE(mostRunning, 18u);
  Pump();
  EXPECT_TRUE(Service().HttpDownloadBasics.empty());
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(completions[i], 1) << i;
    EXPECT_EQ(handles[i]->HttpDownloadBasic->Result(), engine::net::WebRequestResult::Success);
    EXPECT_FLOAT_EQ(handles[i]->progressRate(), 1.0f);
    if (i % 2) {
      EXPECT_EQ(handles[i]->Data(), nullptr);
      EXPECT_THROW(handles[i]->Text(), engine::NotSupportedError);
      EXPECT_EQ(testing_support::ReadFile(dir / "out" / ("f" + std::to_string(i))), "body " + std::to_string(i));
    } else {
      EXPECT_EQ(DataText(handles[i]), "body " + std::to_string(i));
      EXPECT_EQ(handles[i]->Text(), "body " + std::to_string(i));
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), n / 2);  // no temporary files
  EXPECT_EQ(log.Count("下载失败"), 0);
}

TEST_F(FileDownloadSystemTest, TheNineteenthWaitsAndFreedPlacesGoOldestFirst) {
  FaultServer faults;
  std::vector<Handle> quick, waiting;
  for (int i = 0; i < 18; ++i) quick.push_back(Download(faults.url() + "/bytes/10"));
  for (int i = 0; i < 20; ++i) waiting.push_back(Download(faults.url() + "/stall/100000", {}, 0, 1));
  for (auto& h : waiting) {
    EXPECT_FALSE(h->isFinish());
    EXPECT_EQ(h->progressRate(), 0.0f);
    EXPECT_EQ(h->Data(), nullptr);
    EXPECT_EQ(h->Text(), "");
    EXPECT_EQ(h->HttpRequestOperation, nullptr);
  }
  for (auto& h : quick) ASSERT_TRUE(RequestEnded(h));
  // One long frame: the 18 end and are dropped, 18 waiting ones start in
  // their places, oldest first, and are not stepped before the next pass (a
  // step would have timed them out).
  Pump(5);
  for (auto& h : quick) EXPECT_TRUE(h->isFinish());
  ASSERT_EQ(Service().HttpDownloadBasics.size(), 18u);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(Service().HttpDownloadBasics[i], waiting[i]->HttpDownloadBasic) << i;
  EXPECT_EQ(waiting[18]->HttpRequestOperation, nullptr);
  EXPECT_EQ(log.Count("超时"), 0);
  Pump(5);
  EXPECT_EQ(log.Count("超时"), 18);
}

// The frame-time time-out: equal is no time-out, longer is; it only applies
// while budget is left, after which the request's own time-out ends it.
TEST_F(FileDownloadSystemTest, StalledDownloadTimesOutInFrameTimeThenByItsRequest) {
  FaultServer faults;
  std::string url = faults.url() + "/stall/100000";
  auto h = Download(url, {}, 0, 1);
  int completions = 0;
  h->OnFinishCallBack = [&](const Handle&) { ++completions; };
  auto firstOperation = h->HttpRequestOperation;
  ASSERT_TRUE(testing_support::WaitUntil([&] { return firstOperation->webRequest()->downloadedBytes() > 0; }));
  Pump(0.5f);
  Pump(0.5f);
  EXPECT_EQ(log.Count("超时"), 0);
  Pump(0.01f);
  EXPECT_EQ(log.texts().back(), "超时1.01__1");
  EXPECT_NE(h->HttpRequestOperation, firstOperation);
  EXPECT_TRUE(firstOperation->isDone());  // aborted
  EXPECT_EQ(h->HttpDownloadBasic->maxCount, 0);
  Pump(1000);  // no budget left: the frame clock no longer decides
  EXPECT_EQ(log.Count("超时"), 1);
  EXPECT_FALSE(h->isFinish());
  ASSERT_TRUE(PumpUntil([&] { return h->isFinish(); }));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(log.Count("下载失败"), 1);
  EXPECT_EQ(h->Data(), nullptr);
  EXPECT_EQ(faults.hits("/stall/100000"), 2);
  auto line = log.texts().back();
  EXPECT_EQ(line.rfind("下载失败", 0), 0u) << line;
  EXPECT_NE(line.find("timed out"), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.size() - url.size() - 3), "   " + url);
}

TEST_F(FileDownloadSystemTest, TimeOutOfTheRecordOrTheDefault) {
  FaultServer faults;
  for (auto [given, used] : {std::pair{0, 120}, {-5, 120}, {7, 7}}) {
    SetUp();
    testing_support::LogCapture lines;
    auto h = Download(faults.url() + "/stall/100000", {}, 0, given);
    Pump(static_cast<float>(used));
    EXPECT_EQ(lines.Count("超时"), 0) << given;
    Pump(0.5f);
    EXPECT_EQ(lines.Count("超时"), 1) << given;
    EXPECT_EQ(lines.Count("__" + std::to_string(used)), 1) << given;
  }
}

// Attempts made against a server that always fails: the record's budget, or 2.
TEST_F(FileDownloadSystemTest, AttemptBudgetAgainstAFailingServer) {
  FaultServer faults;
  for (auto [given, attempts] : {std::pair{0, 2}, {-3, 2}, {1, 1}, {3, 3}}) {
    SetUp();
    testing_support::LogCapture lines;
    std::string path = "/status/500?budget=" + std::to_string(given);
    auto h = Download(faults.url() + path, {}, given);
    int completions = 0;
    h->OnFinishCallBack = [&](const Handle&) { ++completions; };
    ASSERT_TRUE(PumpUntil([&] { return h->isFinish(); }));
    Pump();
    EXPECT_EQ(completions, 1) << given;
    EXPECT_EQ(lines.Count("下载失败HTTP error 500   " + faults.url() + path), attempts) << given;
    EXPECT_EQ(h->Data(), nullptr);
    EXPECT_EQ(h->Text(), "status 500");  // the last attempt's error body
    EXPECT_EQ(h->HttpDownloadBasic->Result(), engine::net::WebRequestResult::ProtocolError);
  }
  EXPECT_EQ(faults.hits("/status/500"), 2 + 2 + 1 + 3);
}

TEST_F(FileDownloadSystemTest, FailureThenSuccessKeepsTheSecondAttempt) {
  FaultServer faults;
  auto h = Download(faults.url() + "/flaky/once");
  int completions = 0;
  h->OnFinishCallBack = [&](const Handle&) { ++completions; };
  ASSERT_TRUE(PumpUntil([&] { return h->isFinish(); }));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(log.Count("下载失败"), 1);
  EXPECT_EQ(DataText(h), "ok once");
  EXPECT_FLOAT_EQ(h->progressRate(), 1.0f);
  EXPECT_EQ(faults.hits("/flaky/once"), 2);
}

TEST_F(FileDownloadSystemTest, FailedDownloadIntoAFileLeavesNoFile) {
  FaultServer faults;
  auto target = dir / "out/cut.bin";
  auto h = Download(faults.url() + "/truncate/200000", target.string());
  ASSERT_TRUE(PumpUntil([&] { return h->isFinish(); }));
  EXPECT_EQ(log.Count("下载失败"), 2);
  EXPECT_EQ(h->Data(), nullptr);
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// The record's limit holds on every attempt: an endless body fails both, each logged with the
// limit and the address, and leaves no file.
TEST_F(FileDownloadSystemTest, ABodyOverTheRecordsLimitFailsEveryAttempt) {
  FaultServer faults;
  for (const std::string& localPath : {std::string(), (dir / "out/limited.bin").string()}) {
    DownloadFileData data;
    data.remoteUrl = faults.url() + "/endless";
    data.localPath = localPath;
    data.bodyLimit = 4096;
    auto h = Service().DownloadFile(data);
    ASSERT_TRUE(PumpUntil([&] { return h->isFinish(); }));
    EXPECT_EQ(h->Data(), nullptr);
    EXPECT_LE(h->bodySize(), 4096u);
    EXPECT_EQ(h->bodyMD5(), "");
    EXPECT_EQ(h->HttpDownloadBasic->Result(), engine::net::WebRequestResult::DataProcessingError);
  }
  EXPECT_EQ(log.Count("下载失败body exceeds limit of 4096 bytes: " + faults.url() + "/endless   " + faults.url() + "/endless"), 4);
  EXPECT_EQ(faults.hits("/endless"), 4);
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// A body of exactly its limit arrives, with its size and the digest taken on the way, into
// memory and into a file.
TEST_F(FileDownloadSystemTest, ABodyWithinItsLimitComesWithItsSizeAndDigest) {
  FaultServer faults;
  const std::string body = FaultServer::Pattern(100000);
  const std::string md5 = engine::Digest::Md5Hex({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  for (const std::string& localPath : {std::string(), (dir / "out/exact.bin").string()}) {
    DownloadFileData data;
    data.remoteUrl = faults.url() + "/bytes/100000";
    data.localPath = localPath;
    data.bodyLimit = 100000;
    data.hashBody = true;
    auto h = Service().DownloadFile(data);
    EXPECT_EQ(h->bodySize(), 0u);
    EXPECT_EQ(h->bodyMD5(), "");
    ASSERT_TRUE(PumpUntil([&] { return h->isFinish(); }));
    EXPECT_EQ(h->HttpDownloadBasic->Result(), engine::net::WebRequestResult::Success);
    EXPECT_EQ(h->bodySize(), body.size());
    EXPECT_EQ(h->bodyMD5(), md5);
  }
  EXPECT_TRUE(testing_support::ReadFile(dir / "out/exact.bin") == body);
}

// A start the client refuses at once (here: the target's folder is a file)
// is a failed attempt like any other; from the wait list it does not hold up
// the downloads behind it.
TEST_F(FileDownloadSystemTest, RefusedStartsEndAsFailedAttempts) {
  FaultServer faults;
  testing_support::WriteFile(dir / "file", "x");
  std::string refusedTarget = (dir / "file/sub.bin").string();
  std::vector<Handle> quick;
  for (int i = 0; i < 18; ++i) quick.push_back(Download(faults.url() + "/bytes/100"));
  auto refused = Download(faults.url() + "/bytes/5", refusedTarget);
  auto behind = Download(faults.url() + "/bytes/7");
  int completions = 0;
  refused->OnFinishCallBack = [&](const Handle&) { ++completions; };
  ASSERT_TRUE(PumpUntil([&] { return refused->isFinish() && behind->isFinish(); }));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(log.Count("下载失败cannot create folder"), 2);
  EXPECT_EQ(refused->HttpDownloadBasic->Result(), engine::net::WebRequestResult::DataProcessingError);
  EXPECT_EQ(DataText(behind), FaultServer::Pattern(7));
}

// A completion that raises: one error line, the rest of the pass is skipped
// (later downloads, waiting starts, groups, hooks); the next pass drops the
// download without running its completion again.
TEST_F(FileDownloadSystemTest, ACompletionThatRaisesEndsThePass) {
  FaultServer faults;
  std::vector<Handle> running;
  std::vector<int> calls(18, 0);
  for (int i = 0; i < 18; ++i) {
    running.push_back(Download(faults.url() + "/bytes/3"));
    running.back()->OnFinishCallBack = [&calls, i](const Handle&) {
      ++calls[i];
      if (i == 1) throw std::runtime_error("callback failed");
    };
  }
  auto waiting = Download(faults.url() + "/bytes/4");
  auto hook = std::make_shared<CountingHook>();
  Service().AddCheckUpdate(hook);
  auto group = std::make_shared<DownLoadHanderGroup>();
  int groupDone = 0;
  group->OnCallBack = [&] { ++groupDone; };
  group->StartUpdate();
  for (auto& h : running) ASSERT_TRUE(RequestEnded(h));
  std::vector<std::pair<std::string, std::string>> exceptions;  // text, stack
  int handler = engine::Log::AddThreadedHandler([&](const std::string& text, const std::string& stack, engine::LogType type) {
    if (type == engine::LogType::Exception) exceptions.emplace_back(text, stack);
  });

  Pump();
  engine::Log::RemoveThreadedHandler(handler);
  // The exception's type and message, with the pump as its place.
  EXPECT_EQ(exceptions, (std::vector<std::pair<std::string, std::string>>{
                            {"std::runtime_error: callback failed", "FileDownloadSystem::Update"}}));
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 1);
  EXPECT_EQ(calls[2], 0);
  EXPECT_EQ(waiting->HttpRequestOperation, nullptr);
  EXPECT_EQ(hook->calls, 0);
  EXPECT_EQ(groupDone, 0);
  ASSERT_EQ(log.CountType(engine::LogType::Exception), 1);
  EXPECT_EQ(log.Count("callback failed"), 1);

  Pump();
  EXPECT_EQ(calls, std::vector<int>(18, 1));
  EXPECT_NE(waiting->HttpRequestOperation, nullptr);
  EXPECT_EQ(hook->calls, 1);
  EXPECT_EQ(groupDone, 1);
  EXPECT_EQ(log.CountType(engine::LogType::Exception), 1);
  EXPECT_EQ(Service().HttpDownloadBasics.size(), 1u);
}

// A download asked for from a completion, while fewer than 18 run, starts at
// once and is stepped in the same pass (the long frame times it out at once).
TEST_F(FileDownloadSystemTest, ADownloadAskedForFromACompletionIsSteppedInTheSamePass) {
  FaultServer faults;
  auto first = Download(faults.url() + "/bytes/1");
  Handle second;
  first->OnFinishCallBack = [&](const Handle&) { second = Download(faults.url() + "/stall/100000", {}, 0, 1); };
  ASSERT_TRUE(RequestEnded(first));
  Pump(5);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->HttpRequestOperation, nullptr);
  EXPECT_EQ(log.Count("超时"), 1);
  ASSERT_EQ(Service().HttpDownloadBasics.size(), 1u);
  EXPECT_EQ(Service().HttpDownloadBasics[0], second->HttpDownloadBasic);
}

TEST_F(FileDownloadSystemTest, HooksRegisteredTwiceSelfRemovingAndUnknown) {
  struct Hook : ICheckUpdate {
    int calls = 0;
    bool removeSelf = false;
    std::shared_ptr<Hook> self;
    void CheckUpdate() override {
      ++calls;
      if (removeSelf) FileDownloadSystem::Instance()->RemvoeCheckUpdate(self);
    }
  };
  auto a = std::make_shared<Hook>(), b = std::make_shared<Hook>(), stranger = std::make_shared<Hook>();
  a->self = a;
  Pump();  // nothing registered: nothing happens
  Service().AddCheckUpdate(a);
  Service().AddCheckUpdate(b);
  Service().AddCheckUpdate(b);
  Service().RemvoeCheckUpdate(stranger);
  Pump();
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 2);
  Service().RemvoeCheckUpdate(b);
  a->removeSelf = true;
  Pump();  // a takes itself off; b behind it is still called
  EXPECT_EQ(a->calls, 2);
  EXPECT_EQ(b->calls, 3);
  Pump();
  EXPECT_EQ(a->calls, 2);
  EXPECT_EQ(b->calls, 4);
  a->self.reset();
}

// None can't be stepped: each registration refuses it at the call, and the
// registrations already there are stepped as before.
TEST_F(FileDownloadSystemTest, NoneIsRefusedAtRegistration) {
  auto hook = std::make_shared<CountingHook>();
  Service().AddCheckUpdate(hook);
  auto group = std::make_shared<DownLoadHanderGroup>();
  int groupDone = 0;
  group->OnCallBack = [&] { ++groupDone; };

  struct Case {
    const char* call;
    std::function<void()> run;
  };
  for (const auto& c : {Case{"FileDownloadSystem::AddCheckUpdate", [] { Service().AddCheckUpdate(nullptr); }},
                        Case{"FileDownloadSystem::AddHanderGroup", [] { Service().AddHanderGroup(nullptr); }},
                        Case{"DownLoadHanderGroup::AddHander", [&] { group->AddHander(nullptr); }}}) {
    SCOPED_TRACE(c.call);
    try {
      c.run();
      ADD_FAILURE() << "accepted none";
    } catch (const engine::MissingReferenceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.call), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Service().CheckUpdateList.size(), 1u);
  EXPECT_TRUE(group->DownloadHanders.empty());

  group->StartUpdate();
  Pump();
  EXPECT_EQ(hook->calls, 1);
  EXPECT_EQ(groupDone, 1);
  EXPECT_EQ(log.CountType(engine::LogType::Exception), 0);
}

TEST_F(FileDownloadSystemTest, ARecordChangedAfterTheCallHasNoEffect) {
  FaultServer faults;
  DownloadFileData data;
  data.remoteUrl = faults.url() + "/bytes/9";
  auto h = Service().DownloadFile(data);
  data.remoteUrl = faults.url() + "/bytes/1";
  data.localPath = (dir / "never").string();
  ASSERT_TRUE(PumpUntil([&] { return h->isFinish(); }));
  EXPECT_EQ(DataText(h), FaultServer::Pattern(9));
  EXPECT_EQ(faults.hits("/bytes/1"), 0);
}

}  // namespace
