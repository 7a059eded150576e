/*
 * Registers the Test.Game assembly with two types; TEST_MODULE_NEWER switches greeting and version
 * together, so one source builds two modules that can be told apart.
 */
#include "TestGreeter.h"

#ifdef TEST_MODULE_NEWER
#define GREETING "newer"
#define VERSION "2.0.0.0"
#else
#define GREETING "older"
#define VERSION "1.0.0.0"
#endif

namespace {
struct Greeter : ITestGreeter {
  std::string Greet() const override { return GREETING; }
};
// Declaring the int constructor removes the implicit default one.
struct NoDefault : engine::Object {
  explicit NoDefault(int) {}
};
}  // namespace

GAMESTART_ASSEMBLY("Test.Game", "Test.Game, Version=" VERSION ", Culture=neutral, PublicKeyToken=null") {
  assembly.AddType<Greeter>("Greeter");
  assembly.AddType<NoDefault>("NoDefault", "Test.Game.NoDefault");
}
