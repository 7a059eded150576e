#include "game_support/UILayoutExtension.h"

#include "engine/Errors.h"

void UILayoutExtension::RefreshLayout(const std::shared_ptr<engine::ui::GridLayoutGroup>& gridLayout) {
  if (!gridLayout) throw engine::MissingReferenceError("RefreshLayout: no grid layout given");
  gridLayout->CalculateLayoutInputHorizontal();
  if (gridLayout->startAxis == engine::ui::GridLayoutGroup::Axis::Vertical)
    gridLayout->SetLayoutVertical();
  else
    gridLayout->SetLayoutHorizontal();
}
