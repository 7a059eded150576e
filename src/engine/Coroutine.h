#pragma once
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace engine {

// A wait handed out by a routine; zero seconds waits for the next frame.
struct WaitForSeconds {
  float seconds = 0;
};

// A waiting routine: a C++20 coroutine that co_yields waits. It behaves as an
// enumerator: MoveNext() runs one step, Current() is the last wait handed out.
class Routine {
 public:
  struct promise_type {
    std::optional<WaitForSeconds> current;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(WaitForSeconds w) noexcept {
      current = w;
      return {};
    }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Destroy(); }

  // Runs the routine to its next wait. False once it has ended (and ever after).
  // An exception of the routine's body ends it and is raised here.
  bool MoveNext();
  // The wait last handed out; none before the first step.
  const WaitForSeconds* Current() const;
  // Rewinding is not supported.
  [[noreturn]] void Reset();
  void Dispose() {}
  bool done() const { return !handle_ || handle_.done(); }
  bool valid() const { return static_cast<bool>(handle_); }

 private:
  explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
  void Destroy() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  std::coroutine_handle<promise_type> handle_;
};

// A routine started on a component, as the scene schedules it.
struct Coroutine {
  Routine routine;
  double resumeAt = 0;  // frame time at which the next step is due
  long steppedFrame = -1;  // frame of the last step: one step per frame at most
  bool stopped = false;
};
using CoroutineHandle = std::shared_ptr<Coroutine>;

}  // namespace engine
