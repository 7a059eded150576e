#pragma once

namespace testing_support {

// Every process-wide setting the tests change, back to what it was when the test
// program started: the engine's (engine::ResetProcessStateForTests) and the class-wide
// settings of the content pipeline, launcher and game support, which the engine
// does not know. Runs before every test of every program that links the test
// support (see ResetBeforeEachTest.cpp), so a test sets what it needs in its
// fixture's SetUp or body, never in SetUpTestSuite, and needs no clean-up of
// these settings. Call it by hand only to start over inside a test.
void ResetProcessState();

}  // namespace testing_support
