#include <gtest/gtest.h>

#include <filesystem>

#include "LoadingScreenFixture.h"
#include "engine/Errors.h"
#include "engine/Platform.h"
#include "engine/Time.h"
#include "launcher/ChangeLogo.h"
#include "support/TestSupport.h"

using namespace testing_support;
using engine::SystemLanguage;
using ThirdParty::DownloadSystem::SliderData;

namespace {

const std::string kSamplePackage = std::string(GAMESTART_SOURCE_DIR) + "/samples/package";

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::SetStreamingAssetsPath(tmp.str());
    engine::Application::SetSystemLanguage(SystemLanguage::ChineseSimplified);
  }
  void Table(const std::string& json, const std::string& name = GameStartUIPanel::kSimplifiedResource) {
    WriteFile(tmp / "Resources" / (name + ".json"), json);
  }
  TempDir tmp;
};

}  // namespace

TEST_F(PanelTest, LanguageChoosesTable) {
  engine::Application::SetStreamingAssetsPath(kSamplePackage);
  struct Case {
    SystemLanguage language;
    const char* text7;
  };
  for (auto c : {Case{SystemLanguage::Chinese, "正在复制资源包…"}, Case{SystemLanguage::ChineseSimplified, "正在复制资源包…"},
                 Case{SystemLanguage::ChineseTraditional, "正在複製資源包…"}, Case{SystemLanguage::English, "正在複製資源包…"},
                 Case{SystemLanguage::Unknown, "正在複製資源包…"}}) {
    engine::Application::SetSystemLanguage(c.language);
    engine::Scene scene;
    auto s = LoadingScreen::Build(scene);
    EXPECT_TRUE(scene.errors().empty());
    EXPECT_EQ(GameStartUIPanel::Instance(), s.panel);
    EXPECT_EQ(s.panel->GetLoadingText(7), c.text7) << static_cast<int>(c.language);
  }
}

TEST_F(PanelTest, SampleTablesHoldEveryIdInBothScripts) {
  engine::Application::SetStreamingAssetsPath(kSamplePackage);
  for (auto language : {SystemLanguage::ChineseSimplified, SystemLanguage::ChineseTraditional}) {
    engine::Application::SetSystemLanguage(language);
    engine::Scene scene;
    auto s = LoadingScreen::Build(scene);
    ASSERT_TRUE(scene.errors().empty());
    for (int id : {7, 8, 9, 100, 101, 102, 103, 104, 105, 106, 107, 108, 110, 111, 112, 113, 114})
      EXPECT_FALSE(s.panel->GetLoadingText(id).empty()) << id;
    EXPECT_NE(s.panel->GetLoadingText(104).find("{0}/{1}"), std::string::npos);
    EXPECT_NE(s.panel->GetLoadingText(106).find("{0}"), std::string::npos);
  }
}

TEST_F(PanelTest, TableOrderAndGapsDoNotMatter) {
  Table(R"({"configList":[{"ID":9,"txt":"nine"},{"ID":7,"txt":"seven"},{"ID":8,"txt":"eight"},{"ID":1000,"txt":"k"}]})");
  engine::Scene scene;
  auto s = LoadingScreen::Build(scene);
  EXPECT_EQ(s.panel->GetLoadingText(7), "seven");
  EXPECT_EQ(s.panel->GetLoadingText(9), "nine");
  EXPECT_EQ(s.panel->GetLoadingText(1000), "k");
  EXPECT_THROW(s.panel->GetLoadingText(10), engine::KeyNotFoundError);
  EXPECT_EQ(s.panel->StartGameLanguageChineseConfigHolder->configList->at(0).GetID(), 9);
}

