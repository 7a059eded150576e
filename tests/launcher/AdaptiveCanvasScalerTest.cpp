/*
 * Checks how a canvas adapts to screens wider than its design ratio. A fixture sets the screen
 * size, builds a canvas with two side bars and lets the adaptive scaler run its creation step; the
 * tests then read the scaler's weight and the bars. On wide screens the height decides the scale
 * and the bars fill the margins, otherwise the width decides and the bars are hidden. Further
 * tests change the screen between frames, leave out parts of the set-up, load the same layout from
 * scene text, and check the scale formula by itself. The screen size is shared by the whole
 * process, so each test sets its own.
 */
#include <gtest/gtest.h>

#include "engine/Platform.h"
#include "engine/Scene.h"
#include "engine/SceneFile.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"
#include "launcher/AdaptiveCanvasScaler.h"

using namespace engine;
using namespace engine::ui;
using Utility::UIAdapter::AdaptiveCanvasScaler;

namespace {

// No case computes a width or height of -7, so a bar that still has this size was not resized.
constexpr Vector2 kUntouched{-7, -7};

// A canvas with a scaler of the given reference resolution and two side bars,
// then the adaptive scaler added with its bars set before its creation step.
struct CanvasFixture {
  explicit CanvasFixture(int screenW, int screenH, Vector2 reference = {750, 1334}, bool withScaler = true,
                         bool assignRightBar = true) {
    // Comes first because the creation step at the end of the constructor already reads the screen
    // size.
    Screen::SetSize(screenW, screenH);
    canvasObject = scene.CreateObject("Canvas");
    canvas = canvasObject->AddComponent<Canvas>();
    if (withScaler) canvasObject->AddComponent<CanvasScaler>()->referenceResolution = reference;
    left = Bar("left");
    right = Bar("right");
    // Without this bracket the component's creation step would run inside AddComponent, before the
    // bars below are assigned.
    scene.BeginLoad();
    adaptive = canvasObject->AddComponent<AdaptiveCanvasScaler>();
    adaptive->leftBar = left;
    if (assignRightBar) adaptive->rightBar = right;
    scene.EndLoad();
    // Looked up after the load ends, since the adaptive scaler may have added this component
    // itself when the fixture did not.
    scaler = canvasObject->GetComponent<CanvasScaler>();
  }
  std::shared_ptr<RectTransform> Bar(const std::string& name) {
    auto bar = scene.CreateObject(name, canvasObject)->AddComponent<RectTransform>();
    bar->sizeDelta = kUntouched;
    return bar;
  }
  // Not the negation of BarsHidden: if just one bar is active both return false, so a
  // half-finished switch fails either check.
  bool BarsShown() const { return left->gameObject()->activeSelf() && right->gameObject()->activeSelf(); }
  bool BarsHidden() const { return !left->gameObject()->activeSelf() && !right->gameObject()->activeSelf(); }

