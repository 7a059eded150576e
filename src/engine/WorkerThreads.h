#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace engine {

// The one way this code runs work on threads of its own. A worker thread runs its body to the end
// by itself: nothing has to wait for it, and its starter may go first (the body holds what it
// needs). No thread is detached: one that has ended is joined when the next one starts, and at
// exit those still running are asked to stop (their stop token) and joined, so that none runs on
// into the teardown of the process.
class WorkerThreads {
 public:
  // What the starter keeps of one thread.
  class Thread {
   public:
    // True once the body has returned and dropped what it held.
    bool done() const noexcept { return done_.load(std::memory_order_acquire); }
    // Until done. Called on the thread itself it returns at once: the body is ending there.
    void Wait() const noexcept;
    // Asks the body to stop (its token); does not wait.
    void RequestStop() noexcept { stop_.request_stop(); }

   private:
    friend class WorkerThreads;
    std::stop_source stop_;
    std::atomic<bool> done_{false};
  };

  // Runs `body` on a new thread (the platform's default stack, no name). The body should end soon
  // once its token asks it to. An exception escaping it is logged.
  static std::shared_ptr<Thread> Start(std::function<void(std::stop_token)> body);

  // Sleeps for `duration`, ending early when `stop` is asked; false when it ended early.
  static bool Sleep(const std::stop_token& stop, std::chrono::milliseconds duration);
};

}  // namespace engine