TEST_F(PanelTest, BadTablesEndCreationWithClearErrors) {
  struct Case {
    const char* name;
    std::optional<std::string> json;  // none: no resource file
    const char* error;                // part of the recorded error
    bool holderKept;
  };
  for (const auto& c : {
           Case{"missing", std::nullopt, "\"StartGameLanguageChineseConfig\" is missing", false},
           Case{"not json", "{\"configList\": [", "is not JSON", false},
           Case{"number too big", R"({"configList":[{"ID":7,"txt":"a","n":1e999}]})", "is not JSON", false},
           Case{"not an object", "[1, 2]", "is not a JSON object", false},
           Case{"no list", "{\"other\": []}", "has no \"configList\"", true},
           Case{"ID as text", R"({"configList":[{"ID":"7","txt":"a"}]})", "record 0: \"ID\" must be an integer", false},
           Case{"no txt", R"({"configList":[{"ID":7}]})", "record 0: \"txt\" must be a string", false},
           Case{"ID too big", R"({"configList":[{"ID":4294967303,"txt":"a"}]})", "out of range", false},
       }) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tmp / "Resources");
    if (c.json) Table(*c.json);
    engine::Scene scene;
    LogCapture log;
    auto s = LoadingScreen::Build(scene);
    ASSERT_EQ(scene.errors().size(), 1u);
    EXPECT_NE(scene.errors()[0].find(c.error), std::string::npos) << scene.errors()[0];
    EXPECT_EQ(log.CountType(engine::LogType::Error) + log.CountType(engine::LogType::Exception), 1);
    EXPECT_EQ(GameStartUIPanel::Instance(), s.panel);  // registered before the table is read
    EXPECT_EQ(s.panel->StartGameLanguageChineseConfigHolder != nullptr, c.holderKept);
    if (c.holderKept)
      EXPECT_THROW(s.panel->GetLoadingText(7), engine::KeyNotFoundError);
    else
      EXPECT_THROW(s.panel->GetLoadingText(7), engine::MissingReferenceError);
    // The rest of the screen still works.
    s.panel->SetMassge("still here");
    EXPECT_EQ(s.message->text, "still here");
  }
}

TEST_F(PanelTest, DuplicateIdKeepsRecordsBeforeIt) {
  Table(R"({"configList":[{"ID":7,"txt":"a"},{"ID":8,"txt":"first"},{"ID":9,"txt":"c"},
                          {"ID":8,"txt":"second"},{"ID":10,"txt":"after"}]})");
  engine::Scene scene;
  auto s = LoadingScreen::Build(scene);
  ASSERT_EQ(scene.errors().size(), 1u);
  EXPECT_NE(scene.errors()[0].find("ID 8 appears twice"), std::string::npos) << scene.errors()[0];
  EXPECT_EQ(s.panel->GetLoadingText(7), "a");
  EXPECT_EQ(s.panel->GetLoadingText(8), "first");
  EXPECT_EQ(s.panel->GetLoadingText(9), "c");
  EXPECT_THROW(s.panel->GetLoadingText(10), engine::KeyNotFoundError);
}

TEST_F(PanelTest, EmptyListIsNoErrorButEveryLookupFails) {
  Table(R"({"configList":[]})");
  engine::Scene scene;
  auto s = LoadingScreen::Build(scene);
  EXPECT_TRUE(scene.errors().empty());
  EXPECT_THROW(s.panel->GetLoadingText(7), engine::KeyNotFoundError);
}

