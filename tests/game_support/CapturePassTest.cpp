/*
 * Arms the class-wide capture of InterceptGamePass, renders small camera stacks and checks what
 * was copied, what was called and in which order. SetRenderTexture stores a target and a callback,
 * queues a finish action and leaves one copy owed. A rendered Game camera tagged GuiCamera pays
 * that copy and triggers the callback; the end of the stack then runs the queued actions if no
 * copy is owed. Cameras fill their output with one solid colour, so the target's colour tells
 * which camera was copied last.
 */
#include <gtest/gtest.h>

#include "engine/Platform.h"
#include "engine/Scene.h"
#include "engine/render/CommandBufferPool.h"
#include "engine/render/ScriptableRenderer.h"
#include "game_support/InterceptGameFaeture.h"
#include "support/TestSupport.h"

using namespace engine;
using namespace engine::render;
using Tevrin::Mono::Test::InterceptGamePass;
using testing_support::LogCapture;

namespace {

// No camera uses this colour, so a target still filled with it has received no copy.
constexpr Color32 kBlank{1, 2, 3, 4};
constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};
const char* const kFinishLine = "finish OnFinishCameraStackRendering";

// A texture without pixels counts as not filled, so an empty one can't pass a colour check.
bool Filled(const RenderTexture& t, Color32 c) {
  for (auto& p : t.pixels())
    if (!(p == c)) return false;
  return !t.pixels().empty();
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::SetSize(4, 2);
    renderer.AddRendererFeature(feature);
  }

  // The capture state is class-wide: start every case from idle.
  static void ResetCapture() {
    InterceptGamePass::isIntercept = false;
    InterceptGamePass::RenderTexture = nullptr;
    InterceptGamePass::_finish.clear();
    InterceptGamePass::count = 0;
    InterceptGamePass::OnExecuteCallBack = nullptr;
  }

  std::shared_ptr<Camera> MakeCamera(const std::string& tag, CameraType type, Color32 colour) {
    auto o = scene.CreateObject("camera" + std::to_string(scene.objects().size()));
    o->tag = tag;
    auto cam = o->AddComponent<Camera>();
    cam->cameraType = type;
    cam->backgroundColor = colour;
    return cam;
  }

  static std::shared_ptr<RenderTexture> Target(int w = 4, int h = 2) {
    auto t = std::make_shared<RenderTexture>(w, h);
    t->Fill(kBlank);
    return t;
  }

  void Frame(const std::shared_ptr<Camera>& base) { renderer.RenderCameraStack(context, base); }

  Scene scene;
  ScriptableRenderer renderer;
  ScriptableRenderContext context;
  std::shared_ptr<InterceptGameFaeture> feature = std::make_shared<InterceptGameFaeture>();
  LogCapture log;
};

// Only the first row meets all three conditions: Game type, GuiCamera tag and an armed capture.
// Each other row breaks exactly one of them.
TEST_F(CaptureTest, CopiesOnlyForArmedGameCameraTaggedGuiCamera) {
  struct Case {
    CameraType type;
    std::string tag;
    bool armed;
    bool copied;
  };
  const Case cases[] = {
      {CameraType::Game, "GuiCamera", true, true},     {CameraType::Game, "GuiCamera", false, false},
      {CameraType::Game, "MainCamera", true, false},   {CameraType::SceneView, "GuiCamera", true, false},
      {CameraType::Preview, "GuiCamera", true, false}, {CameraType::VR, "GuiCamera", true, false},
      {CameraType::Reflection, "GuiCamera", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.type)) + " " + c.tag + (c.armed ? " armed" : " idle"));
    ResetCapture();
    // A log capture per case keeps the finish lines of earlier cases out of the count.
    LogCapture caseLog;
    auto target = Target();
    int finished = 0, callbacks = 0;
    if (c.armed)
      InterceptGamePass::SetRenderTexture(target, [&] { ++finished; },
                                          [&](auto&&...) { ++callbacks; });
    auto cam = MakeCamera(c.tag, c.type, kRed);
    Frame(cam);
    EXPECT_EQ(Filled(*target, kRed), c.copied);
    EXPECT_EQ(callbacks, c.copied ? 1 : 0);
    EXPECT_EQ(finished, c.copied ? 1 : 0);
    EXPECT_EQ(caseLog.Count(kFinishLine), c.copied ? 1 : 0);
    // A capture that was armed but met no fitting camera stays pending with one copy owed; after a
    // copy the flag is cleared and count has fallen from 1 to 0.
    EXPECT_EQ(InterceptGamePass::isIntercept, c.armed && !c.copied);
    EXPECT_EQ(InterceptGamePass::count, c.copied ? 0 : (c.armed ? 1 : 0));
  }
}

