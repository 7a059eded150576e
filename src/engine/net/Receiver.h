#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::net {

class Transfer;

// Where a request's body goes. One receiver serves one request. The request
// calls the protected steps one at a time (the write steps on the I/O thread);
// the public reads may come from the main thread at any time.
class Receiver {
 public:
  virtual ~Receiver() = default;
  virtual bool isFile() const = 0;
  // The body of an ended request; null while it runs and for a file receiver.
  virtual std::shared_ptr<const std::vector<std::uint8_t>> data() const = 0;
  // The text received so far; a file receiver throws engine::NotSupportedError.
  virtual std::string text() const = 0;

 protected:
  friend class Transfer;
  // Before the transfer (main thread): an error text, empty when ready.
  virtual std::string Open() { return {}; }
  // The announced body size, when the server gives one (I/O thread).
  virtual void Expect(std::uint64_t /*size*/) {}
  // One chunk of the body (I/O thread): false with `error` set when it can't be kept.
  virtual bool Write(const char* bytes, std::size_t size, std::string& error) = 0;
  // The request has ended. On success the body is made final (an error text
  // when that fails, else empty); on failure whatever must not stay is dropped.
  virtual std::string Finish(bool success) = 0;

 private:
  std::atomic<bool> claimed_{false};
};

}  // namespace engine::net
