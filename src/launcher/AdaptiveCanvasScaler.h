#pragma once
#include <cstdint>
#include <memory>

#include "engine/Geometry.h"
#include "engine/Scene.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"

namespace Utility::UIAdapter {

// Sits beside a canvas's scaler and adapts it to the screen's aspect ratio
// against a portrait design: narrower screens follow the width with the side
// bars hidden, wider ones follow the height with bars sized to the margins.
// Needs a canvas scaler on its object: one is added when missing.
class AdaptiveCanvasScaler : public engine::Component {
 public:
  engine::Vector2 designWidthAndHeight{750, 1334};
  std::shared_ptr<engine::ui::RectTransform> leftBar;
  std::shared_ptr<engine::ui::RectTransform> rightBar;

  void Awake() override;
  void Update() override;

 private:
  // Throws engine::MissingReferenceError for an unassigned bar, at the point it is used.
  void UpdateMatchMode();

  float designAspectRatio = 0;
  std::shared_ptr<engine::ui::CanvasScaler> canvasScaler;
  std::shared_ptr<engine::ui::RectTransform> rectTransform;
  std::int32_t lastScreenWidth = 0;
  std::int32_t lastScreenHeight = 0;
};

}  // namespace Utility::UIAdapter
