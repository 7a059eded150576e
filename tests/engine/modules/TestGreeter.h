#pragma once
#include <string>

#include "engine/Assembly.h"

// The interface the test program calls on a type created from a module.
struct ITestGreeter : engine::Object {
  virtual std::string Greet() const = 0;
};
