#pragma once
#include <string>
#include <vector>

#include "engine/Geometry.h"

namespace engine {

// The immediate-mode GUI. Coordinates have their origin at the top-left corner.
// Main thread only: components call it from their GUI pass.
class GUI {
 public:
  // A control drawn in a pass, as the player or a test sees it.
  struct Control {
    Rect rect;
    std::string caption;
  };

  // Draws a button; true when this pass's click falls inside it. The first
  // button drawn over the point takes the click.
  static bool Button(const Rect& rect, const std::string& caption);

  // Input side: a click at (x, y), taken by the next GUI pass (one click per pass).
  static void InjectClick(float x, float y);

  // Engine side: the scene brackets every GUI pass with these.
  static void BeginPass();
  static void EndPass();

  // The controls drawn in the current pass, or in the last one once it has ended.
  static const std::vector<Control>& drawn();

  // Forgets the clicks not yet taken and the controls drawn (tests).
  static void Reset();
};

}  // namespace engine
