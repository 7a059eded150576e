/*
 * Drives the debug component through whole scene frames and checks its two effects: the buttons it
 * draws and the log messages it repeats. The button test feeds clicks into the GUI and compares
 * the captions drawn in each pass. The log test writes from four threads and counts what a
 * recording handler sees. Both tests create components through one counting helper, since the
 * number of copies of a message grows with each creation in the process.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine/GUI.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "game_support/DebugRootMono.h"

using namespace engine;

namespace {

// Handlers stay in the hook for the whole process: count them here so each
// test knows how many copies to expect, whatever ran before it.
int g_created = 0;

// Components in this file have to be created here: the log test takes its expected number of
// copies from the counter, so a creation that goes round this function would make its counts too
// low.
std::shared_ptr<DebugRootMono> Create(Scene& scene) {
  ++g_created;
  return scene.CreateObject("debug")->AddComponent<DebugRootMono>();
}

// Every message the hook sees, with its thread.
class HookRecorder {
 public:
  struct Entry {
    std::string text, stack;
    LogType type;
    std::thread::id thread;
  };
  HookRecorder() {
    // The handler may run on several threads at once, hence the lock around the list. It captures
    // this, so the recorder must stay at one address while registered; the mutex member already
    // rules out copying.
    id_ = Log::AddThreadedHandler([this](const std::string& text, const std::string& stack, LogType type) {
      std::lock_guard lock(mutex_);
      entries_.push_back({text, stack, type, std::this_thread::get_id()});
    });
  }
  // Unregisters in the destructor body, which runs before the mutex and the list are destroyed, so
  // later messages do not reach a dead recorder.
  ~HookRecorder() { Log::RemoveThreadedHandler(id_); }
  std::vector<Entry> With(const std::string& text) const {
    std::lock_guard lock(mutex_);
    // Returns copies, so the caller can walk the result without holding the lock.
    std::vector<Entry> out;
    for (auto& e : entries_)
      if (e.text == text) out.push_back(e);
    return out;
  }

 private:
  int id_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

std::vector<std::string> Captions() {
  std::vector<std::string> out;
  for (auto& c : GUI::drawn()) out.push_back(c.caption);
  return out;
}

TEST(DebugRootMono, ButtonsFollowTheSwitch) {
  Scene scene;
  Create(scene);
  using Captions_ = std::vector<std::string>;
  struct Step {
    const char* what;
    float x, y;  // click position, negative for none
    Captions_ drawn;
  };
  // The steps share one component and depend on their order. The first caption is drawn before its
  // click takes effect, while the second button already follows the new state: clicking open still
  // shows "open debug" but adds the second button, and clicking close shows "close debug" without
  // it.
  const Step steps[] = {
      {"new component", -1, -1, {"open debug"}},
      {"click open: second button in the same pass", 10, 10, {"open debug", "清除"}},
      {"open", -1, -1, {"close debug", "清除"}},
      {"click beside the buttons", 500, 50, {"close debug", "清除"}},
      {"click clear", 250, 50, {"close debug", "清除"}},
      {"closed by clear", -1, -1, {"open debug"}},
      {"click where clear was: nothing there", 250, 50, {"open debug"}},
      {"click open", 199, 99, {"open debug", "清除"}},
      {"click close: no second button", 0, 0, {"close debug"}},
      {"closed", -1, -1, {"open debug"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // The click has to be queued before the step, because the buttons are drawn and tested for it
    // during that frame.
    if (s.x >= 0) GUI::InjectClick(s.x, s.y);
    scene.Step(0.016f);
    EXPECT_EQ(Captions(), s.drawn);
  }
  ASSERT_EQ(GUI::drawn().size(), 1u);
  // The edges matter to the steps above: (199, 99) and (0, 0) both hit this 200 x 100 button, and
  // (250, 50) lies beside it.
  EXPECT_EQ(GUI::drawn()[0].rect, (Rect{0, 0, 200, 100}));
}

TEST(DebugRootMono, CopiesEveryMessageOnItsThreadOncePerCreation) {
  Scene scene;
  HookRecorder hook;
  auto check = [&](const std::string& tag) {
    // Read once before the threads start. If the button test ran earlier in the same process, the
    // first check expects 2 copies and so 3 entries per message; run alone, it expects 1 copy and
    // 2 entries.
    const int copies = g_created;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        Log::Write(LogType::Warning, tag + " warning " + std::to_string(t), "stack here");
        Log::Error(tag + " error " + std::to_string(t));
        Log::Info(tag + " info " + std::to_string(t));
      });
    // All writers are joined before counting, so the recorder's list is complete.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t)
      for (auto [kind, type] : {std::pair{"warning", LogType::Warning}, {"error", LogType::Error}, {"info", LogType::Log}}) {
        const std::string text = tag + " " + kind + " " + std::to_string(t);
        SCOPED_TRACE(text);
        auto seen = hook.With(text);
        ASSERT_EQ(seen.size(), static_cast<size_t>(1 + copies));
        int plain = 0;
        for (auto& e : seen) {
          // A copy must be written on the thread that logged the original, not passed to another
          // one.
          EXPECT_EQ(e.thread, seen[0].thread);
          plain += e.type == LogType::Log && e.stack.empty();
        }
        // The copies are plain messages without the stack trace.
        EXPECT_EQ(plain, type == LogType::Log ? 1 + copies : copies);
      }
  };
  auto first = Create(scene);
  check("one");
  auto second = Create(scene);
  check("two");
  scene.Destroy(first->gameObject());
  scene.Destroy(second->gameObject());
  // Destroying the components does not lower the counter, and the same number of copies is still
  // expected.
  check("destroyed");
  EXPECT_GE(g_created, 2);
}

}  // namespace
