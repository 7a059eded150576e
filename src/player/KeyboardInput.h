#pragma once
#include <optional>

// Single key presses from a terminal on stdin, without waiting. While enabled
// the terminal does not echo or wait for Enter; it is restored on Disable, on
// destruction and on SIGINT/SIGTERM.
class KeyboardInput {
 public:
  KeyboardInput();
  ~KeyboardInput();
  KeyboardInput(const KeyboardInput&) = delete;
  KeyboardInput& operator=(const KeyboardInput&) = delete;

  void Enable();
  void Disable();
  // A key pressed since the last call, if any.
  std::optional<char> Poll();
};
