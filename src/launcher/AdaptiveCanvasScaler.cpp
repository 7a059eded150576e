#include "launcher/AdaptiveCanvasScaler.h"

#include "engine/Errors.h"
#include "engine/Platform.h"
#include "engine/Require.h"
#include "engine/SceneFile.h"
#include "engine/ui/Canvas.h"

namespace Utility::UIAdapter {
namespace {

engine::ui::RectTransform& Bar(const std::shared_ptr<engine::ui::RectTransform>& bar, const char* name) {
  return engine::Require(bar, std::string("AdaptiveCanvasScaler: ") + name);
}

void SetBarActive(const std::shared_ptr<engine::ui::RectTransform>& bar, const char* name, bool active) {
  auto owner = Bar(bar, name).gameObject();
  if (!owner) throw engine::MissingReferenceError(std::string("AdaptiveCanvasScaler: ") + name + " has no object");
  owner->SetActive(active);
}

}  // namespace

void AdaptiveCanvasScaler::Awake() {
  designAspectRatio = designWidthAndHeight.x / designWidthAndHeight.y;
  canvasScaler = GetComponent<engine::ui::CanvasScaler>();
  if (!canvasScaler) canvasScaler = gameObject()->AddComponent<engine::ui::CanvasScaler>();
  rectTransform = GetComponent<engine::ui::RectTransform>();
  canvasScaler->uiScaleMode = engine::ui::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  canvasScaler->screenMatchMode = engine::ui::CanvasScaler::ScreenMatchMode::MatchWidthOrHeight;
  lastScreenWidth = engine::Screen::width();
  lastScreenHeight = engine::Screen::height();
  UpdateMatchMode();
}

void AdaptiveCanvasScaler::UpdateMatchMode() {
  const float ratio = static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
  if (ratio > designAspectRatio) {
    canvasScaler->matchWidthOrHeight = 1;
    engine::ui::Canvas::ForceUpdateCanvases();
    if (!rectTransform) throw engine::MissingReferenceError("AdaptiveCanvasScaler: its object has no RectTransform");
    // The design area is 750 units wide whatever the design size says.
    const float barWidth = (rectTransform->rect().width - 750) * 0.5f;
    Bar(leftBar, "leftBar").sizeDelta = {barWidth, 1624};
    Bar(rightBar, "rightBar").sizeDelta = {barWidth, 1624};
    SetBarActive(leftBar, "leftBar", true);
    SetBarActive(rightBar, "rightBar", true);
  } else {
    canvasScaler->matchWidthOrHeight = 0;
    engine::ui::Canvas::ForceUpdateCanvases();
    SetBarActive(leftBar, "leftBar", false);
    SetBarActive(rightBar, "rightBar", false);
  }
}

void AdaptiveCanvasScaler::Update() {
  if (engine::Screen::width() == lastScreenWidth && engine::Screen::height() == lastScreenHeight) return;
  lastScreenWidth = engine::Screen::width();
  lastScreenHeight = engine::Screen::height();
  UpdateMatchMode();
}

}  // namespace Utility::UIAdapter

namespace Utility::UIAdapter {
namespace {
using SF = engine::SceneFile;
[[maybe_unused]] const bool kRegistered = SF::Register<AdaptiveCanvasScaler>(
    "AdaptiveCanvasScaler", {SF::Member("designWidthAndHeight", &AdaptiveCanvasScaler::designWidthAndHeight),
                             SF::Member("leftBar", &AdaptiveCanvasScaler::leftBar),
                             SF::Member("rightBar", &AdaptiveCanvasScaler::rightBar)});
}  // namespace
}  // namespace Utility::UIAdapter