TEST_F(CaptureTest, OneCaptureCopiesOnceThenIdlesUntilNextArming) {
  auto target = Target();
  std::vector<std::string> calls;
  std::shared_ptr<Camera> cam = MakeCamera("GuiCamera", CameraType::Game, kRed);
  InterceptGamePass::SetRenderTexture(
      target, [&] { calls.push_back("finish"); },
      [&](ScriptableRenderContext& ctx, RenderingData data, std::shared_ptr<RenderTexture> rt,
          RenderTargetIdentifier source, RenderTextureDescriptor desc) {
        calls.push_back("copied");
        EXPECT_EQ(&ctx, &context);
        EXPECT_EQ(data.cameraData.camera, cam);
        EXPECT_EQ(rt, target);
        ASSERT_TRUE(source.texture);
        EXPECT_TRUE(Filled(*source.texture, kRed));  // the camera's own colour target
        EXPECT_NE(source.texture, target);
        EXPECT_EQ(desc, (RenderTextureDescriptor{4, 2, 24, 1}));
        EXPECT_TRUE(Filled(*rt, kRed));  // the copy is made before the callback
      });
  Frame(cam);
  EXPECT_EQ(calls, (std::vector<std::string>{"copied", "finish"}));
  EXPECT_EQ(log.Count(kFinishLine), 1);
  EXPECT_EQ(log.lines().back().type, LogType::Log);

  // With a new colour, any further copy would turn the target blue, so the red left after three
  // frames proves the pass is idle.
  cam->backgroundColor = kBlue;
  for (int i = 0; i < 3; ++i) Frame(cam);
  EXPECT_TRUE(Filled(*target, kRed));
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(log.Count(kFinishLine), 1);
  // The last arming's target and callback stay referred to after the finish.
  EXPECT_EQ(InterceptGamePass::RenderTexture, target);
  EXPECT_TRUE(InterceptGamePass::OnExecuteCallBack);
  EXPECT_TRUE(InterceptGamePass::_finish.empty());

  // Both actions may be null: the copy and the finish line don't depend on them.
  InterceptGamePass::SetRenderTexture(target, nullptr, nullptr);
  Frame(cam);
  EXPECT_TRUE(Filled(*target, kBlue));
  EXPECT_EQ(calls.size(), 2u);  // no finish action, and the earlier callback is not called any more
  EXPECT_EQ(log.Count(kFinishLine), 1 + 1);
  EXPECT_FALSE(InterceptGamePass::isIntercept);
}

// Arming again before a copy replaces target and callback but adds to the finish list. One copy
// settles both armings, so count can't be a running total of armings: two would leave one copy
// owed after this frame.
TEST_F(CaptureTest, TwoArmingsBeforeTheCopyUseTheSecondTargetAndRunBothFinishes) {
  auto first = Target(), second = Target(8, 4);
  std::vector<std::string> calls;
  InterceptGamePass::SetRenderTexture(first, [&] { calls.push_back("finish1"); }, [&](auto&&...) { calls.push_back("cb1"); });
  InterceptGamePass::SetRenderTexture(second, [&] { calls.push_back("finish2"); }, [&](auto&&...) { calls.push_back("cb2"); });
  Frame(MakeCamera("GuiCamera", CameraType::Game, kRed));
  EXPECT_TRUE(Filled(*first, kBlank));
  EXPECT_TRUE(Filled(*second, kRed));  // stretched over the larger target
  EXPECT_EQ(calls, (std::vector<std::string>{"cb2", "finish1", "finish2"}));
  EXPECT_EQ(log.Count(kFinishLine), 1);
}

