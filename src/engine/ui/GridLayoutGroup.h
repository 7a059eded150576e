#pragma once
#include <memory>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Scene.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

// Lays the active child rectangles of its object out as a grid of equal
// cells from the upper-left corner, filling rows first (start axis
// horizontal) or columns first (vertical), as many per line as fit.
// The layout steps: the horizontal input step gathers the children; the
// horizontal step places their x and widths, the vertical step their y and
// heights. Main thread only.
class GridLayoutGroup : public Component {
 public:
  enum class Axis : int { Horizontal = 0, Vertical = 1 };
  struct Padding {
    int left = 0, right = 0, top = 0, bottom = 0;
  };

  Padding padding;
  Vector2 cellSize{100, 100};
  Vector2 spacing{};
  Axis startAxis = Axis::Horizontal;

  void CalculateLayoutInputHorizontal();
  void CalculateLayoutInputVertical();
  void SetLayoutHorizontal();
  void SetLayoutVertical();

  float minWidth() const { return minWidth_; }
  float preferredWidth() const { return preferredWidth_; }
  float minHeight() const { return minHeight_; }
  float preferredHeight() const { return preferredHeight_; }
  // The children gathered by the last horizontal input step.
  const std::vector<std::shared_ptr<RectTransform>>& rectChildren() const { return rectChildren_; }

 private:
  struct Cell {
    int column, row;
  };
  int CellsPerLine() const;
  Cell CellOf(size_t index, int perLine) const;
  int FitAlong(float available, float cell, float gap) const;

  std::vector<std::shared_ptr<RectTransform>> rectChildren_;
  float minWidth_ = 0, preferredWidth_ = 0, minHeight_ = 0, preferredHeight_ = 0;
};

}  // namespace engine::ui
