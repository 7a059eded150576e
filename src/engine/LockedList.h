#pragma once
#include <mutex>
#include <vector>

namespace engine {

// A shared list whose object is also its lock. Callers hold mutex() around every
// access once other threads can reach the list.
template <class T, class Container = std::vector<T>, class Mutex = std::mutex>
class LockedList {
 public:
  Mutex& mutex() const { return mutex_; }
  Container& items() { return items_; }
  const Container& items() const { return items_; }

 private:
  mutable Mutex mutex_;
  Container items_;
};

}  // namespace engine
