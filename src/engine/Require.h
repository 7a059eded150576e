#pragma once
#include <string>
#include <string_view>

#include "engine/Errors.h"

namespace engine {

// A reference the scene must have assigned: returns what it points to, or
// throws MissingReferenceError "<what> is not assigned".
template <class Pointer>
auto& Require(const Pointer& pointer, std::string_view what) {
  if (!pointer) throw MissingReferenceError(std::string(what) + " is not assigned");
  return *pointer;
}

}  // namespace engine
