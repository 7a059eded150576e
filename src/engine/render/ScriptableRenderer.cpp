#include "engine/render/ScriptableRenderer.h"

#include <algorithm>

#include "engine/Guard.h"
#include "engine/render/CommandBufferPool.h"

namespace engine::render {
namespace {

// Runs a step that records into a pooled buffer, then executes it.
template <class F>
void WithBuffer(ScriptableRenderContext& context, const char* where, F&& f) {
  CommandBufferPool::Scoped cmd(where);
  Guarded(where, [&] {
    f(*cmd);
    context.ExecuteCommandBuffer(*cmd);
  });
}

}  // namespace

void ScriptableRenderer::AddRendererFeature(std::shared_ptr<ScriptableRendererFeature> feature) {
  if (!feature) return;
  features_.push_back(std::move(feature));
  features_.back()->Create();
}

void ScriptableRenderer::CreateFeatures() {
  for (auto& f : features_) f->Create();
}

void ScriptableRenderer::EnqueuePass(std::shared_ptr<ScriptableRenderPass> pass) {
  if (pass) queue_.push_back(std::move(pass));
}

void ScriptableRenderer::RenderCameraStack(ScriptableRenderContext& context, const std::shared_ptr<Camera>& baseCamera) {
  if (!baseCamera) return;
  std::vector<std::shared_ptr<ScriptableRenderPass>> stackPasses;
  size_t index = 0;
  RenderCamera(context, baseCamera, index++, stackPasses);
  for (auto& overlay : baseCamera->cameraStack)
    if (overlay) RenderCamera(context, overlay, index++, stackPasses);
  for (auto& pass : stackPasses)
    WithBuffer(context, "OnFinishCameraStackRendering", [&](CommandBuffer& cmd) { pass->OnFinishCameraStackRendering(cmd); });
}

void ScriptableRenderer::RenderScene(ScriptableRenderContext& context, const Scene& scene) {
  std::vector<std::shared_ptr<Camera>> cameras;
  for (auto& o : scene.objects()) {
    if (!o->activeInHierarchy()) continue;
    for (auto& c : o->components())
      if (auto cam = std::dynamic_pointer_cast<Camera>(c); cam && cam->enabled) cameras.push_back(cam);
  }
  auto isOverlay = [&](const std::shared_ptr<Camera>& cam) {
    return std::any_of(cameras.begin(), cameras.end(), [&](const std::shared_ptr<Camera>& other) {
      return std::find(other->cameraStack.begin(), other->cameraStack.end(), cam) != other->cameraStack.end();
    });
  };
  for (auto& cam : cameras)
    if (!isOverlay(cam)) RenderCameraStack(context, cam);
}

void ScriptableRenderer::RenderCamera(ScriptableRenderContext& context, const std::shared_ptr<Camera>& camera,
                                      size_t stackIndex, std::vector<std::shared_ptr<ScriptableRenderPass>>& stackPasses) {
  RenderingData data{CameraData{camera, camera->targetDescriptor()}};
  queue_.clear();
  for (auto& f : features_) Guarded("AddRenderPasses", [&] { f->AddRenderPasses(*this, data); });

  if (targets_.size() <= stackIndex) targets_.resize(stackIndex + 1);
  auto& target = targets_[stackIndex];
  if (!target || target->rt()->descriptor() != data.cameraData.cameraTargetDescriptor)
    target = std::make_shared<RTHandle>(std::make_shared<RenderTexture>(data.cameraData.cameraTargetDescriptor));
  target->rt()->Fill(camera->backgroundColor);
  cameraColorTarget_ = target;
  for (auto& f : features_) Guarded("SetupRenderPasses", [&] { f->SetupRenderPasses(*this, data); });

  auto passes = std::move(queue_);
  queue_.clear();
  std::stable_sort(passes.begin(), passes.end(),
                   [](const auto& a, const auto& b) { return a->renderPassEvent < b->renderPassEvent; });
  for (auto& pass : passes)
    WithBuffer(context, "Configure", [&](CommandBuffer& cmd) { pass->Configure(cmd, data.cameraData.cameraTargetDescriptor); });
  for (auto& pass : passes) {
    Guarded("Execute", [&] { pass->Execute(context, data); });
    if (std::find(stackPasses.begin(), stackPasses.end(), pass) == stackPasses.end()) stackPasses.push_back(pass);
  }
}

}  // namespace engine::render
