#include "launcher/UpdateCoordinator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "content_update/ContentSet.h"
#include "content_update/FileDownloadSystem.h"
#include "content_update/HotSyncContent.h"
#include "content_update/IDownloadUI.h"
#include "engine/Digest.h"
#include "engine/Platform.h"
#include "engine/PlayerPrefs.h"
#include "engine/Signature.h"
#include "engine/Time.h"
#include "support/NginxServer.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using ThirdParty::HotSyncContent;
using ThirdParty::DownloadSystem::FileDownloadSystem;
using ThirdParty::DownloadSystem::IDownloadUI;
using ThirdParty::DownloadSystem::SliderData;

namespace {

// The loading screen as the coordinator sees it; texts are "T<id>" plus the placeholders.
class RecordingUI : public IDownloadUI {
 public:
  struct Pop {
    int state;
    std::string message;
    std::function<void()> cancel, ok;
  };
  std::vector<std::string> messages;
  std::optional<Pop> pop;
  int pops = 0;
  std::shared_ptr<SliderData> slider;

  std::shared_ptr<engine::SceneObject> MyGameObject() const override { return nullptr; }
  void ClearSlider() override { slider.reset(); }
  void SetSlider(std::shared_ptr<SliderData> s) override { slider = std::move(s); }
  void SetMassge(const std::string& m) override {
    if (messages.empty() || messages.back() != m) messages.push_back(m);
  }
  void ShowPopWindow(int state, const std::string& message, std::function<void()> cancel,
                     std::function<void()> ok) override {
    pop = Pop{state, message, std::move(cancel), std::move(ok)};
    ++pops;
  }
  void HidePopWindow() override { pop.reset(); }
  std::string GetLoadingText(int id) override {
    if (id == 104) return "T104 {0}/{1}";
    if (id == 106) return "T106 {0} MB";
    return "T" + std::to_string(id);
  }
  void ShowSlider(bool) override {}

  bool Showed(const std::string& prefix) const {
    for (const auto& m : messages)
      if (m.starts_with(prefix)) return true;
    return false;
  }
  // Answers the pop-up as its buttons do: hide, then run the answer.
  void Answer(bool ok) {
    auto p = std::move(*pop);
    pop.reset();
    (ok ? p.ok : p.cancel)();
  }
};

std::string Md5(const std::string& s) { return engine::Digest::Md5Hex(engine::Signature::Bytes(s)); }

class UpdateCoordinatorTest : public testing::Test {
 protected:
  TempDir dir;
  fs::path package = dir / "package";
  fs::path data = dir / "data";
  fs::path server = dir / "server";
  fs::path priv = dir / "content.key";
  engine::Signature::KeyPair keys = engine::Signature::GenerateKeyPair();
  std::shared_ptr<RecordingUI> ui;
  std::shared_ptr<UpdateCoordinator> coordinator;  // no start-up component holds it here
  int continued = 0;

  void SetUp() override {
    fs::create_directories(package / "Dll");
    fs::create_directories(data);
    fs::create_directories(server);
    engine::Application::SetStreamingAssetsPath(package.string());
    engine::Application::SetPersistentDataPath(data.string());
    engine::Application::ResetQuit();
    engine::PlayerPrefs::Reload();
    engine::Time::Reset();
    WriteFile(priv, keys.privatePem);
    WriteFile(package / ContentSet::kDefaultKeyFile, keys.publicPem);
    ContentSet::publicKeyPath.clear();
    HotSyncContent::isOpenHotFix = true;
    HotSyncContent::isOpenDllStreamingLoad = false;
    HotSyncContent::VersionInfo.reset();
  }

