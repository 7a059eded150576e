#include <gtest/gtest.h>

#include "engine/Errors.h"
#include "engine/Scene.h"
#include "engine/Time.h"

using namespace engine;

namespace {

struct Recorder : Component {
  std::vector<std::string>* calls;
  std::string name;
  Recorder(std::vector<std::string>* c, std::string n) : calls(c), name(std::move(n)) {}
  void Awake() override { calls->push_back(name + ".Awake"); }
  void Start() override { calls->push_back(name + ".Start"); }
  void Update() override { calls->push_back(name + ".Update"); }
};

Routine Waiter(std::vector<float>* stamps) {
  stamps->push_back(Time::time());
  co_yield WaitForSeconds{1};
  stamps->push_back(Time::time());
  co_yield WaitForSeconds{1};
  stamps->push_back(Time::time());
}

}  // namespace

TEST(Scene, CallbackOrderWithLoadBatch) {
  Time::Reset();
  std::vector<std::string> calls;
  Scene scene;
  scene.BeginLoad();
  auto a = scene.CreateObject("a");
  a->AddComponent<Recorder>(&calls, "x");
  a->AddComponent<Recorder>(&calls, "y");
  EXPECT_TRUE(calls.empty());
  scene.EndLoad();
  scene.RunStarts();
  scene.Step(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"x.Awake", "y.Awake", "x.Start", "y.Start", "x.Update", "y.Update"}));
}

TEST(Scene, RoutineWaitsInFrameTime) {
  Time::Reset();
  Scene scene;
  auto o = scene.CreateObject("o");
  auto c = o->AddComponent<Component>();
  std::vector<float> stamps;
  auto co = c->StartCoroutine(Waiter(&stamps));
  ASSERT_EQ(stamps.size(), 1u);  // first step at once
  ASSERT_NE(co->routine.Current(), nullptr);
  for (int i = 0; i < 9; ++i) scene.Step(0.1f);
  EXPECT_EQ(stamps.size(), 1u);
  scene.Step(0.1f);
  EXPECT_EQ(stamps.size(), 2u);
  scene.Step(1.0f);
  EXPECT_EQ(stamps.size(), 3u);
  EXPECT_FALSE(co->routine.MoveNext());
  EXPECT_THROW(co->routine.Reset(), NotSupportedError);
}
