#include "engine/ui/CanvasScaler.h"

#include <cmath>

#include "engine/Platform.h"
#include "engine/SceneFile.h"

namespace engine::ui {

double CanvasScaler::ComputeScaleFactor() const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
  const double sw = Screen::width(), sh = Screen::height();
  const double rw = referenceResolution.x, rh = referenceResolution.y;
  if (!(sw > 0 && sh > 0 && rw > 0 && rh > 0)) return 1;
  // Blending the logarithms keeps a weight of 0.5 symmetric between the axes.
  const double logScale = std::lerp(std::log2(sw / rw), std::log2(sh / rh), static_cast<double>(matchWidthOrHeight));
  return std::exp2(logScale);
}

}  // namespace engine::ui

namespace engine::ui {
namespace {
using SF = SceneFile;
[[maybe_unused]] const bool kRegistered = SF::Register<CanvasScaler>(
    "CanvasScaler", {SF::Member("uiScaleMode", &CanvasScaler::uiScaleMode), SF::Member("scaleFactor", &CanvasScaler::scaleFactor),
                     SF::Member("referenceResolution", &CanvasScaler::referenceResolution),
                     SF::Member("screenMatchMode", &CanvasScaler::screenMatchMode),
                     SF::Member("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)});
}  // namespace
}  // namespace engine::ui
