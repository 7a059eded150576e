#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/render/ScriptableRenderPass.h"

namespace Tevrin::Mono::Test {

// Copies the colour target of the camera it is enqueued for into the
// game's render texture while a capture is armed. The capture state is
// class-wide: every pass of every feature and renderer shares it.
// Main thread only, like the pipeline that calls it.
class InterceptGamePass : public engine::render::ScriptableRenderPass {
 public:
  using ExecuteCallBack = std::function<void(engine::render::ScriptableRenderContext& context,
                                             engine::render::RenderingData renderingData,
                                             std::shared_ptr<engine::render::RenderTexture> target,
                                             engine::render::RenderTargetIdentifier source,
                                             engine::render::RenderTextureDescriptor descriptor)>;

  static inline bool isIntercept = false;
  static inline std::shared_ptr<engine::render::RenderTexture> RenderTexture;
  static constexpr const char* m_ProfilerTag = "Intercept";
  static inline std::vector<std::function<void()>> _finish;
  // Copies still owed before the finish may run; no lower bound.
  static inline std::int32_t count = 0;
  engine::render::RenderTextureDescriptor cameraTextureDescriptor{};
  static inline ExecuteCallBack OnExecuteCallBack;
  std::shared_ptr<engine::render::RTHandle> _rtHandle;

  explicit InterceptGamePass(engine::render::RenderPassEvent evt);

  // Arms a capture into `renderTexture`. `finish` (may be empty) runs once
  // the camera stack of the copy has been drawn, also when the copy failed
  // (the failure is logged); a finish action that throws is logged and the
  // others still run. `executeCallBack` (may be empty) replaces the
  // after-copy callback, which runs only after a copy that was made.
  static void SetRenderTexture(std::shared_ptr<engine::render::RenderTexture> renderTexture,
                               std::function<void()> finish, ExecuteCallBack executeCallBack);

  void Setup(std::shared_ptr<engine::render::RTHandle> rtHandle) { _rtHandle = std::move(rtHandle); }

  void Configure(engine::render::CommandBuffer& cmd, engine::render::RenderTextureDescriptor descriptor) override;
  void OnFinishCameraStackRendering(engine::render::CommandBuffer& cmd) override;
  void Execute(engine::render::ScriptableRenderContext& context, engine::render::RenderingData& renderingData) override;
};

}  // namespace Tevrin::Mono::Test
