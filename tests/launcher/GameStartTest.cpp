/*
 * Runs the game's start component from its start step to the hand-over to the game module. The
 * fixture gives each test a fresh data folder, the built sample package and a fixed version and
 * language, then builds the component beside a loading screen. RunStarts covers the immediate
 * part: settings, shader warm-up, cache clearing and the analytics event. The rest works over
 * later frames with real threads, so those tests keep stepping the scene until the application
 * quits, then judge the exit code and the log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "LoadingScreenFixture.h"
#include "content_update/FileDownloadSystem.h"
#include "content_update/HotSyncContent.h"
#include "engine/Errors.h"
#include "engine/Platform.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneFile.h"
#include "engine/Time.h"
#include "launcher/GameStart.h"
#include "support/NginxServer.h"
#include "support/Polling.h"
#include "support/TestSupport.h"

using namespace testing_support;
using ThirdParty::HotSyncContent;
namespace fs = std::filesystem;

namespace {

const std::string kPackage = std::string(GAMESTART_BINARY_DIR) + "/package";

class GameStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::SetPersistentDataPath(tmp.str());
    engine::Application::SetStreamingAssetsPath(kPackage);
    engine::Application::SetVersion("1.0.0");
    engine::Application::SetSystemLanguage(engine::SystemLanguage::ChineseSimplified);
    // Comes after the data path is set, so values stored by an earlier test are dropped and the
    // test begins like a fresh install.
    engine::PlayerPrefs::Reload();
  }
  // A GameStart next to a loading screen, with a shader collection unless told otherwise.
  std::shared_ptr<GameStart> Build(engine::Scene& scene, bool withShaders = true) {
    std::shared_ptr<GameStart> gs;
    screen = LoadingScreen::Build(scene, [&](engine::SceneObject& root) {
      gs = root.AddComponent<GameStart>();
      // Set while the scene is being built, because the start step reads it when RunStarts is
      // called.
      if (withShaders) gs->ShaderVariantCollection = std::make_shared<engine::ShaderVariantCollection>("s");
    });
    return gs;
  }
  // Steps a second of frame time at a time until the start-up path quits, without a scene error.
  static void StepUntilQuit(engine::Scene& scene) {
    // Waits in real time while each step adds a second of frame time, since worker threads need
    // the former and the once-a-second checks need the latter. A scene error ends the wait at once
    // instead of letting it run out.
    WaitUntil([&] {
      scene.Step(1.0f);
      return engine::Application::isQuitting() || !scene.errors().empty();
    });
    // A fatal check in a helper returns from the helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(scene.errors().empty()) << scene.errors()[0];
  }
  std::string Analytics() const {
    // An absent file reads as empty text, so a test can state that no event was written by
    // comparing with "".
    return fs::exists(tmp / "analytics.jsonl") ? ReadFile(tmp / "analytics.jsonl") : std::string();
  }
  TempDir tmp;
  LoadingScreen screen;
};

}  // namespace

TEST(GameStartScale, DensityTable) {
  struct Case {
    float dpi;
    float scale;
    int w, h;
  };
  // Between 160 and 440 dpi the scale falls in a straight line from 1.0 to 0.7 and stays flat
  // outside: at 300 dpi it is 1 - 0.3 * 140 / 280 = 0.85. Density 0 gives full size. The scaled
  // size is cut, not rounded: at 400 dpi the height is 2400 * 0.742857 = 1782.86, expected as
  // 1782.
  for (auto c : {Case{0, 1.0f, 1080, 2400}, Case{160, 1.0f, 1080, 2400}, Case{240, 0.914285719f, 987, 2194},
                 Case{300, 0.850000024f, 918, 2040}, Case{400, 0.742857099f, 802, 1782},
                 Case{440, 0.699999988f, 756, 1680}, Case{640, 0.699999988f, 756, 1680}}) {
    EXPECT_EQ(GameStart::ScaleForDpi(c.dpi), c.scale) << c.dpi;
    engine::Scene scene;
    // Set again in each round, because the start step shrinks the screen and the next case would
    // otherwise scale an already reduced size.
    engine::Screen::SetSize(1080, 2400);
    engine::Screen::SetDpi(c.dpi);
    auto gs = scene.CreateObject("gs")->AddComponent<GameStart>();
    gs->ShaderVariantCollection = std::make_shared<engine::ShaderVariantCollection>();
    scene.RunStarts();
    EXPECT_EQ(engine::Screen::width(), c.w) << c.dpi;
    EXPECT_EQ(engine::Screen::height(), c.h) << c.dpi;
    EXPECT_TRUE(engine::Screen::fullScreen());
  }
}

TEST_F(GameStartTest, StartStepInOrder) {
  engine::Scene scene;
  auto gs = Build(scene);
  gs->isLoadDll = true;
  gs->isOpenHotFix = true;
  LogCapture log;
  scene.RunStarts();
  // The message argument reads the first error only when the check fails, so an empty list is not
  // indexed.
  ASSERT_TRUE(scene.errors().empty()) << scene.errors()[0];
  EXPECT_EQ(engine::QualitySettings::vSyncCount(), 0);
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);
  EXPECT_TRUE(gs->ShaderVariantCollection->isWarmedUp());
  EXPECT_TRUE(HotSyncContent::isOpenDllStreamingLoad);
  EXPECT_TRUE(HotSyncContent::isOpenHotFix);
  auto lines = log.texts();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "2");
  // The text is the current version, three spaces and the stored value, which is empty here.
  EXPECT_EQ(lines[1], "清除资源文件夹1.0.0   ");  // fresh install: nothing stored
  EXPECT_NE(Analytics().find("EnterGame"), std::string::npos);
}

TEST_F(GameStartTest, AssetMd5DecidesCacheClearing) {
  struct Case {
    const char* stored;  // null: never stored
    bool cleared;
  };
  // Clearing is skipped only when the stored text equals the version exactly: the longer "1.0.0-A"
  // does not match "1.0.0", and "V1.0.0" does not match "v1.0.0".
  for (auto c : {Case{nullptr, true}, Case{"1.0.0", false}, Case{"1.0.0-A", true}, Case{"V1.0.0", true}}) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    engine::Application::SetVersion(c.stored && std::strcmp(c.stored, "V1.0.0") == 0 ? "v1.0.0" : "1.0.0");
    // Planted anew in every round, since a clearing round deletes both folders.
    WriteFile(tmp / "Dll" / "Tevrin.Core.dll", "old");
    WriteFile(tmp / "Bundle" / "a" / "b.bundle", "old");
    if (c.stored) engine::PlayerPrefs::SetString("assetMD5", c.stored);
    else engine::PlayerPrefs::DeleteKey("assetMD5");
    engine::Scene scene;
    Build(scene);
    LogCapture log;
    scene.RunStarts();
    ASSERT_TRUE(scene.errors().empty());
    // This line is logged whether or not the folders are cleared, so it does not show that
    // anything was removed; the file checks below do.
    EXPECT_EQ(log.Count("清除资源文件夹" + engine::Application::version() + "   " + (c.stored ? c.stored : "")), 1);
    EXPECT_EQ(fs::exists(tmp / "Dll" / "Tevrin.Core.dll"), !c.cleared);
    EXPECT_EQ(fs::exists(tmp / "Bundle"), !c.cleared);
    if (c.cleared) {
      auto texts = log.texts();
      auto dll = std::find_if(texts.begin(), texts.end(), [](auto& t) { return t.find("/Dll") != std::string::npos; });
      auto bundle =
          std::find_if(texts.begin(), texts.end(), [](auto& t) { return t.find("/Bundle") != std::string::npos; });
      EXPECT_LT(dll, bundle);  // "Dll" before "Bundle"
    }
    EXPECT_NE(Analytics().find("EnterGame"), std::string::npos);
    // Deleted so that the next round has to write its own event instead of passing on this one.
    fs::remove(tmp / "analytics.jsonl");
  }
}

TEST_F(GameStartTest, MissingShaderCollectionStopsAtWarmUp) {
  engine::Scene scene;
  auto gs = Build(scene, false);
  // Both switches are on, so a start step that carried on past the failed warm-up would leave the
  // load flag set.
  gs->isLoadDll = gs->isOpenHotFix = true;
  LogCapture log;
  scene.RunStarts();
  ASSERT_EQ(scene.errors().size(), 1u);
  EXPECT_NE(scene.errors()[0].find("ShaderVariantCollection is not set"), std::string::npos);
  EXPECT_EQ(log.Count("清除资源文件夹"), 0);
  EXPECT_FALSE(HotSyncContent::isOpenDllStreamingLoad);
  EXPECT_EQ(Analytics(), "");
  // One more frame gives a coordinator, if one had been started by mistake, the chance to log
  // something.
  scene.Step(1);
  EXPECT_EQ(log.Count("assembly"), 0);  // no coordinator was started
}

TEST_F(GameStartTest, SamplePackageHandsOverToTheGame) {
  engine::Scene scene;
  engine::SceneFile::Load(scene, kPackage + "/scene.json");
  // The sample scene updates from the content set published into the build folder.
  ThirdParty::HotSyncContent::AssetURL = std::string("file://") + GAMESTART_BINARY_DIR + "/content";
  LogCapture log;
  scene.RunStarts();
  EXPECT_FALSE(engine::Application::isQuitting());  // the coordinator works after the start step
  // The first-run unpacking copies and unpacks on real threads and looks once a second of frame time.
  ASSERT_NO_FATAL_FAILURE(StepUntilQuit(scene));
  EXPECT_TRUE(engine::Application::isQuitting());
  EXPECT_EQ(engine::Application::exitCode(), 0);
  EXPECT_EQ(log.Count("assemblyTevrin.Mono, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null"), 1);
  EXPECT_EQ(log.Count("assembly——typeGameApplction"), 1);
  EXPECT_EQ(log.Count("GameApplction.StartGame LoadType=1 h5Url=\"\" panel=set"), 1);
  // The panel's text is set by the game module, so reading it here shows that the module received
  // the loading screen and wrote to it.
  EXPECT_EQ(GameStartUIPanel::Instance()->massgeText->text, "Tevrin.Mono build 2 running");
}

TEST_F(GameStartTest, EveryFramePumpsTheDownloadService) {
  using namespace ThirdParty::DownloadSystem;
  WriteFile(tmp / "source.bin", std::string(4096, 'x'));
  engine::Scene scene;
  Build(scene);
  scene.RunStarts();
  DownloadFileData request;
  request.remoteUrl = (tmp / "source.bin").string();
  request.localPath = (tmp / "copy.bin").string();
  // The request only starts the transfer; the handle reports the end after the service has been
  // pumped, which the loop below does through the scene alone.
  auto handle = FileDownloadSystem::Instance()->DownloadFile(request);
  // Nothing but GameStart's per-frame step pumps the service here.
  EXPECT_TRUE(WaitUntil([&] {
    scene.Step(0.001f);
    return handle->isFinish();
  }));
  EXPECT_EQ(ReadFile(tmp / "copy.bin"), std::string(4096, 'x'));
}

// With private copies off the packaged game module runs, whether or not an update ran.
TEST_F(GameStartTest, SampleSceneReachesTheGameWithPrivateCopiesOff) {
  ThirdParty::HotSyncContent::AssetURL = std::string("file://") + GAMESTART_BINARY_DIR + "/content";
  for (bool hotUpdate : {false, true}) {
    SCOPED_TRACE(hotUpdate ? "hot update on" : "hot update off");
    // The previous round ended with a quit. Left in place, that flag would stop StepUntilQuit
    // after its first step.
    engine::Application::ResetQuit();
    // Each round gets its own data folder, so the second one also unpacks from nothing instead of
    // finding what the first left behind.
    engine::Application::SetPersistentDataPath((tmp / (hotUpdate ? "on" : "off")).string());
    engine::PlayerPrefs::Reload();
    engine::Scene scene;
    engine::SceneFile::Load(scene, kPackage + "/scene.json");
    auto gs = GameStartUIPanel::Instance()->GetComponent<GameStart>();
    ASSERT_TRUE(gs);
    // Changed after the scene is loaded, which would overwrite the fields, and before RunStarts,
    // which reads them.
    gs->isLoadDll = false;
    gs->isOpenHotFix = hotUpdate;
    LogCapture log;
    scene.RunStarts();
    ASSERT_NO_FATAL_FAILURE(StepUntilQuit(scene));
    EXPECT_EQ(engine::Application::exitCode(), 0);
    // Expected in both rounds: with private copies off the module comes from the package folder
    // even after the update has downloaded its files.
    EXPECT_EQ(log.Count(" from " + kPackage + "/Dll/Tevrin.Mono.dll"), 1);
    EXPECT_EQ(log.Count("update: downloading "), hotUpdate ? 1 : 0);
    EXPECT_EQ(log.Count("GameApplction.StartGame LoadType=1"), 1);
  }
}

// Without a loading screen the start-up path still runs, its messages in the log; a failure
// that would ask the pop-up is answered Cancel, since nobody can be asked.
TEST_F(GameStartTest, WithoutALoadingScreenTheStartUpPathRuns) {
  // Points at a local port that was just found free, so the update's request is refused quickly
  // and without any outside network.
  ThirdParty::HotSyncContent::AssetURL = "http://127.0.0.1:" + std::to_string(FreeLocalPort());
  for (bool hotUpdate : {false, true}) {
    SCOPED_TRACE(hotUpdate ? "hot update on, no server" : "hot update off");
    engine::Application::ResetQuit();
    engine::Scene scene;
    auto gs = scene.CreateObject("GameStart")->AddComponent<GameStart>();
    gs->ShaderVariantCollection = std::make_shared<engine::ShaderVariantCollection>("s");
    gs->isLoadDll = true;
    gs->isOpenHotFix = hotUpdate;
    LogCapture log;
    scene.RunStarts();
    ASSERT_NO_FATAL_FAILURE(StepUntilQuit(scene));
    if (hotUpdate) {
      // The update fails, the question is answered Cancel, and the start-up path quits with code 4
      // before the game starts.
      EXPECT_EQ(engine::Application::exitCode(), 4);
      EXPECT_TRUE(log.Contains("answered Cancel"));
      EXPECT_FALSE(log.Contains("GameApplction.StartGame"));
    } else {
      EXPECT_EQ(engine::Application::exitCode(), 0);
      // No loading screen exists in this scene, so the game is handed none and has to start
      // without it.
      EXPECT_EQ(log.Count("GameApplction.StartGame LoadType=0 h5Url=\"\" panel=none"), 1);
      EXPECT_TRUE(log.Contains("unpacking: loading text 9 (no loading screen)"));
    }
  }
}
