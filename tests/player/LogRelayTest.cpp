/*
 * Holds a relay alive while lines go through engine::Log and checks which of them it hands on. The
 * first test covers the quiet relay, which queues few lines but remembers the last failure of the
 * update; the second covers the verbose one, with four threads logging against one reader. Take
 * hands over the queued lines and leaves the queue empty, so the reader has to collect the batches
 * itself.
 */
#include "player/LogRelay.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

TEST(LogRelayTest, KeepsTheLastUpdateFailureAndQueuesTheMissingKey) {
  LogRelay relay(false);
  EXPECT_EQ(relay.LastFailure(), std::nullopt);
  engine::Log::Error("update: version.json download failed: http://127.0.0.1:1/Android/version.json: refused");
  engine::Log::Info("update: accepted content version 1");  // not a failure
  engine::Log::Error("下载失败");                              // not the update's
  EXPECT_EQ(relay.LastFailure(), "update: version.json download failed: http://127.0.0.1:1/Android/version.json: refused");
  EXPECT_TRUE(relay.Take().empty()) << "only the missing key is queued without --verbose";

  engine::Log::Error("update: no content key: /p/content_public_key.pem: nothing downloaded is fetched or loaded");
  EXPECT_EQ(relay.Take(), std::vector<std::string>{
                              "gamestart: update: no content key: /p/content_public_key.pem: nothing downloaded is "
                              "fetched or loaded"});
  EXPECT_TRUE(relay.Take().empty());
}

TEST(LogRelayTest, RelaysEveryLineFromEveryThreadOnce) {
  LogRelay relay(true);
  constexpr int kThreads = 4, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) engine::Log::Info("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  std::vector<std::string> lines;
  // The main thread drains while the others log, as the frame loop does.
  for (int rounds = 0; rounds < 1000 && lines.size() < kThreads * kLines; ++rounds) {
    auto taken = relay.Take();
    lines.insert(lines.end(), taken.begin(), taken.end());
  }
  // The loop above may run out of rounds while threads still log, so the last Take has to follow
  // the joins to bring the count to 2000.
  for (auto& t : threads) t.join();
  auto taken = relay.Take();
  lines.insert(lines.end(), taken.begin(), taken.end());
  ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
  std::map<int, int> next;
  for (auto& l : lines) {
    ASSERT_NE(l.find(" INFO thread "), std::string::npos) << l;  // as the stderr sink writes it
    int t = 0, i = 0;
    ASSERT_EQ(std::sscanf(l.c_str() + l.find("thread "), "thread %d line %d", &t, &i), 2) << l;
    // next[t] starts at 0, so a line lost, repeated or out of order within its thread fails here,
    // while threads may interleave freely.
    EXPECT_EQ(i, next[t]++) << "each thread's lines in order";
  }
}
