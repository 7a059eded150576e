#include "engine/ui/RectTransform.h"

#include "engine/SceneFile.h"

namespace engine::ui {

std::shared_ptr<RectTransform> RectTransform::parentRect() const {
  auto owner = gameObject();
  for (auto o = owner ? owner->parent() : nullptr; o; o = o->parent())
    if (auto r = o->GetComponent<RectTransform>()) return r;
  return nullptr;
}

Rect RectTransform::rect() const {
  Vector2 parentSize{};
  if (auto p = parentRect()) {
    Rect pr = p->rect();
    parentSize = {pr.width, pr.height};
  }
  const float w = parentSize.x * (anchorMax.x - anchorMin.x) + sizeDelta.x;
  const float h = parentSize.y * (anchorMax.y - anchorMin.y) + sizeDelta.y;
  return Rect{-pivot.x * w, -pivot.y * h, w, h};
}

}  // namespace engine::ui

namespace engine::ui {
namespace {
using SF = SceneFile;
[[maybe_unused]] const bool kRegistered = SF::Register<RectTransform>(
    "RectTransform", {SF::Member("anchorMin", &RectTransform::anchorMin), SF::Member("anchorMax", &RectTransform::anchorMax),
                      SF::Member("anchoredPosition", &RectTransform::anchoredPosition),
                      SF::Member("sizeDelta", &RectTransform::sizeDelta), SF::Member("pivot", &RectTransform::pivot)});
}  // namespace
}  // namespace engine::ui
