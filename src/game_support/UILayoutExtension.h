#pragma once
#include <memory>

#include "engine/ui/GridLayoutGroup.h"

// Lays a UI grid out again at once.
class UILayoutExtension {
 public:
  // Computes the grid's horizontal input, then sets the layout along its start
  // axis only. Throws engine::MissingReferenceError without a grid.
  static void RefreshLayout(const std::shared_ptr<engine::ui::GridLayoutGroup>& gridLayout);
};
