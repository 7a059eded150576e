#pragma once
#include "engine/Scene.h"

namespace engine::ui {

// A UI canvas. A root canvas (no canvas above it) covers the screen: its
// rectangle is the screen size divided by the scale factor of the canvas
// scaler on its object (1 without one). It is brought up to date every
// frame, and at once by ForceUpdateCanvases. Main thread only.
class Canvas : public Component {
 public:
  // Adds a RectTransform to the object when it has none.
  void Awake() override;
  void Update() override { UpdateCanvas(); }
  void OnDestroy() override;

  float scaleFactor() const { return scaleFactor_; }
  bool isRootCanvas() const;

  // Brings every live canvas up to date now.
  static void ForceUpdateCanvases();

 private:
  void UpdateCanvas();
  float scaleFactor_ = 1;
};

}  // namespace engine::ui
