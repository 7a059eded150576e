#include "engine/GUI.h"

#include <deque>
#include <optional>

namespace engine {
namespace {

struct GuiState {
  std::deque<Vector2> pendingClicks;
  std::optional<Vector2> passClick;
  std::vector<GUI::Control> drawn;
};

GuiState& State() {
  static GuiState state;
  return state;
}

}  // namespace

bool GUI::Button(const Rect& rect, const std::string& caption) {
  GuiState& s = State();
  s.drawn.push_back({rect, caption});
  if (s.passClick && rect.Contains(s.passClick->x, s.passClick->y)) {
    s.passClick.reset();
    return true;
  }
  return false;
}

void GUI::InjectClick(float x, float y) { State().pendingClicks.push_back({x, y}); }

void GUI::BeginPass() {
  GuiState& s = State();
  s.drawn.clear();
  s.passClick.reset();
  if (!s.pendingClicks.empty()) {
    s.passClick = s.pendingClicks.front();
    s.pendingClicks.pop_front();
  }
}

// A click that hit no button is spent, as a real click would be.
void GUI::EndPass() { State().passClick.reset(); }

const std::vector<GUI::Control>& GUI::drawn() { return State().drawn; }

void GUI::Reset() { State() = GuiState{}; }

}  // namespace engine
