#pragma once
#include <string>
#include <vector>

#include "engine/render/RenderTexture.h"

namespace engine::render {

// A list of recorded rendering commands, run when handed to the render context.
class CommandBuffer {
 public:
  struct BlitCommand {
    RenderTargetIdentifier source;
    RenderTargetIdentifier dest;
  };

  explicit CommandBuffer(std::string name = {}) : name(std::move(name)) {}
  std::string name;

  // The full-screen copy: draws `source` stretched over all of `dest`.
  void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& dest);
  void Clear() { commands_.clear(); }
  const std::vector<BlitCommand>& commands() const { return commands_; }

 private:
  std::vector<BlitCommand> commands_;
};

}  // namespace engine::render
