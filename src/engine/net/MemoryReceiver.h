/*
 * Gathers body chunks in one vector under a mutex; text() copies what has arrived, while data()
 * shares the vector itself, and only after Finish.
 */
#pragma once
#include <mutex>

#include "engine/net/Receiver.h"

namespace engine::net {

// Keeps the body in memory.
class MemoryReceiver : public Receiver {
 public:
  bool isFile() const override { return false; }
  std::shared_ptr<const std::vector<std::uint8_t>> data() const override;
  std::string text() const override;

 protected:
  void Expect(std::uint64_t size) override;
  bool Write(const char* bytes, std::size_t size, std::string& error) override;
  std::string Finish(bool success) override;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<std::vector<std::uint8_t>> bytes_ = std::make_shared<std::vector<std::uint8_t>>();
  // Set on failure as well, so a failed request's bytes stay readable.
  bool ended_ = false;
};

}  // namespace engine::net
