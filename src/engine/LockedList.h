#pragma once
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

// A shared list whose object is also its lock: callers take the lock on the
// list itself (std::lock_guard lock(list), or list.mutex()) around every access
// once other threads can reach it; the members below take no lock of their own.
// Mutex is std::recursive_mutex where the lock is re-entrant.
template <class T, class Container = std::vector<T>, class Mutex = std::mutex>
class LockedList {
 public:
  void lock() const { mutex_.lock(); }
  void unlock() const { mutex_.unlock(); }
  bool try_lock() const { return mutex_.try_lock(); }
  Mutex& mutex() const { return mutex_; }

  Container& items() { return items_; }
  const Container& items() const { return items_; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  void push_back(T value) { items_.push_back(std::move(value)); }
  // Removes the first element equal to value; false when there is none.
  bool RemoveFirst(const T& value) {
    auto it = std::find(items_.begin(), items_.end(), value);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }

 private:
  mutable Mutex mutex_;
  Container items_;
};

}  // namespace engine
