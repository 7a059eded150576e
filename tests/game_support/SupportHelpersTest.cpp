/*
 * Checks two small helpers: a forced layout pass over a grid, and a process-wide holder for an
 * event tool. The layout test builds a scene with three active cells and one hidden cell,
 * refreshes twice, and compares both axes of position and size with a marker value, so an axis
 * that should stay alone is noticed. The tool test installs a recorder through one call to the
 * accessor and reads it back through later calls.
 */
#include <gtest/gtest.h>

#include "engine/Errors.h"
#include "engine/Scene.h"
#include "engine/ui/GridLayoutGroup.h"
#include "game_support/QZFMODTool.h"
#include "game_support/UILayoutExtension.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Neither the expected positions nor the expected sizes contain -1, so a value still at -1 proves
// that the refresh did not write it.
constexpr Vector2 kUnset{-1, -1};

TEST(UILayoutExtension, RefreshLaysOutAlongTheStartAxisOnly) {
  struct Case {
    GridLayoutGroup::Axis axis;
    std::vector<float> xs, ys;  // anchored positions of the three active cells; empty: untouched
  };
  // 250 x 250 grid, 100 x 100 cells, 10 apart, padding left 5, top 7: two cells fit per line.
  const Case cases[] = {
      {GridLayoutGroup::Axis::Horizontal, {55, 165, 55}, {}},
      {GridLayoutGroup::Axis::Vertical, {}, {-57, -167, -57}},
  };
  // Cell centres start at the padding plus half a cell: 5 + 50 = 55, then 55 + 110 = 165. Two
  // cells and their gap need 5 + 210 = 215 of the 250 units and a third would need 325, so it
  // wraps back to 55. Downwards the same sum uses 7 and a negative sign: -57, -167, -57.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.axis));
    Scene scene;
    auto gridObject = scene.CreateObject("grid");
    auto rt = gridObject->AddComponent<RectTransform>();
    rt->sizeDelta = {250, 250};
    auto grid = gridObject->AddComponent<GridLayoutGroup>();
    grid->cellSize = {100, 100};
    grid->spacing = {10, 10};
    grid->padding.left = 5;
    grid->padding.top = 7;
    grid->startAxis = c.axis;
    std::vector<std::shared_ptr<RectTransform>> cells;
    auto addCell = [&] {
      auto cell = scene.CreateObject("cell", gridObject)->AddComponent<RectTransform>();
      cell->anchoredPosition = kUnset;
      cell->sizeDelta = kUnset;
      return cell;
    };
    cells.push_back(addCell());
    cells.push_back(addCell());
    auto hidden = addCell();
    // The inactive cell sits between the second and third active ones, so giving it a slot by
    // mistake would shift the last expected position.
    hidden->gameObject()->SetActive(false);
    UILayoutExtension::RefreshLayout(grid);
    // A cell added later is picked up by the next refresh's input step.
    cells.push_back(addCell());
    UILayoutExtension::RefreshLayout(grid);

    EXPECT_EQ(grid->rectChildren().size(), 3u);
    EXPECT_EQ(hidden->anchoredPosition, kUnset);
    for (size_t i = 0; i < cells.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& cell = *cells[i];
      if (c.xs.empty()) {
        // An empty list means the refresh leaves this axis alone, and that covers the size as well
        // as the position.
        EXPECT_EQ(cell.anchoredPosition.x, kUnset.x);
        EXPECT_EQ(cell.sizeDelta.x, kUnset.x);
      } else {
        EXPECT_EQ(cell.anchoredPosition.x, c.xs[i]);
        EXPECT_EQ(cell.sizeDelta.x, 100);
        EXPECT_EQ(cell.rect().width, 100);
      }
      if (c.ys.empty()) {
        EXPECT_EQ(cell.anchoredPosition.y, kUnset.y);
        EXPECT_EQ(cell.sizeDelta.y, kUnset.y);
      } else {
        EXPECT_EQ(cell.anchoredPosition.y, c.ys[i]);
        EXPECT_EQ(cell.sizeDelta.y, 100);
        EXPECT_EQ(cell.rect().height, 100);
      }
    }
  }
}

TEST(UILayoutExtension, RefreshWithoutAGridIsAMissingReference) {
  EXPECT_THROW(UILayoutExtension::RefreshLayout(nullptr), MissingReferenceError);
}

// Keeps the event names in call order, so the test can compare the whole list and would also
// notice an extra event.
struct RecordingTool : IFMODTool {
  void FireEvent(const std::string& EventName) override { events.push_back(EventName); }
  std::vector<std::string> events;
};

TEST(QZFMODTool, OneInstanceHoldsTheInstalledTool) {
  using ThirdParty::FMOD::QZFMODTool;
  const auto& first = QZFMODTool::Instance();
  // Fatal, because the lines below dereference the pointer.
  ASSERT_TRUE(first);
  EXPECT_EQ(QZFMODTool::Instance(), first);
  EXPECT_EQ(first->iFMODTool, nullptr);
  auto tool = std::make_shared<RecordingTool>();
  QZFMODTool::Instance()->iFMODTool = tool;
  QZFMODTool::Instance()->iFMODTool->FireEvent("event:/UI/Click");
  EXPECT_EQ(QZFMODTool::Instance()->iFMODTool, tool);
  EXPECT_EQ(tool->events, (std::vector<std::string>{"event:/UI/Click"}));
}

}  // namespace
