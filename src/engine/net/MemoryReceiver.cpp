#include "engine/net/MemoryReceiver.h"

#include <algorithm>

namespace engine::net {

namespace {
// An announced size is only a hint from the server: never reserve more than this up front.
constexpr std::uint64_t kMaxReserve = 64u << 20;
}  // namespace

std::shared_ptr<const std::vector<std::uint8_t>> MemoryReceiver::data() const {
  std::lock_guard lock(mutex_);
  return ended_ ? bytes_ : nullptr;
}

std::string MemoryReceiver::text() const {
  std::lock_guard lock(mutex_);
  return std::string(bytes_->begin(), bytes_->end());
}

void MemoryReceiver::Expect(std::uint64_t size) {
  std::lock_guard lock(mutex_);
  bytes_->reserve(static_cast<std::size_t>(std::min(size, kMaxReserve)));
}

bool MemoryReceiver::Write(const char* bytes, std::size_t size, std::string&) {
  std::lock_guard lock(mutex_);
  bytes_->insert(bytes_->end(), bytes, bytes + size);
  return true;
}

std::string MemoryReceiver::Finish(bool) {
  std::lock_guard lock(mutex_);
  ended_ = true;
  return {};
}

}  // namespace engine::net
