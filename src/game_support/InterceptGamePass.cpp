#include "game_support/InterceptGamePass.h"

#include "engine/Guard.h"
#include "engine/Log.h"
#include "engine/render/CommandBufferPool.h"

namespace Tevrin::Mono::Test {

using namespace engine::render;

InterceptGamePass::InterceptGamePass(RenderPassEvent evt) { renderPassEvent = evt; }

void InterceptGamePass::SetRenderTexture(std::shared_ptr<engine::render::RenderTexture> renderTexture,
                                         std::function<void()> finish, ExecuteCallBack executeCallBack) {
  RenderTexture = std::move(renderTexture);
  if (finish) _finish.push_back(std::move(finish));
  isIntercept = true;
  OnExecuteCallBack = std::move(executeCallBack);
  count = 1;
}

void InterceptGamePass::Configure(CommandBuffer&, RenderTextureDescriptor descriptor) {
  cameraTextureDescriptor = descriptor;
}

void InterceptGamePass::Execute(ScriptableRenderContext& context, RenderingData& renderingData) {
  if (!isIntercept) return;
  // A failed copy still counts: the capture ends with this stack instead of
  // failing again every frame, and its finish actions still run.
  --count;
  bool copied = false;
  {
    CommandBufferPool::Scoped cmd(m_ProfilerTag);
    copied = !engine::Guarded("InterceptGamePass::Execute (copy)", [&] {
      cmd->Blit(RenderTargetIdentifier(_rtHandle), RenderTargetIdentifier(RenderTexture));
      context.ExecuteCommandBuffer(*cmd);
    });
  }
  // The after-copy callback is about a copy; with none made it is not called.
  if (copied && OnExecuteCallBack)
    OnExecuteCallBack(context, renderingData, RenderTexture, RenderTargetIdentifier(_rtHandle), cameraTextureDescriptor);
}

void InterceptGamePass::OnFinishCameraStackRendering(CommandBuffer&) {
  if (count > 0 || !isIntercept) return;
  engine::Log::Info("finish OnFinishCameraStackRendering");
  isIntercept = false;
  // Take the actions out first: one of them may arm the next capture, and
  // the finish action it appends belongs to that capture.
  auto actions = std::move(_finish);
  _finish.clear();
  // One failing action must not keep the others from hearing of the finish.
  for (auto& action : actions) engine::Guarded("InterceptGamePass finish action", action);
}

}  // namespace Tevrin::Mono::Test
