#pragma once
#include "engine/Geometry.h"
#include "engine/Scene.h"

namespace engine::ui {

// Decides the scale factor of the canvas on its object.
class CanvasScaler : public Component {
 public:
  enum class ScaleMode : int { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
  enum class ScreenMatchMode : int { MatchWidthOrHeight = 0 };

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  // Used with ConstantPixelSize.
  float scaleFactor = 1;
  // Used with ScaleWithScreenSize.
  Vector2 referenceResolution{800, 600};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  // 0 follows the screen's width, 1 its height; between them a logarithmic blend.
  float matchWidthOrHeight = 0;

  // The scale factor for the current screen; 1 when a size is zero or negative.
  // In double precision so that canvas sizes come out exact where they can.
  double ComputeScaleFactor() const;
};

}  // namespace engine::ui
