#include "engine/Coroutine.h"

#include "engine/Errors.h"

namespace engine {

bool Routine::MoveNext() {
  if (!handle_ || handle_.done()) return false;
  handle_.resume();
  if (auto error = std::exchange(handle_.promise().error, nullptr)) std::rethrow_exception(error);
  return !handle_.done();
}

const WaitForSeconds* Routine::Current() const {
  if (!handle_ || !handle_.promise().current) return nullptr;
  return &*handle_.promise().current;
}

void Routine::Reset() { throw NotSupportedError("a waiting routine cannot be rewound"); }

}  // namespace engine
