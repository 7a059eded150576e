#include "TestGreeter.h"

namespace {
struct Thing : engine::Object {};
}  // namespace

// Registration fails: one type name twice.
GAMESTART_ASSEMBLY("Test.Broken", "Test.Broken, Version=1.0.0.0") {
  assembly.AddType<Thing>("Thing");
  assembly.AddType<Thing>("Thing");
}