  Scene scene;
  std::shared_ptr<SceneObject> canvasObject;
  std::shared_ptr<Canvas> canvas;
  std::shared_ptr<CanvasScaler> scaler;
  std::shared_ptr<RectTransform> left, right;
  std::shared_ptr<AdaptiveCanvasScaler> adaptive;
};

TEST(AdaptiveCanvasScaler, WeightAndBarsFollowTheAspectRatio) {
  struct Case {
    int w, h;
    Vector2 reference;
    bool wide;
    float barWidth;  // wide only
  };
  // With the height deciding, the canvas is w * referenceHeight / h units wide and each bar gets
  // half of what exceeds 750. For 1080 x 1920 that is 1080 * 1334 / 1920 = 750.375, so 0.1875 per
  // bar. For the square screen with a 400 x 600 reference it is 600, so (600 - 750) / 2 = -75.
  const Case cases[] = {
      {750, 1334, {750, 1334}, false, 0},       // exactly the design ratio
      {1125, 2001, {750, 1334}, false, 0},      // the same ratio, scaled
      {1080, 2400, {750, 1334}, false, 0},      // 0.45
      {1080, 1920, {750, 1334}, true, 0.1875f}, // 0.5625, just above 0.5622189
      {1440, 2560, {750, 1334}, true, 0.1875f},
      {1536, 2048, {750, 1334}, true, 125.25f},
      {2048, 1536, {750, 1334}, true, (2048.0f * 1334 / 1536 - 750) / 2},  // landscape
      {1000, 1000, {400, 600}, true, -75},      // canvas narrower than 750: not clamped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    CanvasFixture f(c.w, c.h, c.reference);
    EXPECT_EQ(f.scaler->uiScaleMode, CanvasScaler::ScaleMode::ScaleWithScreenSize);
    EXPECT_EQ(f.scaler->screenMatchMode, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight);
    // Weight 1 scales by height and weight 0 by width. A ratio equal to the design ratio counts as
    // not wide, as the first two cases show.
    EXPECT_EQ(f.scaler->matchWidthOrHeight, c.wide ? 1 : 0);
    EXPECT_EQ(f.scene.errors().size(), 0u);
    if (c.wide) {
      EXPECT_TRUE(f.BarsShown());
      for (auto& bar : {f.left, f.right}) {
        EXPECT_FLOAT_EQ(bar->sizeDelta.x, c.barWidth);
        EXPECT_EQ(bar->sizeDelta.y, 1624);
      }
    } else {
      EXPECT_TRUE(f.BarsHidden());
      // The hidden bars keep their old size; the narrow path switches them off without resizing
      // them.
      EXPECT_EQ(f.left->sizeDelta, kUntouched);
      EXPECT_EQ(f.right->sizeDelta, kUntouched);
      // Weight 0: the canvas is as wide as the reference.
      EXPECT_FLOAT_EQ(f.canvasObject->GetComponent<RectTransform>()->rect().width, c.reference.x);
    }
  }
}

TEST(AdaptiveCanvasScaler, ExactBarWidthForTheTabletCase) {
  CanvasFixture f(1536, 2048);
  // Compared exactly: 1536 * 1334 / 2048 = 1000.5 and (1000.5 - 750) / 2 = 125.25 both have exact
  // binary forms, so a rounding step added to the calculation would show here.
  EXPECT_EQ(f.canvasObject->GetComponent<RectTransform>()->rect().width, 1000.5f);
  EXPECT_EQ(f.left->sizeDelta, (Vector2{125.25f, 1624}));
  EXPECT_EQ(f.right->sizeDelta, (Vector2{125.25f, 1624}));
}

TEST(AdaptiveCanvasScaler, AddsACanvasScalerWhenMissing) {
  // The empty reference size is not used, because the fixture applies it only when it adds a
  // scaler itself.
  CanvasFixture f(1080, 1920, {}, /*withScaler=*/false);
  ASSERT_TRUE(f.scaler);
  EXPECT_EQ(f.scaler->uiScaleMode, CanvasScaler::ScaleMode::ScaleWithScreenSize);
  EXPECT_EQ(f.scaler->matchWidthOrHeight, 1);
  int scalers = 0;
  // Counts by type over all components, so a second scaler beside the first would be noticed.
  for (auto& c : f.canvasObject->components()) scalers += std::dynamic_pointer_cast<CanvasScaler>(c) != nullptr;
  EXPECT_EQ(scalers, 1);
}

TEST(AdaptiveCanvasScaler, ReactsOnlyToAChangedScreenSize) {
  CanvasFixture f(1080, 2400);
  f.scene.Step(0.016f);
  ASSERT_TRUE(f.BarsHidden());
  // A frame without a change must not run the update, which would hide the bar again.
  f.left->gameObject()->SetActive(true);
  f.scene.Step(0.016f);
  EXPECT_TRUE(f.left->gameObject()->activeSelf());
  f.left->gameObject()->SetActive(false);

  struct Change {
    int w, h;
    bool wide;
  };
  // Ratios 0.6, 0.48 and 0.667 against 0.5622, so each change crosses the limit and the bars have
  // to switch both ways.
  for (const Change& c : {Change{1440, 2400, true}, Change{1440, 3000, false}, Change{2000, 3000, true}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Screen::SetSize(c.w, c.h);
    f.scene.Step(0.016f);
    EXPECT_EQ(f.BarsShown(), c.wide);
    EXPECT_EQ(f.BarsHidden(), !c.wide);
    EXPECT_EQ(f.scaler->matchWidthOrHeight, c.wide ? 1 : 0);
  }
}

TEST(AdaptiveCanvasScaler, DesignRatioIsFixedAtCreation) {
  CanvasFixture f(1080, 2400);
  // Set after the creation step. If the ratio were worked out again, 1080 / 1920 would equal the
  // new design ratio and the bars would stay hidden.
  f.adaptive->designWidthAndHeight = {1080, 1920};
  Screen::SetSize(1080, 1920);  // wider than 750 x 1334, not wider than 1080 x 1920
  f.scene.Step(0.016f);
  EXPECT_TRUE(f.BarsShown());
  // The bars stay the margins beside a 750-unit design area, whatever the design size says.
  EXPECT_FLOAT_EQ(f.left->sizeDelta.x, (1080.0f * 1334 / 1920 - 750) / 2);
}

TEST(AdaptiveCanvasScaler, UnassignedBarStopsTheStepThere) {
  // The failure becomes one recorded scene error instead of an exception in the test. The left bar
  // is handled before the right, so it already has its full size.
  CanvasFixture f(1536, 2048, {750, 1334}, true, /*assignRightBar=*/false);
  ASSERT_EQ(f.scene.errors().size(), 1u);
  EXPECT_NE(f.scene.errors()[0].find("rightBar"), std::string::npos);
  EXPECT_EQ(f.left->sizeDelta, (Vector2{125.25f, 1624}));  // done before the failing step
  EXPECT_EQ(f.right->sizeDelta, kUntouched);
}

TEST(AdaptiveCanvasScaler, PlacedByASceneFile) {
  Screen::SetSize(1536, 2048);
  Scene scene;
  // The canvas names its bars before their objects appear in the text, so references must be
  // resolved once all objects exist. Both bars start inactive and are found active afterwards,
  // which shows that the creation step ran with the references filled in.
  SceneFile::LoadText(scene, R"({"objects": [
    {"name": "Canvas", "components": [
      {"type": "Canvas"},
      {"type": "CanvasScaler", "fields": {"referenceResolution": [750, 1334]}},
      {"type": "AdaptiveCanvasScaler", "fields": {"leftBar": "Left", "rightBar": "Right"}}]},
    {"name": "Left", "parent": "Canvas", "active": false, "components": [{"type": "RectTransform"}]},
    {"name": "Right", "parent": "Canvas", "active": false, "components": [{"type": "RectTransform", "fields": {"pivot": [1, 0.5]}}]}
  ]})");
  EXPECT_TRUE(scene.errors().empty());
  for (const char* name : {"Left", "Right"}) {
    auto bar = scene.Find(name);
    EXPECT_TRUE(bar->activeSelf()) << name;
    EXPECT_EQ(bar->GetComponent<RectTransform>()->sizeDelta, (Vector2{125.25f, 1624})) << name;
  }
  // The resize must leave a pivot given in the scene text as it was.
  EXPECT_EQ(scene.Find("Right")->GetComponent<RectTransform>()->pivot, (Vector2{1, 0.5f}));
}

TEST(CanvasScaler, LogarithmicBlendOfWidthAndHeight) {
  Scene scene;
  auto scaler = scene.CreateObject("c")->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {100, 100};
  Screen::SetSize(400, 100);
  // Width alone gives 400 / 100 = 4 and height alone gives 1. The blend is made on logarithms, so
  // weight 0.5 gives the square root of 4 * 1, which is 2; a plain average would give 2.5.
  for (auto [weight, expected] : {std::pair{0.0f, 4.0}, {1.0f, 1.0}, {0.5f, 2.0}}) {
    scaler->matchWidthOrHeight = weight;
    EXPECT_DOUBLE_EQ(scaler->ComputeScaleFactor(), expected) << weight;
  }
  Screen::SetSize(0, 0);
  EXPECT_EQ(scaler->ComputeScaleFactor(), 1.0);  // no screen: no division by zero
}

}  // namespace
