#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "LoadingScreenFixture.h"
#include "content_update/FileDownloadSystem.h"
#include "engine/Errors.h"
#include "engine/Platform.h"
#include "engine/PlayerPrefs.h"
#include "engine/Time.h"
#include "launcher/GameStart.h"
#include "launcher/GameZip.h"
#include "support/Polling.h"
#include "support/TestSupport.h"
#include "support/ZipFixtures.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kPackage = std::string(GAMESTART_BINARY_DIR) + "/package";

// Hosts the routine and pumps the download service, without running the start-up path.
struct HostOnly : GameStart {
  void Start() override {}
};

class GameZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data.path());
    fs::copy(kPackage + "/Resources", pkg / "Resources", fs::copy_options::recursive);
    engine::Application::SetPersistentDataPath(data.str());
    engine::Application::SetStreamingAssetsPath(pkg.str());
    engine::Application::SetVersion("1.0.0");
    engine::Application::SetSystemLanguage(engine::SystemLanguage::ChineseSimplified);
    engine::PlayerPrefs::Reload();
    screen = LoadingScreen::Build(scene, [&](engine::SceneObject& root) { host = root.AddComponent<HostOnly>(); });
    scene.RunStarts();
  }
  void TearDown() override { ThirdParty::DownloadSystem::FileDownloadSystem::ResetInstanceForTesting(); }

  void Begin() {
    zip = std::make_shared<GameZip>();
    zip->Start(screen.panel, host, [this] { ++completions; });
  }
  // Steps one-second frames while the copy and the workers run on real threads.
  bool StepUntilDone() {
    return WaitUntil([&] {
      scene.Step(1.0f);
      return completions > 0 || !scene.errors().empty();
    });
  }
  std::optional<std::string> StoredVersion() {
    engine::PlayerPrefs::Reload();  // what the file holds, not the memory
    if (!engine::PlayerPrefs::HasKey("assetMD5")) return std::nullopt;
    return engine::PlayerPrefs::GetString("assetMD5");
  }
  std::string Text(int id) { return screen.panel->GetLoadingText(id); }

  TempDir data, pkg;
  engine::Scene scene;
  LoadingScreen screen;
  std::shared_ptr<HostOnly> host;
  std::shared_ptr<GameZip> zip;
  int completions = 0;
};

}  // namespace

TEST_F(GameZipTest, EqualVersionCompletesAtOnce) {
  engine::PlayerPrefs::SetString("assetMD5", "1.0.0");
  WriteZip(pkg / "assetBundle.zip", {{"a.txt", "a"}});
  LogCapture log;
  Begin();
  EXPECT_EQ(completions, 1);  // inside Start
  EXPECT_EQ(log.Count("assetMD5   Application.version1.0.0   1.0.0"), 1);
  EXPECT_EQ(log.Count("not start zip"), 1);
  EXPECT_TRUE(host->coroutines().empty());
  EXPECT_EQ(screen.message->text, "");
  EXPECT_FALSE(fs::exists(data / "assetBundle.zip"));
  EXPECT_FALSE(fs::exists(data / "Bundle"));

  auto silent = std::make_shared<GameZip>();  // no completion action: the same, without running one
  silent->Start(screen.panel, host, {});
  EXPECT_EQ(completions, 1);
}

