#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/GameStartUIPanel.h"

// Draws what the loading screen shows. On a terminal it redraws in place;
// otherwise it writes one line per change.
class TerminalView {
 public:
  struct State {
    std::string message;
    bool barShown = false;
    float value = 0, maxValue = 0;
    bool popupShown = false;
    std::string title, popupMessage, okCaption, cancelCaption;
    bool operator==(const State&) const = default;
  };

  TerminalView(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
  static State Read(const GameStartUIPanel* panel);
  void Draw(const State& state);

 private:
  std::vector<std::string> Lines(const State& s) const;
  void WriteChanges(const State& s);

  std::FILE* out_;
  bool terminal_;
  bool drawn_ = false;
  State last_;
  size_t lastLines_ = 0;
};
