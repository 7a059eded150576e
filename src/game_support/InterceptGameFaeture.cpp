#include "game_support/InterceptGameFaeture.h"

#include "engine/render/ScriptableRenderer.h"

using namespace engine::render;

void InterceptGameFaeture::Create() {
  m_CopyTransparentColorPass = std::make_shared<Tevrin::Mono::Test::InterceptGamePass>(RenderPassEvent::AfterRenderingTransparents);
}

void InterceptGameFaeture::AddRenderPasses(ScriptableRenderer& renderer, RenderingData& renderingData) {
  const auto& camera = renderingData.cameraData.camera;
  if (camera && camera->cameraType == CameraType::Game && camera->CompareTag("GuiCamera"))
    renderer.EnqueuePass(m_CopyTransparentColorPass);
}

void InterceptGameFaeture::SetupRenderPasses(ScriptableRenderer& renderer, const RenderingData&) {
  // The feature writes the handle itself rather than calling Setup.
  if (m_CopyTransparentColorPass) m_CopyTransparentColorPass->_rtHandle = renderer.cameraColorTargetHandle();
}