  // Publishes `files` with the real publishing tool as the server's current content set.
  void Publish(const std::map<std::string, std::string>& files, int assetVersion, int contentVersion) {
    auto src = dir / ("src" + std::to_string(assetVersion));
    for (const auto& [name, content] : files) WriteFile(src / name, content);
    auto command = std::string("'") + GAMESTART_BINARY_DIR + "/tools/gamestart-content' publish --key '" +
                   priv.string() + "' --asset-version " + std::to_string(assetVersion) + " --content-version " +
                   std::to_string(contentVersion) + " '" + src.string() + "' '" + server.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  fs::path Served(int assetVersion, const std::string& name) const {
    return server / "Android" / std::to_string(assetVersion) / "Dll" / name;
  }

  // One start of the coordinator, stepped frame by frame until it hands over, quits or asks.
  void StartCoordinator() {
    ui = std::make_shared<RecordingUI>();
    continued = 0;
    coordinator = std::make_shared<UpdateCoordinator>();
    coordinator->Start(ui, nullptr, "", [this] { ++continued; });
    Pump();
  }
  void Pump() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!continued && !ui->pop && !engine::Application::isQuitting()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the coordinator never finished";
      engine::Time::BeginFrame(1.0f / 60);
      FileDownloadSystem::Instance()->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Answer(bool ok) {
    ASSERT_TRUE(ui->pop);
    ui->Answer(ok);
    Pump();
  }

  std::string Private(const std::string& name) const {
    auto path = data / "Dll" / name;
    return fs::exists(path) ? ReadFile(path) : std::string("<none>");
  }
};

const std::map<std::string, std::string> kSet1 = {
    {"Tevrin.Mono.dll", "mono build 1"}, {"Tevrin.Core.dll", "core build 1"}, {"sub/data.bin", "data"}};

}  // namespace

TEST_F(UpdateCoordinatorTest, FirstStartDownloadsEverythingAndTheSecondNothing) {
  Publish(kSet1, 1, 1);
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();

  StartCoordinator();
  ASSERT_EQ(continued, 1);
  EXPECT_FALSE(ui->pop);
  for (const auto& [name, content] : kSet1) EXPECT_EQ(Private(name), content) << name;
  EXPECT_FALSE(fs::exists(data / UpdateCoordinator::kStagingFolder));
  EXPECT_TRUE(ui->Showed("T100"));
  EXPECT_TRUE(ui->Showed("T103"));
  EXPECT_TRUE(ui->Showed("T104 0/3"));
  EXPECT_TRUE(ui->Showed("T108"));
  ASSERT_TRUE(HotSyncContent::VersionInfo);
  EXPECT_EQ(HotSyncContent::VersionInfo->assetVersion, "1");
  EXPECT_EQ(HotSyncContent::assetsVer, 1);
  EXPECT_EQ(engine::PlayerPrefs::GetString(UpdateCoordinator::kTrustedVersionKey), "1");

  StartCoordinator();
  ASSERT_EQ(continued, 1);
  EXPECT_FALSE(ui->Showed("T104"));
  EXPECT_TRUE(ui->Showed("T108"));
}

TEST_F(UpdateCoordinatorTest, AnUpdateFetchesOnlyTheChangedFile) {
  Publish(kSet1, 1, 1);
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();
  StartCoordinator();
  ASSERT_EQ(continued, 1);

  auto set2 = kSet1;
  set2["Tevrin.Mono.dll"] = "mono build 2";
  Publish(set2, 2, 2);
  // The unchanged files are gone from the new set's folder: fetching one would fail.
  fs::remove(Served(2, "Tevrin.Core.dll"));
  fs::remove(Served(2, "sub/data.bin"));
  StartCoordinator();
  ASSERT_EQ(continued, 1);
  EXPECT_FALSE(ui->pop);
  EXPECT_TRUE(ui->Showed("T104 0/1"));
  EXPECT_EQ(Private("Tevrin.Mono.dll"), "mono build 2");
  EXPECT_EQ(Private("Tevrin.Core.dll"), "core build 1");
  EXPECT_EQ(engine::PlayerPrefs::GetString(UpdateCoordinator::kTrustedVersionKey), "2");
}

TEST_F(UpdateCoordinatorTest, AFileAlteredOnTheServerIsNeverPutInPlace) {
  Publish(kSet1, 1, 1);
  WriteFile(Served(1, "Tevrin.Mono.dll"), "mono build X");  // same size, other content
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();

  StartCoordinator();
  ASSERT_TRUE(ui->pop);
  EXPECT_EQ(ui->pop->message, "T105");
  EXPECT_EQ(continued, 0);
  EXPECT_EQ(Private("Tevrin.Mono.dll"), "<none>");
  EXPECT_EQ(Private("Tevrin.Core.dll"), "core build 1");  // the good files are kept
  EXPECT_EQ(engine::PlayerPrefs::GetString(UpdateCoordinator::kTrustedVersionKey), "");

  // Retry after the server is mended: only the failed file is fetched again.
  WriteFile(Served(1, "Tevrin.Mono.dll"), "mono build 1");
  Answer(true);
  ASSERT_EQ(continued, 1);
  EXPECT_TRUE(ui->Showed("T104 0/1"));
  EXPECT_EQ(Private("Tevrin.Mono.dll"), "mono build 1");
}

TEST_F(UpdateCoordinatorTest, CancelOnAFailureQuitsWithANonZeroStatus) {
  Publish(kSet1, 1, 1);
  fs::remove(Served(1, "sub/data.bin"));
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();
  StartCoordinator();
  ASSERT_TRUE(ui->pop);
  Answer(false);
  EXPECT_TRUE(engine::Application::isQuitting());
  EXPECT_NE(engine::Application::exitCode(), 0);
  EXPECT_EQ(continued, 0);
}

TEST_F(UpdateCoordinatorTest, UntrustworthyListsAreRejected) {
  auto resign = [this](const std::string& text, const std::string& key) {
    WriteFile(Served(1, "MD5List.json"), text);
    auto sig = engine::Signature::Sign(key, engine::Signature::Bytes(text));
    WriteFile(Served(1, "MD5List.json.sig"), std::string(sig.begin(), sig.end()));
  };
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"signed by another key",
       [&] { resign(ReadFile(Served(1, "MD5List.json")), engine::Signature::GenerateKeyPair().privatePem); }},
      {"list changed after signing",
       [&] { WriteFile(Served(1, "MD5List.json"), ReadFile(Served(1, "MD5List.json")) + " "); }},
      {"older than trusted", [] { engine::PlayerPrefs::SetString(UpdateCoordinator::kTrustedVersionKey, "9"); }},
      {"unsafe name",
       [&] {
         nlohmann::json entry = {{"fileName", "../escape.dll"}, {"md5", Md5("x")}, {"size", 1}};
         resign(nlohmann::json{{"contentVersion", 1}, {"fileInfo", nlohmann::json::array({entry})}}.dump(),
                keys.privatePem);
       }},
      {"signature missing", [&] { fs::remove(Served(1, "MD5List.json.sig")); }},
  };
  Publish(kSet1, 1, 1);
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();
  auto pristineList = ReadFile(Served(1, "MD5List.json"));
  auto pristineSig = ReadFile(Served(1, "MD5List.json.sig"));
  for (const auto& [what, spoil] : cases) {
    SCOPED_TRACE(what);
    WriteFile(Served(1, "MD5List.json"), pristineList);
    WriteFile(Served(1, "MD5List.json.sig"), pristineSig);
    engine::PlayerPrefs::DeleteKey(UpdateCoordinator::kTrustedVersionKey);
    spoil();
    StartCoordinator();
    ASSERT_TRUE(ui->pop);
    EXPECT_EQ(ui->pop->message, "T102");
    EXPECT_EQ(continued, 0);
    EXPECT_FALSE(ui->Showed("T103"));
    EXPECT_FALSE(fs::exists(dir / "escape.dll"));
    EXPECT_TRUE(!fs::exists(data / "Dll") || fs::is_empty(data / "Dll")) << "nothing may be fetched";
  }
}

