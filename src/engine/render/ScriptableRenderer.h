#pragma once
#include <memory>
#include <vector>

#include "engine/render/ScriptableRendererFeature.h"

namespace engine::render {

// The software renderer. For each camera of a stack (base camera, then its
// overlays): features add passes, the colour target is made and filled with
// the camera's background, features set up passes, then the passes are
// configured and executed in event order. After the stack, every pass that
// was enqueued in it gets its end-of-camera-stack step once.
// A step that throws is logged and the drawing goes on. Main thread only.
class ScriptableRenderer {
 public:
  // Adds the feature and runs its create step.
  void AddRendererFeature(std::shared_ptr<ScriptableRendererFeature> feature);
  // Creates every feature anew (settings changed).
  void CreateFeatures();
  const std::vector<std::shared_ptr<ScriptableRendererFeature>>& features() const { return features_; }

  // For features: queue a pass for the camera being set up.
  void EnqueuePass(std::shared_ptr<ScriptableRenderPass> pass);
  // The colour target of the camera being drawn; none before the first.
  const std::shared_ptr<RTHandle>& cameraColorTargetHandle() const { return cameraColorTarget_; }

  void RenderCameraStack(ScriptableRenderContext& context, const std::shared_ptr<Camera>& baseCamera);
  // One frame: the stack of every enabled camera on an active object that is
  // not an overlay in another camera's stack, in scene order.
  void RenderScene(ScriptableRenderContext& context, const Scene& scene);

 private:
  void RenderCamera(ScriptableRenderContext& context, const std::shared_ptr<Camera>& camera, size_t stackIndex,
                    std::vector<std::shared_ptr<ScriptableRenderPass>>& stackPasses);

  std::vector<std::shared_ptr<ScriptableRendererFeature>> features_;
  std::vector<std::shared_ptr<ScriptableRenderPass>> queue_;
  std::shared_ptr<RTHandle> cameraColorTarget_;
  // Colour targets by position in the stack, kept from frame to frame while their size holds.
  std::vector<std::shared_ptr<RTHandle>> targets_;
};

}  // namespace engine::render
