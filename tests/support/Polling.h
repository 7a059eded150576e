#pragma once
#include <chrono>
#include <thread>

namespace testing_support {

// Polls `done` until it holds or `limit` has passed; answers whether it held.
// For waiting on real threads and sockets, never for frame time.
template <class Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace testing_support
