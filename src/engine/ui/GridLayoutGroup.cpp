#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {
namespace {

float Span(int cells, float cell, float gap) { return cells <= 0 ? 0 : cells * cell + (cells - 1) * gap; }

}  // namespace

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  rectChildren_.clear();
  if (auto owner = gameObject())
    for (auto& child : owner->children())
      if (child->activeInHierarchy())
        if (auto rt = child->GetComponent<RectTransform>()) rectChildren_.push_back(rt);
  const int n = static_cast<int>(rectChildren_.size());
  const float pad = static_cast<float>(padding.left + padding.right);
  minWidth_ = pad + Span(std::min(n, 1), cellSize.x, spacing.x);
  preferredWidth_ = pad + Span(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))), cellSize.x, spacing.x);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  auto rt = GetComponent<RectTransform>();
  const float width = rt ? rt->rect().width : 0;
  const int n = static_cast<int>(rectChildren_.size());
  const int columns = FitAlong(width - static_cast<float>(padding.left + padding.right), cellSize.x, spacing.x);
  const int rows = n == 0 ? 0 : (n + columns - 1) / columns;
  minHeight_ = preferredHeight_ = static_cast<float>(padding.top + padding.bottom) + Span(rows, cellSize.y, spacing.y);
}

int GridLayoutGroup::FitAlong(float available, float cell, float gap) const {
  const int n = std::max<int>(1, static_cast<int>(rectChildren_.size()));
  if (cell + gap <= 0) return n;
  // A small slack so that an exact fit is not lost to rounding.
  const int fit = static_cast<int>(std::floor((available + gap + 0.001f) / (cell + gap)));
  return std::clamp(fit, 1, n);
}

int GridLayoutGroup::CellsPerLine() const {
  auto rt = GetComponent<RectTransform>();
  const Rect r = rt ? rt->rect() : Rect{};
  if (startAxis == Axis::Horizontal)
    return FitAlong(r.width - static_cast<float>(padding.left + padding.right), cellSize.x, spacing.x);
  return FitAlong(r.height - static_cast<float>(padding.top + padding.bottom), cellSize.y, spacing.y);
}

GridLayoutGroup::Cell GridLayoutGroup::CellOf(size_t index, int perLine) const {
  const int i = static_cast<int>(index);
  if (startAxis == Axis::Horizontal) return {i % perLine, i / perLine};
  return {i / perLine, i % perLine};
}

void GridLayoutGroup::SetLayoutHorizontal() {
  const int perLine = CellsPerLine();
  for (size_t i = 0; i < rectChildren_.size(); ++i) {
    auto& child = *rectChildren_[i];
    const Cell cell = CellOf(i, perLine);
    child.anchorMin.x = child.anchorMax.x = 0;
    child.sizeDelta.x = cellSize.x;
    child.anchoredPosition.x = static_cast<float>(padding.left) + cell.column * (cellSize.x + spacing.x) + cellSize.x * child.pivot.x;
  }
}

void GridLayoutGroup::SetLayoutVertical() {
  const int perLine = CellsPerLine();
  for (size_t i = 0; i < rectChildren_.size(); ++i) {
    auto& child = *rectChildren_[i];
    const Cell cell = CellOf(i, perLine);
    child.anchorMin.y = child.anchorMax.y = 1;
    child.sizeDelta.y = cellSize.y;
    child.anchoredPosition.y = -(static_cast<float>(padding.top) + cell.row * (cellSize.y + spacing.y) + cellSize.y * (1 - child.pivot.y));
  }
}

}  // namespace engine::ui