TEST_F(PanelTest, SliderFollowsSourceUntilCleared) {
  Table(R"({"configList":[]})");
  engine::Scene scene;
  auto s = LoadingScreen::Build(scene);
  scene.RunStarts();
  float progress = 10;
  int calls = 0;
  auto source = std::make_shared<SliderData>();
  source->maxValue = 120;
  source->CcurrValue = [&] {
    ++calls;
    return progress;
  };
  s.panel->SetSlider(source);
  EXPECT_EQ(s.slider->maxValue(), 120);
  EXPECT_EQ(calls, 0);  // not before the next frame
  source->maxValue = 500;  // a later change does not reach the bar
  scene.Step(0.016f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s.slider->value(), 10);
  EXPECT_EQ(s.slider->maxValue(), 120);

  s.panel->SetSlider(0.5f);  // shown until the next frame overwrites it
  EXPECT_EQ(s.slider->value(), 0.5f);
  progress = 30;
  s.panel->ShowSlider(false);  // hidden bars keep following
  scene.Step(0.016f);
  EXPECT_FALSE(s.slider->gameObject()->activeSelf());
  EXPECT_EQ(s.slider->value(), 30);
  EXPECT_EQ(calls, 2);

  s.panel->ClearSlider();
  progress = 90;
  scene.Step(0.016f);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(s.slider->value(), 30);
  EXPECT_EQ(s.slider->maxValue(), 120);
  EXPECT_FALSE(s.slider->gameObject()->activeSelf());
  s.panel->ShowSlider(true);
  EXPECT_TRUE(s.slider->gameObject()->activeSelf());

  s.panel->SetSliderMaxValue(50);
  EXPECT_EQ(s.slider->maxValue(), 50);
  EXPECT_THROW(s.panel->SetSlider(std::shared_ptr<SliderData>()), std::invalid_argument);
  EXPECT_THROW(s.panel->SetSlider(std::make_shared<SliderData>()), std::invalid_argument);
}

TEST_F(PanelTest, MessagesAndPopupWindow) {
  engine::Application::SetStreamingAssetsPath(kSamplePackage);
  engine::Scene scene;
  auto s = LoadingScreen::Build(scene);
  EXPECT_EQ(s.panel->MyGameObject(), nullptr);
  s.panel->ShowMassge("a");
  EXPECT_EQ(s.message->text, "a");
  s.panel->SetMassge("a");
  EXPECT_EQ(s.message->text, "a");

  std::vector<std::string> answers;
  auto answer = [&](std::string what) { return [&answers, what] { answers.push_back(what); }; };
  s.panel->ShowPopWindow(LoadingPopupWindow::kStorageError, "first", answer("cancel1"), answer("ok1"));
  s.panel->ShowPopWindow(LoadingPopupWindow::kNetworkError, "second", answer("cancel2"), answer("ok2"));
  EXPECT_TRUE(s.window->gameObject()->activeSelf());
  EXPECT_EQ(s.tip->text, "网络错误");
  EXPECT_EQ(s.popupMessage->text, "second");
  EXPECT_EQ(s.okCaption->text, "确定");
  EXPECT_EQ(s.cancelCaption->text, "取消");
  s.ok->Click();
  EXPECT_FALSE(s.window->gameObject()->activeSelf());
  EXPECT_EQ(answers, std::vector<std::string>{"ok2"});

  // A retry that fails again may show the window from inside its answer.
  s.panel->ShowPopWindow(LoadingPopupWindow::kStorageError, "full", answer("cancel3"), [&] {
    answers.push_back("retry");
    s.panel->ShowPopWindow(LoadingPopupWindow::kNetworkError, "again", answer("cancel4"), answer("ok4"));
  });
  EXPECT_EQ(s.tip->text, "存储空间不足");
  s.ok->Click();
  EXPECT_TRUE(s.window->gameObject()->activeSelf());
  EXPECT_EQ(s.popupMessage->text, "again");
  s.cancel->Click();
  EXPECT_FALSE(s.window->gameObject()->activeSelf());
  EXPECT_EQ(answers, (std::vector<std::string>{"ok2", "retry", "cancel4"}));

  s.panel->ShowPopWindow(42, "no title", nullptr, nullptr);  // unknown state, no answers: just hides
  EXPECT_EQ(s.tip->text, "");
  s.cancel->Click();
  EXPECT_FALSE(s.window->gameObject()->activeSelf());
  s.panel->ShowPopWindow(0, "x", nullptr, nullptr);
  s.panel->HidePopWindow();
  EXPECT_FALSE(s.window->gameObject()->activeSelf());
}

