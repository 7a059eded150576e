#include "engine/render/CommandBuffer.h"

namespace engine::render {

void CommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& dest) {
  commands_.push_back({source, dest});
}

}  // namespace engine::render
