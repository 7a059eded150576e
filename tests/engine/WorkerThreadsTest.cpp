#include "engine/WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/Polling.h"
#include "support/TestSupport.h"

using engine::WorkerThreads;
using namespace std::chrono_literals;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAMESTART_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(GAMESTART_TEST_ASAN)
namespace {
bool inForkedChild = false;
}
// A forked child holds its parent's heap without the threads that own it: what the leak check
// would find there at the child's exit is not the child's, so it is not checked.
extern "C" int __lsan_is_turned_off() { return inForkedChild; }
static void MarkForkedChild() { inForkedChild = true; }
#else
static void MarkForkedChild() {}
#endif

// The body holds what it captured until it returns, and lets go of it before it says it is done;
// waiting on its own thread returns at once; an exception escaping it is logged.
TEST(WorkerThreads, RunsTheBodyToItsEnd) {
  testing_support::LogCapture log;
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> weak = held;
  std::promise<std::shared_ptr<WorkerThreads::Thread>> own;
  auto ownFuture = own.get_future().share();
  auto thread = WorkerThreads::Start([held = std::move(held), ownFuture](std::stop_token) {
    ownFuture.get()->Wait();
    throw std::runtime_error("body failed on purpose");
  });
  own.set_value(thread);
  thread->Wait();
  EXPECT_TRUE(thread->done());
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(log.Contains("body failed on purpose"));
}

TEST(WorkerThreads, AStopEndsASleepEarly) {
  std::atomic<int> slept{-1};
  auto thread = WorkerThreads::Start([&](std::stop_token stop) { slept = WorkerThreads::Sleep(stop, 10min); });
  thread->RequestStop();
  thread->Wait();
  EXPECT_EQ(slept.load(), 0);
  std::stop_source never;
  EXPECT_TRUE(WorkerThreads::Sleep(never.get_token(), 1ms));
}

// At exit a thread still running is asked to stop and joined: what it does on the way out is done.
TEST(WorkerThreadsDeathTest, ExitStopsAndJoinsRunningThreads) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child forks from here and knows the folder
  testing_support::TempDir dir;
  const auto marker = dir / "stopped";
  EXPECT_EXIT(
      {
        WorkerThreads::Start([marker](std::stop_token stop) {
          while (WorkerThreads::Sleep(stop, 1h)) {
          }
          std::this_thread::sleep_for(50ms);  // a detached thread would be cut off here
          std::ofstream(marker) << "stopped";
        });
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(testing_support::ReadFile(marker), "stopped");
}

// A forked child has none of its parent's workers: its exit neither waits for nor joins them.
// Run in a process of its own (re-executed), so that no other part's threads (the download I/O
// thread, say, or a finished worker of an earlier test) are in the process when it forks.
TEST(WorkerThreadsDeathTest, AForkedChildExitsWithoutItsParentsThreads) {
  const auto style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto asleep = std::make_shared<std::atomic<bool>>(false);
        auto thread = WorkerThreads::Start([asleep](std::stop_token stop) {
          *asleep = true;
          WorkerThreads::Sleep(stop, 10min);
        });
        // Fork once the worker waits, holding no lock the child's exit could need.
        while (!*asleep) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        pid_t child = fork();
        if (child == 0) {
          MarkForkedChild();
          std::exit(0);
        }
        int status = -1;
        const bool ended =
            child > 0 && testing_support::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 10s);
        if (child > 0 && !ended) {
          kill(child, SIGKILL);
          waitpid(child, &status, 0);
        }
        std::exit(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}
