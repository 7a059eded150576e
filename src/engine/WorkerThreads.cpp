#include "engine/WorkerThreads.h"

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "engine/Digest.h"
#include "engine/Log.h"

namespace engine {
namespace {

thread_local const WorkerThreads::Thread* currentThread = nullptr;

// Every worker thread of the process not yet joined. Never destroyed: threads may start from
// other objects' teardown.
class Registry {
 public:
  static Registry& Instance() {
    static Registry* registry = new Registry();
    return *registry;
  }

  void Add(std::thread thread, std::shared_ptr<WorkerThreads::Thread> state) {
    std::erase_if(threads_, [](Running& r) {
      if (!r.state->done()) return false;
      r.thread.join();  // its body has returned: this is quick
      return true;
    });
    threads_.push_back({std::move(thread), std::move(state)});
  }

  std::mutex mutex;

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<WorkerThreads::Thread> state;
  };

  Registry() {
    // OpenSSL registers its exit clean-up at its first use. Used first here, that clean-up runs
    // after the joins below rather than under a worker still hashing.
    Digest::Md5({});
    std::atexit([] { Instance().JoinAll(); });
    // A forked child has none of these threads: it must neither join nor wait for them.
    pthread_atfork([] { Instance().mutex.lock(); }, [] { Instance().mutex.unlock(); },
                   [] {
                     Registry& self = Instance();
                     for (auto& r : self.threads_) self.forgotten_.push_back(std::move(r));  // never joined
                     self.threads_.clear();
                     self.mutex.unlock();
                   });
  }

  void JoinAll() {
    std::vector<Running> threads;
    {
      std::lock_guard lock(mutex);
      threads.swap(threads_);
    }
    for (auto& r : threads) r.state->RequestStop();
    for (auto& r : threads) {
      if (r.thread.get_id() == std::this_thread::get_id()) {
        r.thread.detach();  // exit was called on this worker: it is the thread ending the process
      } else {
        r.thread.join();
      }
    }
  }

  std::vector<Running> threads_;
  std::vector<Running> forgotten_;  // a forked child's copies of its parent's threads
};

}  // namespace

void WorkerThreads::Thread::Wait() const noexcept {
  if (currentThread == this) return;
  while (!done_.load(std::memory_order_acquire)) done_.wait(false, std::memory_order_acquire);
}

std::shared_ptr<WorkerThreads::Thread> WorkerThreads::Start(std::function<void(std::stop_token)> body) {
  auto state = std::make_shared<Thread>();
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex);
  std::thread thread([state, body = std::move(body)]() mutable {
    currentThread = state.get();
    try {
      body(state->stop_.get_token());
    } catch (const std::exception& e) {
      Log::Error(std::string("worker thread: ") + e.what());  // escaping a thread would end the process
    } catch (...) {
      Log::Error("worker thread: an unknown exception");
    }
    body = nullptr;  // what the body held goes before it says it is done
    state->done_.store(true, std::memory_order_release);
    state->done_.notify_all();
  });
  registry.Add(std::move(thread), state);
  return state;
}

bool WorkerThreads::Sleep(const std::stop_token& stop, std::chrono::milliseconds duration) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace engine