// The window's own texts may be missing (a table with only the IDs every
// table holds, or none that could be read): its buttons still answer, and the
// missing texts show as "#<id>", each logged once.
TEST_F(PanelTest, PopupWithoutItsTextsStillAnswers) {
  struct Case {
    const char* name;
    std::optional<std::string> json;  // none: no resource file
  };
  for (const auto& c : {Case{"only 7, 8, 9", R"({"configList":[{"ID":7,"txt":"a"},{"ID":8,"txt":"b"},{"ID":9,"txt":"c"}]})"},
                        Case{"unreadable", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tmp / "Resources");
    if (c.json) Table(*c.json);
    engine::Scene scene;
    auto s = LoadingScreen::Build(scene);
    LogCapture log;
    std::vector<std::string> answers;
    for (int round = 0; round < 2; ++round) {
      ASSERT_NO_THROW(s.panel->ShowPopWindow(LoadingPopupWindow::kNetworkError, "no network",
                                             [&] { answers.push_back("cancel"); }, [&] { answers.push_back("ok"); }));
      EXPECT_TRUE(s.window->gameObject()->activeSelf());
      EXPECT_EQ(s.tip->text, "#110");
      EXPECT_EQ(s.popupMessage->text, "no network");
      EXPECT_EQ(s.okCaption->text, "#112");
      EXPECT_EQ(s.cancelCaption->text, "#113");
      (round == 0 ? s.ok : s.cancel)->Click();
      EXPECT_FALSE(s.window->gameObject()->activeSelf());
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"ok", "cancel"}));
    ASSERT_NO_THROW(s.panel->ShowPopWindow(LoadingPopupWindow::kStorageError, "full", nullptr, nullptr));
    EXPECT_EQ(s.tip->text, "#111");
    // Once per missing text, not once per showing.
    EXPECT_EQ(log.CountType(engine::LogType::Error), 4);
    EXPECT_EQ(log.Count("no text 112"), 1);
  }
}

TEST_F(PanelTest, UnassignedWidgetsFailClearly) {
  Table(R"({"configList":[]})");
  engine::Scene scene;
  auto panel = scene.CreateObject("bare")->AddComponent<GameStartUIPanel>();
  EXPECT_THROW(panel->SetMassge("x"), engine::MissingReferenceError);
  EXPECT_THROW(panel->ShowSlider(true), engine::MissingReferenceError);
  EXPECT_THROW(panel->ShowPopWindow(0, "x", nullptr, nullptr), engine::MissingReferenceError);
  EXPECT_THROW(panel->HidePopWindow(), engine::MissingReferenceError);
  auto source = std::make_shared<SliderData>();
  source->CcurrValue = [] { return 1.0f; };
  EXPECT_THROW(panel->SetSlider(source), engine::MissingReferenceError);

  // A window without its title label fails, but its buttons are wired first.
  auto s = LoadingScreen::Build(scene);
  s.window->Text_Tip = nullptr;
  bool ok = false;
  EXPECT_THROW(s.panel->ShowPopWindow(0, "x", nullptr, [&] { ok = true; }), engine::MissingReferenceError);
  s.ok->Click();
  EXPECT_TRUE(ok);
}

TEST_F(PanelTest, LogoFollowsLanguage) {
  Table(R"({"configList":[]})");
  auto jianti = std::make_shared<engine::ui::Sprite>(engine::ui::Sprite{"logo_cn"});
  auto fanti = std::make_shared<engine::ui::Sprite>(engine::ui::Sprite{"logo_hk"});
  for (auto [language, expected] : {std::pair{SystemLanguage::Chinese, jianti},
                                    std::pair{SystemLanguage::ChineseSimplified, jianti},
                                    std::pair{SystemLanguage::ChineseTraditional, fanti},
                                    std::pair{SystemLanguage::English, fanti}}) {
    engine::Application::SetSystemLanguage(language);
    engine::Scene scene;
    auto o = scene.CreateObject("Logo");
    auto logo = o->AddComponent<ChangeLogo>();
    logo->_image = o->AddComponent<engine::ui::Image>();
    logo->jianti = jianti;
    logo->fanti = fanti;
    scene.RunStarts();
    EXPECT_EQ(logo->_image->sprite, expected);
  }
}
