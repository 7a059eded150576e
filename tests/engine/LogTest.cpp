#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::TempDir;

TEST(Log, ThreadedHandlerRunsOnTheLoggingThread) {
  std::mutex m;
  std::vector<std::pair<std::string, std::thread::id>> seen;
  int id = Log::AddThreadedHandler([&](const std::string& text, const std::string&, LogType) {
    std::lock_guard lock(m);
    seen.emplace_back(text, std::this_thread::get_id());
  });
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  std::vector<std::thread::id> ids(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &ids] {
      ids[t] = std::this_thread::get_id();
      for (int i = 0; i < kEach; ++i) Log::Warning("t" + std::to_string(t));
    });
  for (auto& t : threads) t.join();
  Log::RemoveThreadedHandler(id);
  Log::Info("after removal");

  ASSERT_EQ(seen.size(), size_t{kThreads * kEach});
  for (auto& [text, tid] : seen) EXPECT_EQ(tid, ids[std::stoi(text.substr(1))]) << text;
}

TEST(Log, HandlerMayLogFromInsideItself) {
  LogCapture log;
  thread_local bool inside = false;
  int id = Log::AddThreadedHandler([](const std::string& text, const std::string&, LogType) {
    if (inside) return;
    inside = true;
    Log::Info("copy " + text);
    inside = false;
  });
  std::thread other([] { Log::Error("from a worker"); });
  other.join();
  Log::Error("from main");
  Log::RemoveThreadedHandler(id);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"from a worker", "copy from a worker", "from main", "copy from main"}));
}

TEST(Log, HandlersGetTextStackAndTypeAndMayBeAddedTwice) {
  std::vector<std::tuple<std::string, std::string, LogType>> seen;
  auto handler = [&](const std::string& text, const std::string& stack, LogType type) {
    seen.emplace_back(text, stack, type);
  };
  int a = Log::AddThreadedHandler(handler);
  int b = Log::AddThreadedHandler(handler);
  Log::Exception(std::out_of_range("no such key"), "Lookup");
  Log::RemoveThreadedHandler(a);
  Log::Info("once");
  Log::RemoveThreadedHandler(b);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_tuple(std::string("std::out_of_range: no such key"), std::string("Lookup"), LogType::Exception));
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(std::get<0>(seen[2]), "once");
  EXPECT_EQ(std::get<2>(seen[2]), LogType::Log);
}

TEST(Log, FileSink) {
  TempDir dir;
  ASSERT_TRUE(Log::SetFile(dir / "a.log"));
  Log::Warning("first 第一");
  Log::Write(LogType::Error, "second", "Frame.Step");

  // A file that cannot be opened is reported and the current one stays in use.
  LogCapture log;
  EXPECT_FALSE(Log::SetFile(dir / "missing" / "b.log"));
  EXPECT_TRUE(log.Contains("cannot open log file"));
  EXPECT_TRUE(log.Contains("No such file or directory"));
  Log::Info("third");
  Log::CloseFile();
  Log::Info("not written");

  const std::string text = ReadFile(dir / "a.log");
  EXPECT_NE(text.find(" WARN first 第一\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" ERROR second\n  at Frame.Step\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" INFO third\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("not written"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}
