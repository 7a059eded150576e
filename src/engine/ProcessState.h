#pragma once

namespace engine {

// Puts the engine's process-wide settings back to their start-up values: platform
// facts and the quit request, the frame clock, the preferences held in memory, GUI
// input, and the log sinks (stderr off, no log file). Log hook handlers stay: each
// belongs to whoever added it. Main thread; for tests, which share one process.
void ResetProcessStateForTests();

}  // namespace engine
