#include "engine/ui/Canvas.h"

#include <memory>
#include <vector>

#include "engine/Platform.h"
#include "engine/SceneFile.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {
namespace {
std::vector<std::weak_ptr<Canvas>>& Registry() {
  static std::vector<std::weak_ptr<Canvas>> canvases;
  return canvases;
}
}  // namespace

void Canvas::Awake() {
  if (auto owner = gameObject(); owner && !owner->GetComponent<RectTransform>()) owner->AddComponent<RectTransform>();
  Registry().push_back(std::static_pointer_cast<Canvas>(shared_from_this()));
  UpdateCanvas();
}

void Canvas::OnDestroy() {
  std::erase_if(Registry(), [this](const std::weak_ptr<Canvas>& w) {
    auto c = w.lock();
    return !c || c.get() == this;
  });
}

bool Canvas::isRootCanvas() const {
  auto owner = gameObject();
  for (auto o = owner ? owner->parent() : nullptr; o; o = o->parent())
    if (o->GetComponent<Canvas>()) return false;
  return true;
}

void Canvas::ForceUpdateCanvases() {
  auto& registry = Registry();
  std::erase_if(registry, [](const std::weak_ptr<Canvas>& w) { return w.expired(); });
  for (auto& w : registry)
    if (auto c = w.lock()) c->UpdateCanvas();
}

void Canvas::UpdateCanvas() {
  if (!isRootCanvas()) return;
  auto scaler = GetComponent<CanvasScaler>();
  const double scale = scaler ? scaler->ComputeScaleFactor() : 1.0;
  scaleFactor_ = static_cast<float>(scale);
  auto rt = GetComponent<RectTransform>();
  if (!rt || !(scale > 0)) return;
  const Vector2 size{static_cast<float>(Screen::width() / scale), static_cast<float>(Screen::height() / scale)};
  rt->anchorMin = rt->anchorMax = Vector2{0, 0};
  rt->sizeDelta = size;
  rt->anchoredPosition = Vector2{size.x * 0.5f, size.y * 0.5f};
}

}  // namespace engine::ui

namespace engine::ui {
namespace {
[[maybe_unused]] const bool kRegistered = SceneFile::Register<Canvas>("Canvas", {});
}  // namespace
}  // namespace engine::ui
