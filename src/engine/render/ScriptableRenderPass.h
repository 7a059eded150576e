#pragma once
#include <memory>

#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/ScriptableRenderContext.h"

namespace engine::render {

// Points in a camera's drawing at which a pass runs; passes run in this order.
enum class RenderPassEvent : int {
  BeforeRendering = 0,
  BeforeRenderingOpaques = 250,
  AfterRenderingOpaques = 300,
  BeforeRenderingTransparents = 450,
  AfterRenderingTransparents = 500,
  BeforeRenderingPostProcessing = 550,
  AfterRenderingPostProcessing = 600,
  AfterRendering = 1000,
};

struct CameraData {
  std::shared_ptr<Camera> camera;
  RenderTextureDescriptor cameraTargetDescriptor;
};

// What the renderer knows about the camera being drawn; a value record.
struct RenderingData {
  CameraData cameraData;
};

// A step of a camera's drawing, enqueued by a renderer feature for one camera.
class ScriptableRenderPass {
 public:
  virtual ~ScriptableRenderPass() = default;

  RenderPassEvent renderPassEvent = RenderPassEvent::AfterRenderingOpaques;

  // Before the pass executes, with the camera target's description.
  virtual void Configure(CommandBuffer&, RenderTextureDescriptor) {}
  // Once after a camera stack in which the pass was enqueued has been drawn.
  virtual void OnFinishCameraStackRendering(CommandBuffer&) {}
  // At the pass's event in the camera's drawing.
  virtual void Execute(ScriptableRenderContext& context, RenderingData& renderingData) = 0;
};

}  // namespace engine::render
