#include "engine/render/CommandBufferPool.h"

#include <vector>

namespace engine::render {
namespace {
std::vector<std::shared_ptr<CommandBuffer>>& FreeList() {
  static std::vector<std::shared_ptr<CommandBuffer>> free;
  return free;
}
}  // namespace

std::shared_ptr<CommandBuffer> CommandBufferPool::Get(const std::string& name) {
  auto& free = FreeList();
  if (free.empty()) return std::make_shared<CommandBuffer>(name);
  auto buffer = std::move(free.back());
  free.pop_back();
  buffer->name = name;
  return buffer;
}

void CommandBufferPool::Release(const std::shared_ptr<CommandBuffer>& buffer) {
  if (!buffer) return;
  buffer->Clear();
  FreeList().push_back(buffer);
}

}  // namespace engine::render
