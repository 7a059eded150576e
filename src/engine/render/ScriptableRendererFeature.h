#pragma once
#include "engine/render/ScriptableRenderPass.h"

namespace engine::render {

class ScriptableRenderer;

// A plug-in of the renderer that contributes passes camera by camera.
class ScriptableRendererFeature {
 public:
  virtual ~ScriptableRendererFeature() = default;

  // When the renderer creates the feature, and each time it creates it anew.
  virtual void Create() = 0;
  // For each camera about to be drawn, before its targets exist: enqueue passes.
  virtual void AddRenderPasses(ScriptableRenderer& renderer, RenderingData& renderingData) = 0;
  // For each camera drawn, once its targets exist and before its passes run.
  virtual void SetupRenderPasses(ScriptableRenderer&, const RenderingData&) {}
};

}  // namespace engine::render