TEST_F(UpdateCoordinatorTest, ServerDownThenUpAfterARetry) {
  Publish(kSet1, 1, 1);
  HotSyncContent::AssetURL = "http://127.0.0.1:" + std::to_string(testing_support::FreeLocalPort());

  StartCoordinator();
  ASSERT_TRUE(ui->pop);
  EXPECT_EQ(ui->pop->message, "T101");
  EXPECT_EQ(ui->pop->state, UpdateCoordinator::kPopNetwork);
  EXPECT_EQ(continued, 0);

  // nginx chooses its own free port, so the server comes up at a new address.
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();
  Answer(true);
  ASSERT_EQ(continued, 1);
  EXPECT_EQ(Private("Tevrin.Mono.dll"), "mono build 1");
}

TEST_F(UpdateCoordinatorTest, ABadPrivateCopyGivesWayToAGoodPackagedOne) {
  Publish(kSet1, 1, 1);
  for (const auto& [name, content] : kSet1) WriteFile(package / "Dll" / name, content);
  WriteFile(data / "Dll" / "Tevrin.Mono.dll", "mono build X");
  WriteFile(data / "Dll" / "Tevrin.Combat.dll", "a module the list does not name");
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();

  StartCoordinator();
  ASSERT_EQ(continued, 1);
  EXPECT_FALSE(ui->Showed("T104"));
  EXPECT_EQ(Private("Tevrin.Mono.dll"), "<none>");
  EXPECT_EQ(Private("Tevrin.Combat.dll"), "<none>");
  EXPECT_EQ(HotSyncContent::GetDllWebRequestPath("Tevrin.Mono.dll"), "file://" + (package / "Dll/Tevrin.Mono.dll").string());
}

TEST_F(UpdateCoordinatorTest, NotEnoughSpaceShowsTheStoragePopUp) {
  fs::create_directories(data);
  if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here; the arithmetic is tested in StorageSpaceTest";
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{data};
  auto big = kSet1;
  big["big.bin"] = std::string(3 * 1024 * 1024 + 5, 'x');
  Publish(big, 1, 1);
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();

  StartCoordinator();
  ASSERT_TRUE(ui->pop);
  EXPECT_EQ(ui->pop->state, UpdateCoordinator::kPopStorage);
  EXPECT_EQ(ui->pop->message, "T106 4 MB");
  EXPECT_FALSE(ui->Showed("T104"));
}

TEST_F(UpdateCoordinatorTest, HotUpdateOffOrNoKeyFetchesNothing) {
  for (bool keyMissing : {false, true}) {
    SCOPED_TRACE(keyMissing ? "no key" : "hot update off");
    HotSyncContent::isOpenHotFix = keyMissing;
    if (keyMissing) fs::remove(package / ContentSet::kDefaultKeyFile);
    HotSyncContent::AssetURL = "http://127.0.0.1:1/unreachable";
    LogCapture log;
    StartCoordinator();
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(ui->pop);
    EXPECT_FALSE(ui->Showed("T100"));
    EXPECT_TRUE(ui->Showed("T107"));
    EXPECT_EQ(log.Contains("no content public key"), keyMissing);
  }
}
