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

  // A buffer from the pool that goes back to it however its scope ends.
  class Scoped {
   public:
    explicit Scoped(const std::string& name) : buffer_(Get(name)) {}
    ~Scoped() { Release(buffer_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    CommandBuffer& operator*() const { return *buffer_; }
    CommandBuffer* operator->() const { return buffer_.get(); }

   private:
    std::shared_ptr<CommandBuffer> buffer_;
  };
};

}  // namespace engine::render
