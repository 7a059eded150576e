#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Errors.h"
#include "engine/Platform.h"
#include "engine/Scene.h"
#include "engine/render/ScriptableRenderer.h"
#include "support/TestSupport.h"

using namespace engine;
using namespace engine::render;

namespace {

using Calls = std::vector<std::string>;

struct RecordingPass : ScriptableRenderPass {
  RecordingPass(Calls* c, std::string n, RenderPassEvent e, bool fails = false) : calls(c), name(std::move(n)), fails(fails) {
    renderPassEvent = e;
  }
  void Configure(CommandBuffer&, RenderTextureDescriptor d) override {
    calls->push_back(name + ".Configure " + std::to_string(d.width) + "x" + std::to_string(d.height));
  }
  void Execute(ScriptableRenderContext&, RenderingData& data) override {
    calls->push_back(name + ".Execute " + data.cameraData.camera->gameObject()->name());
    if (fails) throw std::runtime_error("pass failed");
  }
  void OnFinishCameraStackRendering(CommandBuffer&) override { calls->push_back(name + ".Finish"); }
  Calls* calls;
  std::string name;
  bool fails;
};

struct RecordingFeature : ScriptableRendererFeature {
  explicit RecordingFeature(Calls* c) : calls(c) {}
  void Create() override {
    calls->push_back("Create");
    late = std::make_shared<RecordingPass>(calls, "late", RenderPassEvent::AfterRenderingPostProcessing);
    early = std::make_shared<RecordingPass>(calls, "early", RenderPassEvent::AfterRenderingOpaques, failEarly);
  }
  void AddRenderPasses(ScriptableRenderer& r, RenderingData& data) override {
    calls->push_back("Add " + data.cameraData.camera->gameObject()->name());
    r.EnqueuePass(late);
    r.EnqueuePass(early);
  }
  void SetupRenderPasses(ScriptableRenderer& r, const RenderingData& data) override {
    auto target = r.cameraColorTargetHandle();
    ASSERT_TRUE(target);
    const bool cleared = target->rt()->GetPixel(0, 0) == data.cameraData.camera->backgroundColor;
    calls->push_back("Setup " + data.cameraData.camera->gameObject()->name() + (cleared ? " cleared" : " not cleared"));
  }
  Calls* calls;
  bool failEarly = false;
  std::shared_ptr<RecordingPass> late, early;
};

class RenderPipelineTest : public ::testing::Test {
 protected:
  std::shared_ptr<Camera> MakeCamera(const std::string& name, Color32 colour) {
    auto cam = scene.CreateObject(name)->AddComponent<Camera>();
    cam->backgroundColor = colour;
    return cam;
  }
  Scene scene;
  ScriptableRenderer renderer;
  ScriptableRenderContext context;
};

TEST_F(RenderPipelineTest, StackRunsStepsInThePromisedOrder) {
  Screen::SetSize(3, 2);
  Calls calls;
  renderer.AddRendererFeature(std::make_shared<RecordingFeature>(&calls));
  auto base = MakeCamera("base", {9, 9, 9, 255});
  base->cameraStack.push_back(MakeCamera("overlay", {7, 7, 7, 255}));
  renderer.RenderCameraStack(context, base);
  EXPECT_EQ(calls, (Calls{"Create",
                          "Add base", "Setup base cleared", "early.Configure 3x2", "late.Configure 3x2",
                          "early.Execute base", "late.Execute base",
                          "Add overlay", "Setup overlay cleared", "early.Configure 3x2", "late.Configure 3x2",
                          "early.Execute overlay", "late.Execute overlay",
                          "early.Finish", "late.Finish"}));
}

TEST_F(RenderPipelineTest, SceneFrameDrawsEachActiveBaseCameraWithItsStack) {
  Screen::SetSize(2, 2);
  Calls calls;
  renderer.AddRendererFeature(std::make_shared<RecordingFeature>(&calls));
  auto overlay = MakeCamera("overlay", {});  // listed before its base: still drawn in the stack only
  auto base = MakeCamera("base", {});
  base->cameraStack.push_back(overlay);
  MakeCamera("inactive", {})->gameObject()->SetActive(false);
  MakeCamera("disabled", {})->enabled = false;
  MakeCamera("second", {});
  renderer.RenderScene(context, scene);
  Calls added;
  for (auto& c : calls)
    if (c.starts_with("Add ")) added.push_back(c);
  EXPECT_EQ(added, (Calls{"Add base", "Add overlay", "Add second"}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "late.Finish"), 2);  // once per stack
}

TEST_F(RenderPipelineTest, FailingStepIsLoggedAndTheStackGoesOn) {
  Screen::SetSize(2, 2);
  Calls calls;
  auto feature = std::make_shared<RecordingFeature>(&calls);
  feature->failEarly = true;
  renderer.AddRendererFeature(feature);
  testing_support::LogCapture log;
  renderer.RenderCameraStack(context, MakeCamera("cam", {}));
  EXPECT_EQ(log.Count("pass failed"), 1);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "late.Execute cam"), calls.end());
  EXPECT_EQ(calls.back(), "late.Finish");
}

TEST_F(RenderPipelineTest, FullScreenCopyStretchesAndRefusesMissingTargets) {
  auto src = std::make_shared<RenderTexture>(2, 1);
  src->SetPixel(0, 0, {10, 0, 0, 255});
  src->SetPixel(1, 0, {20, 0, 0, 255});
  auto dst = std::make_shared<RenderTexture>(4, 2);
  CommandBuffer cmd("copy");
  cmd.Blit(src, dst);
  context.ExecuteCommandBuffer(cmd);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst->GetPixel(x, y).r, x < 2 ? 10 : 20) << x << "," << y;

  CommandBuffer bad("bad");
  bad.Blit(src, RenderTargetIdentifier{});
  EXPECT_THROW(context.ExecuteCommandBuffer(bad), MissingReferenceError);
}

}  // namespace