// Each tagged camera copies while the capture is armed, taking count from 1 to 0 and then to -1.
// The finish waits for the end of the stack and must accept a negative count, otherwise this
// capture would never end.
TEST_F(CaptureTest, TwoTaggedCamerasInOneStackCopyTwiceAndFinishOnce) {
  auto target = Target();
  int callbacks = 0, finished = 0;
  InterceptGamePass::SetRenderTexture(target, [&] { ++finished; }, [&](auto&&...) { ++callbacks; });
  auto base = MakeCamera("GuiCamera", CameraType::Game, kRed);
  base->cameraStack.push_back(MakeCamera("GuiCamera", CameraType::Game, kBlue));
  Frame(base);
  EXPECT_TRUE(Filled(*target, kBlue));  // the second copy overwrites the first
  EXPECT_EQ(callbacks, 2);
  EXPECT_EQ(InterceptGamePass::count, -1);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(log.Count(kFinishLine), 1);
}

TEST_F(CaptureTest, EndOfStackBeforeTheFirstCopyWaitsForTheCopy) {
  auto target = Target();
  int finished = 0;
  InterceptGamePass::SetRenderTexture(target, [&] { ++finished; }, nullptr);
  CommandBuffer unused;
  // Calls the end-of-stack step directly with count still 1: it must leave the flag, the count and
  // the finish action untouched, or the caller would be told of a copy that never happened.
  feature->m_CopyTransparentColorPass->OnFinishCameraStackRendering(unused);
  EXPECT_TRUE(InterceptGamePass::isIntercept);
  EXPECT_EQ(InterceptGamePass::count, 1);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(log.Count(kFinishLine), 0);

  // A stack without the tagged camera never reaches the pass.
  Frame(MakeCamera("Untagged", CameraType::Game, kBlue));
  EXPECT_EQ(finished, 0);
  Frame(MakeCamera("GuiCamera", CameraType::Game, kRed));
  EXPECT_TRUE(Filled(*target, kRed));
  EXPECT_EQ(finished, 1);
}

// The callback runs after count has dropped to 0, and arming from it raises count to 1 again, so
// the end of the first stack finds a copy owed and runs nothing. The second frame brings count
// back to 0 and both finish actions run in arming order.
TEST_F(CaptureTest, ArmingAfterTheCopyOwesOneMoreCopyBeforeTheFinish) {
  auto target = Target();
  auto cam = MakeCamera("GuiCamera", CameraType::Game, kRed);
  std::vector<std::string> calls;
  bool rearmed = false;
  InterceptGamePass::SetRenderTexture(target, [&] { calls.push_back("finish1"); }, [&](auto&&...) {
    calls.push_back("cb");
    // Only the first call arms again; without this guard each copy would owe another and the
    // finish would never come. Passing the stored callback keeps this lambda in use for the second
    // copy.
    if (!std::exchange(rearmed, true))
      InterceptGamePass::SetRenderTexture(target, [&] { calls.push_back("finish2"); }, InterceptGamePass::OnExecuteCallBack);
  });
  Frame(cam);
  EXPECT_EQ(calls, (std::vector<std::string>{"cb"}));
  EXPECT_TRUE(InterceptGamePass::isIntercept);
  EXPECT_EQ(InterceptGamePass::count, 1);
  Frame(cam);
  EXPECT_EQ(calls, (std::vector<std::string>{"cb", "cb", "finish1", "finish2"}));
  EXPECT_EQ(log.Count(kFinishLine), 1);
}

