#pragma once
#include <memory>

#include "engine/Geometry.h"
#include "engine/Scene.h"

namespace engine::ui {

// The layout rectangle of a UI object, placed within its parent's rectangle
// by anchors (fractions of the parent), a size relative to them and a pivot.
class RectTransform : public Component {
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 anchoredPosition{};
  // The size relative to the anchors: equal to the size when the anchors meet.
  Vector2 sizeDelta{100, 100};
  Vector2 pivot{0.5f, 0.5f};

  // The rectangle in its own space (pivot at the origin).
  Rect rect() const;
  // The rectangle of the nearest ancestor object that has one; null if none.
  std::shared_ptr<RectTransform> parentRect() const;
};

}  // namespace engine::ui
