#pragma once
#include <mutex>
#include <vector>

namespace engine {

// A list shared by reference whose object is also its lock, re-entrant like a monitor:
// whoever touches `items` while other threads may, holds Lock() for that long.
template <class T, class Container = std::vector<T>>
class SyncList {
 public:
  using value_type = T;

  SyncList() = default;
  explicit SyncList(Container initial) : items(std::move(initial)) {}
  SyncList(const SyncList&) = delete;
  SyncList& operator=(const SyncList&) = delete;

  [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }

  Container items;

 private:
  mutable std::recursive_mutex mutex_;
};

}  // namespace engine
