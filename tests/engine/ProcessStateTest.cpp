#include <gtest/gtest.h>

#include "engine/GUI.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/PlayerPrefs.h"
#include "engine/ProcessState.h"
#include "engine/Time.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

struct PlatformSnapshot {
  int width, height;
  float dpi;
  bool fullScreen;
  std::string version, streaming, persistent;
  int targetFrameRate, vSync;
  SystemLanguage language;
  bool quitting;
  int exitCode;

  static PlatformSnapshot Take() {
    return {Screen::width(),
            Screen::height(),
            Screen::dpi(),
            Screen::fullScreen(),
            Application::version(),
            Application::streamingAssetsPath(),
            Application::persistentDataPath(),
            Application::targetFrameRate(),
            QualitySettings::vSyncCount(),
            Application::systemLanguage(),
            Application::isQuitting(),
            Application::exitCode()};
  }
  bool operator==(const PlatformSnapshot&) const = default;
};

}  // namespace

// Every setting changed to something else, then one reset: all back as the program started.
TEST(ProcessState, ResetUndoesEveryEngineSetting) {
  const auto start = PlatformSnapshot::Take();
  TempDir dir;
  Screen::SetResolution(start.width + 7, start.height + 7, !start.fullScreen);
  Screen::SetDpi(start.dpi + 100);
  Application::SetVersion(start.version + ".9");
  Application::SetStreamingAssetsPath((dir / "package").string());
  Application::SetPersistentDataPath(dir.str());
  Application::setTargetFrameRate(start.targetFrameRate + 13);
  QualitySettings::setVSyncCount(start.vSync + 2);
  Application::SetSystemLanguage(start.language == SystemLanguage::Thai ? SystemLanguage::Czech : SystemLanguage::Thai);
  Application::Quit(5);
  PlayerPrefs::Reload();
  PlayerPrefs::SetString("left", "behind");
  PlayerPrefs::Save();
  Time::BeginFrame(0.5f);
  GUI::BeginPass();
  GUI::Button({0, 0, 10, 10}, "drawn");
  GUI::EndPass();
  GUI::InjectClick(5, 5);  // waits for the next pass
  Log::SetStderr(true);
  ASSERT_TRUE(Log::SetFile(dir / "a.log"));
  ASSERT_FALSE(PlatformSnapshot::Take() == start);

  ResetProcessStateForTests();

  EXPECT_TRUE(PlatformSnapshot::Take() == start);
  EXPECT_EQ(Time::frameCount(), 0);
  EXPECT_EQ(Time::time(), 0);
  // The saved store stays on disk; only what is held in memory goes.
  EXPECT_FALSE(PlayerPrefs::HasKey("left"));
  EXPECT_TRUE(GUI::drawn().empty());
  GUI::BeginPass();
  EXPECT_FALSE(GUI::Button({0, 0, 10, 10}, "after"));  // the click went with the reset
  GUI::EndPass();

  testing::internal::CaptureStderr();
  Log::Info("after the reset");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadFile(dir / "a.log").find("after the reset"), std::string::npos);
}
