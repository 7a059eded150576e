#pragma once
#include "engine/render/CommandBuffer.h"

namespace engine::render {

// The render context of one frame. The software device runs a handed-in
// buffer's commands at once; the buffer may be cleared and reused afterwards.
class ScriptableRenderContext {
 public:
  ScriptableRenderContext() = default;
  ScriptableRenderContext(const ScriptableRenderContext&) = delete;
  ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

  // Throws engine::MissingReferenceError for a copy from or into no texture.
  void ExecuteCommandBuffer(const CommandBuffer& buffer);
};

}  // namespace engine::render
