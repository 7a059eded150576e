#pragma once
#include <memory>
#include <string>

#include "engine/render/CommandBuffer.h"

namespace engine::render {

// Reusable command buffers, so passes allocate none per frame. Main thread only.
class CommandBufferPool {
 public:
  static std::shared_ptr<CommandBuffer> Get(const std::string& name);
  // Clears the buffer and keeps it for the next Get.
  static void Release(const std::shared_ptr<CommandBuffer>& buffer);
};

}  // namespace engine::render
