// Compiled into every test program that links the test support (an interface
// source: a static library member nobody calls would be dropped by the linker).
#include <gtest/gtest.h>

#include "support/ProcessState.h"

namespace {

// A listener rather than a fixture, so every test gets it, whatever its fixture.
// OnTestStart runs before the fixture is made, so the fixture's own settings win.
class ResetBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest&) override { testing_support::ResetProcessState(); }
  void OnTestStart(const ::testing::TestInfo&) override { testing_support::ResetProcessState(); }
};

[[maybe_unused]] const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
  return true;
}();

}  // namespace