// A fresh install copies and unpacks; the copy's first test and the routine's state come
// before any wait, later tests one second of frame time apart.
TEST_F(GameZipTest, FreshInstallCopiesAndUnpacks) {
  WriteZip(pkg / "assetBundle.zip", {{"ui/", ""}, {"ui/a.txt", "alpha"}, {"audio/b.bin", NoiseBytes(50000, 1)}});
  LogCapture log;
  Begin();
  EXPECT_EQ(log.Count("assetMD5   Application.version1.0.0   "), 1);
  EXPECT_EQ(log.Count("start zip"), 1);
  EXPECT_EQ(log.Count(data.str()), 1);
  ASSERT_EQ(host->coroutines().size(), 1u);
  const engine::CoroutineHandle handle = host->coroutines()[0];  // the scene drops it once ended
  auto& routine = handle->routine;
  EXPECT_EQ(screen.message->text, Text(7));
  ASSERT_NE(routine.Current(), nullptr);  // the copy was tested at once and is still running
  EXPECT_EQ(routine.Current()->seconds, 1.0f);
  EXPECT_THROW(routine.Reset(), engine::NotSupportedError);
  EXPECT_EQ(completions, 0);

  ASSERT_TRUE(StepUntilDone());
  ASSERT_TRUE(scene.errors().empty()) << scene.errors()[0];
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(ReadFile(data / "Bundle" / "a.txt"), "alpha");
  EXPECT_EQ(ReadFile(data / "Bundle" / "b.bin"), NoiseBytes(50000, 1));
  EXPECT_EQ(ReadFile(data / "assetBundle.zip"), ReadFile(pkg / "assetBundle.zip"));
  EXPECT_EQ(StoredVersion(), "1.0.0");
  EXPECT_EQ(log.Count("server assetMD5 1.0.0"), 1);
  EXPECT_EQ(screen.message->text, Text(9));
  EXPECT_EQ(screen.slider->maxValue(), 3.0f);  // entries, folder included
  EXPECT_FALSE(routine.MoveNext());  // ended: a further step does nothing
  scene.Step(1.0f);
  EXPECT_EQ(completions, 1);
}

// Every way the unpacking can come short still completes, so start-up goes on; only a
// finished unpacking without failed entries records the version.
TEST_F(GameZipTest, ShortcomingsCompleteWithoutRecordingTheVersion) {
  std::string damaged = RawStoredZip({{"good.txt", "fine"}, {"bad.bin", NoiseBytes(9000, 4)}});
  damaged[damaged.find("bad.bin") + 7 + 4000] ^= 0x11;
  struct Case {
    const char* label;
    std::optional<std::string> archive;
    int message;
    std::optional<std::string> stored;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"no packaged archive", std::nullopt, 7, std::nullopt, nullptr},
      {"archive without entries", RawStoredZip({}), 9, "1.0.0", nullptr},
      {"damaged copy", std::string("PK but no zip at all"), 8, std::nullopt, "解压失败"},
      {"failed entry", damaged, 9, std::nullopt, "解压错误bad.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    engine::PlayerPrefs::DeleteKey("assetMD5");
    engine::PlayerPrefs::Save();
    fs::remove_all(data / "Bundle");
    fs::remove(data / "assetBundle.zip");
    fs::remove(pkg / "assetBundle.zip");
    if (c.archive) WriteFile(pkg / "assetBundle.zip", *c.archive);
    completions = 0;
    LogCapture log;
    Begin();
    ASSERT_TRUE(StepUntilDone());
    ASSERT_TRUE(scene.errors().empty()) << scene.errors()[0];
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(screen.message->text, Text(c.message));
    EXPECT_EQ(StoredVersion(), c.stored);
    EXPECT_EQ(log.Count("server assetMD5"), c.stored ? 1 : 0);
    if (c.error) {
      EXPECT_EQ(log.Count(c.error), 1);
    }
    EXPECT_EQ(fs::exists(data / "assetBundle.zip"), c.archive.has_value());
  }
  EXPECT_EQ(ReadFile(data / "Bundle" / "good.txt"), "fine");
  EXPECT_FALSE(fs::exists(data / "Bundle" / "bad.bin"));
}

// A copy that fails leaves the copy of an earlier start in place; that one may hold another
// version's assets, so nothing is unpacked and the version stays unrecorded.
TEST_F(GameZipTest, FailedCopyDoesNotUnpackAnEarlierCopy) {
  WriteZip(data / "assetBundle.zip", {{"old.txt", "earlier version"}});
  Begin();  // no packaged archive: the copy fails
  ASSERT_TRUE(StepUntilDone());
  ASSERT_TRUE(scene.errors().empty()) << scene.errors()[0];
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(screen.message->text, Text(7));
  EXPECT_FALSE(fs::exists(data / "Bundle" / "old.txt"));
  EXPECT_EQ(StoredVersion(), std::nullopt);
}