// The pass has to clear its flag and take the queued actions out before running them. Otherwise
// the arming made inside finish1 would be wiped when the pass cleans up, or finish2 would run in
// the same frame without a copy.
TEST_F(CaptureTest, FinishActionThatArmsAgainKeepsItsOwnFinishForTheNextCapture) {
  auto target = Target();
  auto cam = MakeCamera("GuiCamera", CameraType::Game, kRed);
  std::vector<std::string> calls;
  InterceptGamePass::SetRenderTexture(target, [&] {
    calls.push_back("finish1");
    InterceptGamePass::SetRenderTexture(target, [&] { calls.push_back("finish2"); }, nullptr);
  }, nullptr);
  Frame(cam);
  EXPECT_EQ(calls, (std::vector<std::string>{"finish1"}));
  EXPECT_TRUE(InterceptGamePass::isIntercept);
  ASSERT_EQ(InterceptGamePass::_finish.size(), 1u);
  Frame(cam);
  EXPECT_EQ(calls, (std::vector<std::string>{"finish1", "finish2"}));
  EXPECT_FALSE(InterceptGamePass::isIntercept);
}

// A copy that fails is logged and ends the capture like a copy made: the
// finish actions run (the game code waits for them), the after-copy callback
// does not (there is nothing to hand it), and the pooled buffer goes back.
TEST_F(CaptureTest, ArmingWithoutTargetIsReportedAndStillFinishes) {
  // Taking and releasing a buffer makes a known one available, so getting the same pointer back
  // later shows that the failed copy returned it.
  auto probe = CommandBufferPool::Get("probe");
  CommandBufferPool::Release(probe);  // next in line for the copy
  int finished = 0, callbacks = 0;
  InterceptGamePass::SetRenderTexture(nullptr, [&] { ++finished; }, [&](auto&&...) { ++callbacks; });
  auto cam = MakeCamera("GuiCamera", CameraType::Game, kRed);
  Frame(cam);
  EXPECT_EQ(log.CountType(LogType::Exception), 1);
  EXPECT_EQ(log.Count("copy into no render texture"), 1);
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(InterceptGamePass::isIntercept);
  auto again = CommandBufferPool::Get("again");
  EXPECT_EQ(again.get(), probe.get());
  EXPECT_TRUE(again->commands().empty());
  CommandBufferPool::Release(again);

  // Nothing is left behind: the next capture copies as usual.
  auto target = Target();
  InterceptGamePass::SetRenderTexture(target, nullptr, [&](auto&&...) { ++callbacks; });
  Frame(cam);
  EXPECT_TRUE(Filled(*target, kRed));
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(log.CountType(LogType::Exception), 1);
}

// The three armings share one copy, into the last target, but each adds its finish action. The
// throw in the second is contained to that action, so the third still runs and the capture still
// ends.
TEST_F(CaptureTest, AFinishActionThatThrowsIsLoggedAndTheOthersStillRun) {
  std::vector<std::string> calls;
  InterceptGamePass::SetRenderTexture(Target(), [&] { calls.push_back("first"); }, nullptr);
  InterceptGamePass::SetRenderTexture(Target(), [&] {
    calls.push_back("second");
    throw std::runtime_error("finish failed");
  }, nullptr);
  InterceptGamePass::SetRenderTexture(Target(), [&] { calls.push_back("third"); }, nullptr);
  Frame(MakeCamera("GuiCamera", CameraType::Game, kRed));
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(log.Count("finish failed"), 1);
  EXPECT_EQ(log.CountType(LogType::Exception), 1);
  EXPECT_FALSE(InterceptGamePass::isIntercept);
  EXPECT_TRUE(InterceptGamePass::_finish.empty());
}

// The capture state belongs to the class and not to a pass, so a pending capture survives the
// replacement of the pass and is served by the new one.
TEST_F(CaptureTest, FeatureCreatedAnewMakesANewPassAndKeepsTheCapture) {
  auto pass = feature->m_CopyTransparentColorPass;
  ASSERT_TRUE(pass);
  EXPECT_EQ(pass->renderPassEvent, RenderPassEvent::AfterRenderingTransparents);
  EXPECT_EQ(static_cast<int>(pass->renderPassEvent), 500);
  auto target = Target();
  InterceptGamePass::SetRenderTexture(target, nullptr, nullptr);
  renderer.CreateFeatures();
  EXPECT_NE(feature->m_CopyTransparentColorPass, pass);
  EXPECT_TRUE(InterceptGamePass::isIntercept);
  Frame(MakeCamera("GuiCamera", CameraType::Game, kRed));
  EXPECT_TRUE(Filled(*target, kRed));
}

}  // namespace
