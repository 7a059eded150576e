#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Platform.h"
#include "engine/Scene.h"
#include "engine/ui/Widgets.h"

using namespace engine;

TEST(Platform, ParseSystemLanguage) {
  struct Case {
    const char* text;
    bool ok;
    SystemLanguage lang;
  };
  const Case cases[] = {
      {"ChineseSimplified", true, SystemLanguage::ChineseSimplified},
      {"chinesetraditional", true, SystemLanguage::ChineseTraditional},
      {"CHINESE", true, SystemLanguage::Chinese},
      {"6", true, SystemLanguage::Chinese},
      {"40", true, SystemLanguage::ChineseSimplified},
      {"41", true, SystemLanguage::ChineseTraditional},
      {"10", true, SystemLanguage::English},
      {"0", true, SystemLanguage::Afrikaans},
      {"42", true, SystemLanguage::Unknown},
      {"43", false, {}},
      {"-1", false, {}},
      {"6x", false, {}},
      {"", false, {}},
      {"Klingon", false, {}},
      {"English ", false, {}},
  };
  for (const auto& c : cases) {
    SystemLanguage out = SystemLanguage::Unknown;
    EXPECT_EQ(ParseSystemLanguage(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.lang) << c.text;
    }
  }
}

TEST(Platform, QuitAndResolution) {
  EXPECT_FALSE(Application::isQuitting());
  Application::Quit(3);
  EXPECT_TRUE(Application::isQuitting());
  EXPECT_EQ(Application::exitCode(), 3);
  Application::ResetQuit();
  EXPECT_FALSE(Application::isQuitting());
  EXPECT_EQ(Application::exitCode(), 0);

  Screen::SetResolution(756, 1680, false);
  EXPECT_EQ(Screen::width(), 756);
  EXPECT_EQ(Screen::height(), 1680);
  EXPECT_FALSE(Screen::fullScreen());
}

TEST(Widgets, SliderKeepsItsValueInRange) {
  ui::Slider s;
  s.setMaxValue(10);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::pair<float, float> cases[] = {{5, 5}, {-1, 0}, {11, 10}, {10, 10}, {nan, 0}, {inf, 10}, {-inf, 0}};
  for (auto [in, want] : cases) {
    s.setValue(in);
    EXPECT_EQ(s.value(), want) << in;
  }
  s.setValue(8);
  s.setMaxValue(4);  // a lower maximum pulls the value down
  EXPECT_EQ(s.value(), 4);
  s.setMaxValue(-2);  // a maximum below the minimum leaves only the minimum
  s.setValue(3);
  EXPECT_EQ(s.value(), 0);
}

TEST(Widgets, ButtonClick) {
  Scene scene;
  auto o = scene.CreateObject("button");
  auto b = o->AddComponent<ui::Button>();
  std::vector<int> calls;
  b->AddListener([&] { calls.push_back(1); });
  b->AddListener([&] {
    calls.push_back(2);
    b->RemoveAllListeners();  // a listener may rebuild the list during the click
    b->AddListener([&] { calls.push_back(3); });
  });
  b->Click();
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  b->Click();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
  o->SetActive(false);
  b->Click();  // a hidden button takes no clicks
  EXPECT_EQ(calls.size(), 3u);
}
