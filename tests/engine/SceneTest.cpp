/*
 * Steps small scenes by hand and compares the exact order of component callbacks with an expected
 * list, then checks coroutines and the frame clock. Recorder components append "name.Callback" to
 * a list owned by the fixture, and their Update hook lets a test create, destroy or start things
 * in the middle of a frame. Waiter and FailsAfter are coroutine bodies used both under a Scene and
 * driven directly through MoveNext. No test sleeps: time is whatever is passed to Step or
 * BeginFrame, and the clock is static, so it is shared by all tests in the process.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "engine/Errors.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {

using Calls = std::vector<std::string>;

// The list is not owned. It is a fixture member, so it outlives any Scene local to a test body.
struct Recorder : Component {
  Calls* calls;
  std::string name;
  std::function<void()> onUpdate;  // optional extra work in the per-frame step
  Recorder(Calls* c, std::string n) : calls(c), name(std::move(n)) {}
  void Awake() override { calls->push_back(name + ".Awake"); }
  void Start() override { calls->push_back(name + ".Start"); }
  void Update() override {
    // Logged before the hook runs, so whatever the hook triggers is listed after this entry.
    calls->push_back(name + ".Update");
    if (onUpdate) onUpdate();
  }
  void OnGUI() override { calls->push_back(name + ".OnGUI"); }
  void OnDestroy() override { calls->push_back(name + ".OnDestroy"); }
};

struct Thrower : Component {
  void Update() override { throw std::runtime_error("update failed"); }
};

class SceneTest : public ::testing::Test {
 protected:
  Calls calls;
};

}  // namespace

TEST_F(SceneTest, CallbackOrderWithLoadBatch) {
  Scene scene;
  scene.BeginLoad();
  auto a = scene.CreateObject("a");
  auto x = a->AddComponent<Recorder>(&calls, "x");
  a->AddComponent<Recorder>(&calls, "y");
  x->name = "x";  // fields set during the load are seen by the creation step
  EXPECT_TRUE(calls.empty());
  scene.EndLoad();
  scene.Step(0.1f);
  // The order goes phase by phase, not component by component, and within a phase x precedes y
  // because it was added first.
  EXPECT_EQ(calls, (Calls{"x.Awake", "y.Awake", "x.Start", "y.Start", "x.Update", "y.Update", "x.OnGUI", "y.OnGUI"}));
}

TEST_F(SceneTest, ObjectsUnloadedDuringALoadGetNoCreationStep) {
  Scene scene;
  scene.BeginLoad();
  auto kept = scene.CreateObject("a")->AddComponent<Recorder>(&calls, "x");  // still referred to
  scene.Unload();
  scene.EndLoad();
  // OnDestroy is expected although x never had its Awake, and EndLoad must not wake x just because
  // a reference keeps it alive.
  EXPECT_EQ(calls, (Calls{"x.OnDestroy"}));
}

TEST_F(SceneTest, ComponentAddedDuringFrameStartsBeforeItsFirstUpdate) {
  Scene scene;
  auto a = scene.CreateObject("a");
  auto first = a->AddComponent<Recorder>(&calls, "a");
  first->onUpdate = [&] {
    // The frame check keeps a from adding another b in frame 2.
    if (Time::frameCount() == 1) scene.CreateObject("b")->AddComponent<Recorder>(&calls, "b");
  };
  scene.Step(0.1f);
  scene.Step(0.1f);
  // b wakes inside a's Update but sits out the rest of frame 1, OnGUI included. In frame 2 its
  // Start comes before any Update.
  EXPECT_EQ(calls, (Calls{"a.Awake", "a.Start", "a.Update", "b.Awake", "a.OnGUI",  // frame 1
                          "b.Start", "a.Update", "b.Update", "a.OnGUI", "b.OnGUI"}));  // frame 2
}

TEST_F(SceneTest, InactiveObjectsAndDisabledComponentsAreNotStepped) {
  Scene scene;
  auto parent = scene.CreateObject("parent");
  auto child = scene.CreateObject("child", parent);
  auto c = child->AddComponent<Recorder>(&calls, "c");
  auto d = scene.CreateObject("d")->AddComponent<Recorder>(&calls, "d");
  d->enabled = false;
  // The two are held back in different ways: c through its inactive parent, d through its own flag
  // on an active object.
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  scene.Step(0.1f);
  EXPECT_EQ(calls, (Calls{"c.Awake", "d.Awake"}));

  calls.clear();
  parent->SetActive(true);
  d->enabled = true;
  scene.Step(0.1f);
  // Start was only postponed: it runs once, in the first frame in which the component can run.
  EXPECT_EQ(calls, (Calls{"c.Start", "d.Start", "c.Update", "d.Update", "c.OnGUI", "d.OnGUI"}));
}

TEST_F(SceneTest, DestroyDuringFrameKeepsTheRestOfTheFrame) {
  Scene scene;
  auto a = scene.CreateObject("a");
  auto ra = a->AddComponent<Recorder>(&calls, "a");
  scene.CreateObject("a.child", a)->AddComponent<Recorder>(&calls, "child");
  scene.CreateObject("b")->AddComponent<Recorder>(&calls, "b");
  // Gets the pending Starts out of the way without a frame, so the list below holds only what the
  // frame does.
  scene.RunStarts();
  calls.clear();
  ra->onUpdate = [&] { scene.Destroy(a); };
  scene.Step(0.1f);
  // The destroy step runs inside a's own Update, child before parent. Neither gets OnGUI, while b
  // keeps its full frame.
  EXPECT_EQ(calls, (Calls{"a.Update", "child.OnDestroy", "a.OnDestroy", "b.Update", "b.OnGUI"}));
  EXPECT_EQ(scene.Find("a"), nullptr);
  EXPECT_EQ(scene.Find("a.child"), nullptr);

  calls.clear();
  scene.Destroy(a);  // twice: no second destroy step
  scene.Unload();
  EXPECT_EQ(calls, (Calls{"b.OnDestroy"}));
  EXPECT_TRUE(scene.objects().empty());
}

TEST_F(SceneTest, CallbackExceptionIsLoggedAndTheFrameGoesOn) {
  testing_support::LogCapture log;
  Scene scene;
  // Created first, so the recorder's callbacks come after the throw and show that the loop went
  // on.
  scene.CreateObject("t")->AddComponent<Thrower>();
  scene.CreateObject("r")->AddComponent<Recorder>(&calls, "r");
  scene.Step(0.1f);
  EXPECT_EQ(scene.errors(), (std::vector<std::string>{"update failed"}));
  EXPECT_EQ(log.CountType(LogType::Exception), 1);
  EXPECT_TRUE(log.Contains("std::runtime_error: update failed"));
  EXPECT_EQ(calls.back(), "r.OnGUI");
}

TEST_F(SceneTest, CurrentIsTheNewestLiveScene) {
  auto a = std::make_unique<Scene>();
  auto b = std::make_unique<Scene>();
  EXPECT_EQ(Scene::Current(), b.get());
  a.reset();  // out of order
  // Destroying the older scene must not disturb the newer one. Once b goes too, the result is
  // null, not the already destroyed a.
  EXPECT_EQ(Scene::Current(), b.get());
  b.reset();
  EXPECT_EQ(Scene::Current(), nullptr);
}

// ---- waiting routines ----

namespace {

// Leaves one stamp per step, so the list size tells how far the routine got: 1 after the first
// step, 3 at its end. The list must outlive the routine's last step.
Routine Waiter(std::vector<float>* stamps, float seconds) {
  stamps->push_back(Time::time());
  co_yield WaitForSeconds{seconds};
  stamps->push_back(Time::time());
  co_yield WaitForSeconds{seconds};
  stamps->push_back(Time::time());
}

// Throws on step number steps + 1: with 0 in the very first step, with 1 after a single yield.
Routine FailsAfter(int steps) {
  for (int i = 0; i < steps; ++i) co_yield WaitForSeconds{0};
  throw std::runtime_error("routine failed");
}

}  // namespace

TEST_F(SceneTest, RoutineWaitsInFrameTime) {
  Scene scene;
  auto c = scene.CreateObject("o")->AddComponent<Component>();
  std::vector<float> stamps;
  auto co = c->StartCoroutine(Waiter(&stamps, 1));
  ASSERT_EQ(stamps.size(), 1u);  // first step at once
  // Nine frames make 0.9 s, short of the one-second wait; the tenth reaches it.
  for (int i = 0; i < 9; ++i) scene.Step(0.1f);
  EXPECT_EQ(stamps.size(), 1u);
  scene.Step(0.1f);
  EXPECT_EQ(stamps.size(), 2u);
  // The second wait counts from the resume at 1.0 s, so 1.5 s is too early and 2.0 s is due.
  scene.Step(0.5f);
  EXPECT_EQ(stamps.size(), 2u);
  scene.Step(0.5f);
  ASSERT_EQ(stamps.size(), 3u);
  EXPECT_FLOAT_EQ(stamps[2], 2.0f);
  EXPECT_TRUE(c->coroutines().empty());  // ended routines are dropped

  // A 120-second wait is 7200 frames at 60 fps, stepped without waiting.
  stamps.clear();
  c->StartCoroutine(Waiter(&stamps, 120));
  // 7199 frames are about 119.98 s. Rounding over thousands of steps must not move the resume by
  // even one frame.
  for (int i = 0; i < 7199; ++i) scene.Step(1.0f / 60);
  EXPECT_EQ(stamps.size(), 1u);
  scene.Step(1.0f / 60);
  EXPECT_EQ(stamps.size(), 2u);
}

TEST_F(SceneTest, ZeroWaitResumesOnTheNextFrame) {
  Scene scene;
  auto r = scene.CreateObject("o")->AddComponent<Recorder>(&calls, "o");
  std::vector<long> frames;
  // The list is a parameter because parameters are copied into the coroutine's frame, while
  // captures would stay behind in the lambda object.
  auto routine = [](std::vector<long>* out) -> Routine {
    for (;;) {
      out->push_back(Time::frameCount());
      co_yield WaitForSeconds{0};
    }
  };
  r->onUpdate = [&] {
    if (Time::frameCount() == 1) r->StartCoroutine(routine(&frames));
  };
  scene.Step(0.1f);
  scene.Step(0.1f);
  scene.Step(0.1f);
  // Started during frame 1, the routine takes its first step there and must not be resumed again
  // before frame 2.
  EXPECT_EQ(frames, (std::vector<long>{1, 2, 3}));
}

TEST_F(SceneTest, RoutineExceptions) {
  testing_support::LogCapture log;
  Scene scene;
  auto c = scene.CreateObject("o")->AddComponent<Component>();
  // The first step runs inside StartCoroutine, so its exception reaches the caller.
  EXPECT_THROW(c->StartCoroutine(FailsAfter(0)), std::runtime_error);
  // A later step's exception is logged, recorded and ends the routine.
  auto co = c->StartCoroutine(FailsAfter(1));
  // The second frame shows that a failed routine is not run again: the error list still has one
  // entry, and the exception thrown to the caller above is not in it.
  scene.Step(0.1f);
  scene.Step(0.1f);
  EXPECT_EQ(scene.errors(), (std::vector<std::string>{"routine failed"}));
  EXPECT_TRUE(log.Contains("routine failed"));
  EXPECT_TRUE(co->stopped);
  EXPECT_FALSE(co->routine.MoveNext());
}

TEST_F(SceneTest, StoppedAndDestroyedRoutinesDoNotRun) {
  Scene scene;
  auto o = scene.CreateObject("o");
  auto c = o->AddComponent<Component>();
  std::vector<float> a, b;
  c->StartCoroutine(Waiter(&a, 0));
  c->StopAllCoroutines();
  auto d = scene.CreateObject("d")->AddComponent<Component>();
  d->StartCoroutine(Waiter(&b, 0));
  scene.Destroy(d->gameObject());
  // Both zero waits would come due here, so one stamp each means that neither routine got past its
  // first step.
  scene.Step(0.1f);
  scene.Step(0.1f);
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(b.size(), 1u);
}

TEST(Routine, EnumeratorContract) {
  std::vector<float> stamps;
  Routine r = Waiter(&stamps, 2);
  EXPECT_EQ(r.Current(), nullptr);  // none before the first step
  EXPECT_TRUE(stamps.empty());      // nothing runs before MoveNext
  EXPECT_THROW(r.Reset(), NotSupportedError);
  r.Dispose();  // does nothing: the routine still runs afterwards
  ASSERT_TRUE(r.MoveNext());
  ASSERT_NE(r.Current(), nullptr);
  EXPECT_EQ(r.Current()->seconds, 2);
  // MoveNext does not wait: it resumes at once although the 2 seconds have not passed. Honouring
  // the wait is the caller's part.
  EXPECT_TRUE(r.MoveNext());
  EXPECT_FALSE(r.MoveNext());
  EXPECT_TRUE(r.done());
  EXPECT_FALSE(r.MoveNext());
  EXPECT_EQ(stamps.size(), 3u);

  Routine failing = FailsAfter(1);
  EXPECT_TRUE(failing.MoveNext());
  EXPECT_THROW(failing.MoveNext(), std::runtime_error);
  EXPECT_FALSE(failing.MoveNext());

  Routine empty;
  EXPECT_FALSE(empty.MoveNext());
  EXPECT_EQ(empty.Current(), nullptr);
}

TEST(Time, FrameClock) {
  // Needs whatever ran earlier in the process to have left the static clock at zero.
  EXPECT_EQ(Time::time(), 0);
  Time::BeginFrame(0.25f);
  Time::BeginFrame(-1);  // a clock that went backwards counts as an empty frame
  EXPECT_EQ(Time::deltaTime(), 0);
  EXPECT_EQ(Time::time(), 0.25f);
  EXPECT_EQ(Time::frameCount(), 2);
  // A day of 60 fps frames does not drift.
  for (int i = 0; i < 60 * 86400; ++i) Time::BeginFrame(1.0f / 60);
  // A plain float sum would miss this: above 65536 floats are 1/128 apart, so each 1/60 step would
  // be added as 2/128 = 0.015625.
  EXPECT_NEAR(Time::time(), 86400.25, 0.5);
  Time::Reset();
  EXPECT_EQ(Time::frameCount(), 0);
}
