#pragma once
#include <memory>

#include "engine/render/ScriptableRendererFeature.h"
#include "game_support/InterceptGamePass.h"

// Enqueues the capture pass for the game camera tagged "GuiCamera".
class InterceptGameFaeture : public engine::render::ScriptableRendererFeature {
 public:
  std::shared_ptr<Tevrin::Mono::Test::InterceptGamePass> m_CopyTransparentColorPass;

  void Create() override;
  void AddRenderPasses(engine::render::ScriptableRenderer& renderer, engine::render::RenderingData& renderingData) override;
  void SetupRenderPasses(engine::render::ScriptableRenderer& renderer, const engine::render::RenderingData& renderingData) override;
};
