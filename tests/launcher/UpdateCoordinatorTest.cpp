/*
 * Drives the update coordinator against local servers and temporary folders, with a recorder in
 * place of the loading screen. A test publishes a signed content set, points
 * HotSyncContent::AssetURL at a server and calls StartCoordinator, whose Step runs scene frames
 * until the coordinator hands over, asks or quits. Assertions then read the recorded texts and
 * pop-up, the log and the files in the data folder. Paths, preferences, asset address and switches
 * are process-wide, so they must be set before the start. A second start in one test gets a new
 * screen and scene but finds the same data folder.
 */
#include "launcher/UpdateCoordinator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <limits>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "content_update/ContentSet.h"
#include "content_update/FileDownloadSystem.h"
#include "content_update/HotSyncContent.h"
#include "content_update/IDownloadUI.h"
#include "engine/Digest.h"
#include "engine/Files.h"
#include "engine/Platform.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/Signature.h"
#include "engine/Time.h"
#include "support/FaultServer.h"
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
  // The arguments of the latest ShowPopWindow call. The callbacks are kept so that Answer can run
  // one of them later, outside the coordinator's own call.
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
    // A text repeated on successive frames is stored once, so the list shows the changes of text
    // and not the number of frames.
    if (messages.empty() || messages.back() != m) messages.push_back(m);
  }
  void ShowPopWindow(int state, const std::string& message, std::function<void()> cancel,
                     std::function<void()> ok) override {
    pop = Pop{state, message, std::move(cancel), std::move(ok)};
    ++pops;
  }
  void HidePopWindow() override { pop.reset(); }
  std::string GetLoadingText(int id) override {
    // These two ids carry placeholders, so progress of 0 out of 3 files is recorded as "T104 0/3"
    // and a shortage of 3 as "T106 3 MB".
    if (id == 104) return "T104 {0}/{1}";
    if (id == 106) return "T106 {0} MB";
    return "T" + std::to_string(id);
  }
  void ShowSlider(bool) override {}

  // Matching by prefix lets a test ask for "T104" to mean any progress text, or "T104 0/1" to mean
  // progress over a single file.
  bool Showed(const std::string& prefix) const {
    for (const auto& m : messages)
      if (m.starts_with(prefix)) return true;
    return false;
  }
  // Answers the pop-up as its buttons do: hide, then run the answer.
  void Answer(bool ok) {
    // The pop-up is taken out and cleared before the callback runs, because the answer may raise a
    // new pop-up at once; clearing afterwards would wipe that one. The reset is needed as well as
    // the move, since a moved-from optional still holds a value.
    auto p = std::move(*pop);
    pop.reset();
    (ok ? p.ok : p.cancel)();
  }
};

// The start-up component as the coordinator needs it: it pumps the download service.
struct Pump : engine::Component {
  // Downloads advance from here, once per scene step; without this component on the host, Step
  // would wait on a download that nobody moves along.
  void Update() override { FileDownloadSystem::Instance()->Update(); }
};

std::string Md5(const std::string& s) { return engine::Digest::Md5Hex(engine::Signature::Bytes(s)); }

class UpdateCoordinatorTest : public testing::Test {
 protected:
  // Declared first because the paths below are built from it in declaration order, and destroyed
  // after them.
  TempDir dir;
  fs::path package = dir / "package";
  fs::path data = dir / "data";
  fs::path server = dir / "server";
  fs::path priv = dir / "content.key";
  // GoogleTest makes a new fixture object per test, so the tests share no key.
  engine::Signature::KeyPair keys = engine::Signature::GenerateKeyPair();
  std::shared_ptr<RecordingUI> ui;
  std::unique_ptr<engine::Scene> scene;
  // A count and not a flag, so that comparing with 1 also catches a second hand-over.
  int continued = 0;

  void SetUp() override {
    fs::create_directories(package / "Dll");
    fs::create_directories(data);
    fs::create_directories(server);
    // These settings outlive a test. The preferences are reloaded after the paths have moved to
    // this test's folders, so that a trusted version left by an earlier test does not decide this
    // one.
    engine::Application::SetStreamingAssetsPath(package.string());
    engine::Application::SetPersistentDataPath(data.string());
    engine::PlayerPrefs::Reload();
    WriteFile(priv, keys.privatePem);
    WriteFile(package / ContentSet::kDefaultKeyFile, keys.publicPem);
    HotSyncContent::isOpenHotFix = true;
  }

  // Publishes `files` with the real publishing tool as the server's current content set.
  void Publish(const std::map<std::string, std::string>& files, int assetVersion, int contentVersion) {
    // One source folder per asset version: src1 and src2 stay apart, so a file dropped from a
    // later set cannot linger in it.
    auto src = dir / ("src" + std::to_string(assetVersion));
    for (const auto& [name, content] : files) WriteFile(src / name, content);
    // The paths are in single quotes for the shell that std::system starts. Standard output is
    // discarded, while the tool's error output stays visible in the test's own.
    auto command = std::string("'") + GAMESTART_BINARY_DIR + "/tools/gamestart-content' publish --key '" +
                   priv.string() + "' --asset-version " + std::to_string(assetVersion) + " --content-version " +
                   std::to_string(contentVersion) + " '" + src.string() + "' '" + server.string() + "' >/dev/null";
    // A failed ASSERT returns from this helper alone; the calling test runs on with the failure
    // recorded.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Serves `text`, signed with the content key, as the MD5 list of `assetVersion`.
  void ServeList(int assetVersion, const std::string& text) {
    WriteFile(Served(assetVersion, "MD5List.json"), text);
    // The signature covers the exact bytes of the text, so the file must be written without any
    // reformatting.
    auto sig = engine::Signature::Sign(keys.privatePem, engine::Signature::Bytes(text));
    WriteFile(Served(assetVersion, "MD5List.json.sig"), std::string(sig.begin(), sig.end()));
  }
  // Mirrors the server's addresses: Served(1, "MD5List.json") is the file behind
  // /Android/1/Dll/MD5List.json.
  fs::path Served(int assetVersion, const std::string& name) const {
    return server / "Android" / std::to_string(assetVersion) / "Dll" / name;
  }

  // One start of the coordinator on a start-up component of its own, stepped frame by frame
  // until it hands over, quits or asks. `withScreen` false: no loading screen.
  void StartCoordinator(bool withScreen = true) {
    // Recorder, counter and scene are replaced on each call, so assertions after a second start
    // see nothing of the first. The data folder and the preferences are left alone, which is what
    // makes it a second start.
    ui = std::make_shared<RecordingUI>();
    continued = 0;
    scene = std::make_unique<engine::Scene>();
    auto host = scene->CreateObject("GameStart")->AddComponent<Pump>();
    scene->RunStarts();
    // The coordinator is a temporary that is gone when this statement ends, so whatever remains to
    // be done during Step runs without it. With no screen the coordinator gets null, but `ui`
    // still points to an unused recorder, which Step needs for reading `pop`.
    UpdateCoordinator().Start(withScreen ? ui : nullptr, host, "", [this] { ++continued; });
    Step();
  }
  // Runs no frame at all if one of the three end conditions already holds, for instance when an
  // answer has just caused a quit. The deadline is wall-clock time, so a coordinator that stalls
  // fails the test after 60 seconds.
  void Step() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!continued && !ui->pop && !engine::Application::isQuitting()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the coordinator never finished";
      scene->Step(1.0f / 60);
      // Reports an error raised inside the scene at once, which would otherwise look like a hang
      // until the deadline. The streamed part is evaluated on failure only, so errors()[0] is not
      // read while the list is empty.
      ASSERT_TRUE(scene->errors().empty()) << scene->errors()[0];
      // The scene is told that 1/60 s has passed whatever the real time; the short sleep leaves
      // the servers and transfers room to work between frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Answer(bool ok) {
    // Guards the dereference in RecordingUI::Answer, which requires a pop-up to be present.
    ASSERT_TRUE(ui->pop);
    ui->Answer(ok);
    // The pop-up was cleared before the callback ran, so the loop can start again and follow a
    // retry to its own end.
    Step();
  }

  std::string Private(const std::string& name) const {
    auto path = data / "Dll" / name;
    return fs::exists(path) ? ReadFile(path) : std::string("<none>");
  }
};

// Three files, one of them in a subfolder, so progress over the full set reads "0/3" and nested
// names are covered too.
const std::map<std::string, std::string> kSet1 = {
    {"Tevrin.Mono.dll", "mono build 1"}, {"Tevrin.Core.dll", "core build 1"}, {"sub/data.bin", "data"}};

}  // namespace

TEST_F(UpdateCoordinatorTest, FirstStartDownloadsEverythingAndTheSecondNothing) {
  Publish(kSet1, 1, 1);
  testing_support::NginxServer nginx(server);
  // The address is known once the server is up, so the server has to be created first.
  HotSyncContent::AssetURL = nginx.url();

  LogCapture log;
  StartCoordinator();
  ASSERT_EQ(continued, 1);
  EXPECT_FALSE(ui->pop);
  EXPECT_EQ(log.Count("下载文件"), 0) << "no packaged copy exists, so none is fetched";
  for (const auto& [name, content] : kSet1) EXPECT_EQ(Private(name), content) << name;
  // The staging folder must be gone once the files have been moved into place.
  EXPECT_FALSE(fs::exists(data / UpdateCoordinator::kStagingFolder));
  EXPECT_TRUE(ui->Showed("T100"));
  EXPECT_TRUE(ui->Showed("T103"));
  EXPECT_TRUE(ui->Showed("T104 0/3"));
  EXPECT_TRUE(ui->Showed("T108"));
  ASSERT_TRUE(HotSyncContent::VersionInfo);
  EXPECT_EQ(HotSyncContent::VersionInfo->assetVersion, "1");
  EXPECT_EQ(HotSyncContent::assetsVer, 1);
  EXPECT_EQ(engine::PlayerPrefs::GetString(UpdateCoordinator::kTrustedVersionKey), "1");

  // The three files on disk now match the list, so the second start goes from the check to the
  // hand-over without a download text. The recorder is a new one, hence the absence of "T104"
  // speaks for this start alone.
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
  // One MD5 in the list changes and two stay the same, which is why the progress text below counts
  // one file.
  set2["Tevrin.Mono.dll"] = "mono build 2";
  Publish(set2, 2, 2);
  // The unchanged files are gone from the new set's folder: fetching one would fail.
  fs::remove(Served(2, "Tevrin.Core.dll"));
  // With both files gone, a hand-over without a pop-up shows that neither was requested.
  fs::remove(Served(2, "sub/data.bin"));
  StartCoordinator();
  ASSERT_EQ(continued, 1);
  EXPECT_FALSE(ui->pop);
  EXPECT_TRUE(ui->Showed("T104 0/1"));
  EXPECT_EQ(Private("Tevrin.Mono.dll"), "mono build 2");
  EXPECT_EQ(Private("Tevrin.Core.dll"), "core build 1");
  // The trusted version follows the accepted set, from 1 to 2.
  EXPECT_EQ(engine::PlayerPrefs::GetString(UpdateCoordinator::kTrustedVersionKey), "2");
}

TEST_F(UpdateCoordinatorTest, AFileAlteredOnTheServerIsNeverPutInPlace) {
  Publish(kSet1, 1, 1);
  // Both texts are 12 bytes long, so the size matches the list and the MD5 is what gives the
  // change away. The list and its signature are untouched, so the failure concerns this file and
  // not the whole set.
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
  // The retry writes to the same recorder as the first attempt. That attempt counted three files,
  // so "T104 0/1" can come from the retry only.
  Answer(true);
  ASSERT_EQ(continued, 1);
  EXPECT_TRUE(ui->Showed("T104 0/1"));
  EXPECT_EQ(Private("Tevrin.Mono.dll"), "mono build 1");
}

TEST_F(UpdateCoordinatorTest, CancelOnAFailureQuitsWithANonZeroStatus) {
  Publish(kSet1, 1, 1);
  // The list still names this file, so its download fails while the other two succeed.
  fs::remove(Served(1, "sub/data.bin"));
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();
  StartCoordinator();
  ASSERT_TRUE(ui->pop);
  // The answer makes the application quit, which also ends Step; the hand-over must not happen on
  // this path.
  Answer(false);
  EXPECT_TRUE(engine::Application::isQuitting());
  EXPECT_NE(engine::Application::exitCode(), 0);
  EXPECT_EQ(continued, 0);
}

TEST_F(UpdateCoordinatorTest, UntrustworthyListsAreRejected) {
  // Replaces list and signature together. Unlike ServeList it takes the key, so that a list can be
  // signed properly but by the wrong party.
  auto resign = [this](const std::string& text, const std::string& key) {
    WriteFile(Served(1, "MD5List.json"), text);
    auto sig = engine::Signature::Sign(key, engine::Signature::Bytes(text));
    WriteFile(Served(1, "MD5List.json.sig"), std::string(sig.begin(), sig.end()));
  };
  // Rejections of what the server sent have their own text; a missing file is the network's.
  const std::string rejected = "update: MD5List.json check failed: ", missing = "update: MD5List.json.sig download failed: ";
  // One way of spoiling the served content or the local state, with the pop-up kind, the text and
  // the start of the log line expected from it.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    int state;
    std::string text, logged;
  };
  // The table is built before anything has been published. The lambdas capture by reference and
  // touch the files when the loop calls `spoil`, by which time the list exists.
  const std::vector<Case> cases = {
      {"signed by another key",
       [&] { resign(ReadFile(Served(1, "MD5List.json")), engine::Signature::GenerateKeyPair().privatePem); },
       UpdateCoordinator::kPopContent, "T114", rejected},
      {"list changed after signing",
       [&] { WriteFile(Served(1, "MD5List.json"), ReadFile(Served(1, "MD5List.json")) + " "); },
       UpdateCoordinator::kPopContent, "T114", rejected},
      {"older than trusted", [] { engine::PlayerPrefs::SetString(UpdateCoordinator::kTrustedVersionKey, "9"); },
       UpdateCoordinator::kPopContent, "T114", rejected},
      {"unsafe name",
       [&] {
         // This list carries a good signature, so what gets it rejected is the file name, which
         // climbs out of its folder.
         nlohmann::json entry = {{"fileName", "../escape.dll"}, {"md5", Md5("x")}, {"size", 1}};
         resign(nlohmann::json{{"contentVersion", 1}, {"fileInfo", nlohmann::json::array({entry})}}.dump(),
                keys.privatePem);
       },
       UpdateCoordinator::kPopContent, "T114", rejected},
      {"signature missing", [&] { fs::remove(Served(1, "MD5List.json.sig")); }, UpdateCoordinator::kPopNetwork,
       "T102", missing},
  };
  Publish(kSet1, 1, 1);
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();
  // Kept so that each case starts from an intact list and signature, whatever the case before it
  // did to them.
  auto pristineList = ReadFile(Served(1, "MD5List.json"));
  auto pristineSig = ReadFile(Served(1, "MD5List.json.sig"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Served(1, "MD5List.json"), pristineList);
    WriteFile(Served(1, "MD5List.json.sig"), pristineSig);
    // One case stores 9 as the trusted version; left in place, it would make the served version 1
    // too old in the later cases and hide their own reason for failing.
    engine::PlayerPrefs::DeleteKey(UpdateCoordinator::kTrustedVersionKey);
    c.spoil();
    LogCapture log;
    StartCoordinator();
    ASSERT_TRUE(ui->pop);
    EXPECT_EQ(ui->pop->message, c.text);
    EXPECT_EQ(ui->pop->state, c.state);
    // The log line names the address of the file that failed: the signature's when that is
    // missing, the list's in the other cases.
    auto url = nginx.url() + "/Android/1/Dll/" + (c.logged == missing ? "MD5List.json.sig: " : "MD5List.json: ");
    EXPECT_TRUE(log.Contains(c.logged + url)) << "one line says what failed, where, and why";
    EXPECT_EQ(continued, 0);
    // The rejection has to come before the stage that announces "T103".
    EXPECT_FALSE(ui->Showed("T103"));
    EXPECT_FALSE(fs::exists(dir / "escape.dll"));
    // An empty folder is accepted as well as none, since creating it does no harm; a file in it
    // would mean that a rejected list had been acted upon.
    EXPECT_TRUE(!fs::exists(data / "Dll") || fs::is_empty(data / "Dll")) << "nothing may be fetched";
  }
}

TEST_F(UpdateCoordinatorTest, ServerDownThenUpAfterARetry) {
  Publish(kSet1, 1, 1);
  // A port that was free a moment ago and gets no server, so the connection itself fails.
  HotSyncContent::AssetURL = "http://127.0.0.1:" + std::to_string(testing_support::FreeLocalPort());

  LogCapture log;
  StartCoordinator();
  ASSERT_TRUE(ui->pop);
  EXPECT_EQ(ui->pop->message, "T101");
  EXPECT_EQ(ui->pop->state, UpdateCoordinator::kPopNetwork);
  EXPECT_EQ(continued, 0);
  // MatchesRegex must match the whole line, so the closing ".+" demands a reason after the
  // address. The dots in the file name are escaped; those in the address match themselves as
  // wildcards.
  EXPECT_THAT(log.texts(), testing::Contains(testing::MatchesRegex(
                               "update: version\\.json download failed: " + HotSyncContent::AssetURL +
                               "/Android/version\\.json: .+")));

  // nginx chooses its own free port, so the server comes up at a new address.
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();
  // The address changed while the pop-up was open, so the retry succeeds only if it reads AssetURL
  // again and does not reuse the one of the first attempt.
  Answer(true);
  ASSERT_EQ(continued, 1);
  EXPECT_EQ(Private("Tevrin.Mono.dll"), "mono build 1");
}

TEST_F(UpdateCoordinatorTest, ABadPrivateCopyGivesWayToAGoodPackagedOne) {
  Publish(kSet1, 1, 1);
  // The package holds good copies of all three listed files, so nothing is left to download.
  for (const auto& [name, content] : kSet1) WriteFile(package / "Dll" / name, content);
  // Same length as the listed file but other content, so it has to be found out by its MD5.
  WriteFile(data / "Dll" / "Tevrin.Mono.dll", "mono build X");
  WriteFile(data / "Dll" / "Tevrin.Combat.dll", "a module the list does not name");
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();

  StartCoordinator();
  ASSERT_EQ(continued, 1);
  EXPECT_FALSE(ui->Showed("T104"));
  // The bad copy is removed and not replaced by a download; with it out of the way, the path
  // resolves to the packaged file, as the last expectation shows.
  EXPECT_EQ(Private("Tevrin.Mono.dll"), "<none>");
  EXPECT_EQ(Private("Tevrin.Combat.dll"), "<none>");
  EXPECT_EQ(HotSyncContent::GetDllWebRequestPath("Tevrin.Mono.dll"), "file://" + (package / "Dll/Tevrin.Mono.dll").string());
}

TEST_F(UpdateCoordinatorTest, NotEnoughSpaceShowsTheStoragePopUp) {
  fs::create_directories(data);
  // Puts a 256 KiB file system over the data folder, so that free space is small and known.
  // Mounting needs privileges, and the test is skipped without them.
  if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here; the arithmetic is tested in StorageSpaceTest";
  struct Unmount {
    fs::path p;
    // Runs on an early return from an ASSERT too, and before the fixture deletes its temporary
    // folder. MNT_DETACH detaches the mount even if something still has a file open there.
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{data};
  auto big = kSet1;
  // This file is 3145733 bytes and the rest of the set 28, which is just over 3 MB and would round
  // up to 4. With at most 262144 bytes free, about 2.75 MB are missing, which rounds up to 3.
  big["big.bin"] = std::string(3 * 1024 * 1024 + 5, 'x');
  Publish(big, 1, 1);
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();

  StartCoordinator();
  ASSERT_TRUE(ui->pop);
  EXPECT_EQ(ui->pop->state, UpdateCoordinator::kPopStorage);
  EXPECT_EQ(ui->pop->message, "T106 3 MB");  // what is missing, not the 4 MB in all
  // Space is checked for the whole set before the first file is fetched.
  EXPECT_FALSE(ui->Showed("T104"));
}

TEST_F(UpdateCoordinatorTest, HotUpdateOffOrNoKeyFetchesNothing) {
  for (bool keyMissing : {false, true}) {
    SCOPED_TRACE(keyMissing ? "no key" : "hot update off");
    // In the first round the switch is off and the key present; in the second the switch is on and
    // the key gone. The order matters, because the removed key is not put back.
    HotSyncContent::isOpenHotFix = keyMissing;
    if (keyMissing) fs::remove(package / ContentSet::kDefaultKeyFile);
    // An address where a fetch would fail and raise a pop-up, so a hand-over without one shows
    // that nothing was requested.
    HotSyncContent::AssetURL = "http://127.0.0.1:1/unreachable";
    LogCapture log;
    StartCoordinator();
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(ui->pop);
    EXPECT_FALSE(ui->Showed("T100"));
    EXPECT_TRUE(ui->Showed("T107"));
    // Comparing with `keyMissing` checks both ways: the line must appear when the key is absent
    // and must not when the switch is merely off.
    EXPECT_EQ(log.Contains("update: no content key: " + (package / ContentSet::kDefaultKeyFile).string() +
                           ": nothing downloaded is fetched or loaded"),
              keyMissing);
  }
}

TEST_F(UpdateCoordinatorTest, WithoutALoadingScreenAFailureIsAnsweredCancel) {
  Publish(kSet1, 1, 1);
  HotSyncContent::AssetURL = "http://127.0.0.1:" + std::to_string(testing_support::FreeLocalPort());
  LogCapture log;
  // No pop-up can reach the recorder here, so Step ends through the quit or the hand-over.
  StartCoordinator(false);
  EXPECT_TRUE(engine::Application::isQuitting());
  EXPECT_EQ(engine::Application::exitCode(), UpdateCoordinator::kExitCancelled);
  EXPECT_EQ(continued, 0);
  EXPECT_TRUE(log.Contains("update: version.json download failed: "));
  EXPECT_TRUE(log.Contains("answered Cancel"));

  // Once the server is there, the same start runs through, its messages in the log.
  engine::Application::ResetQuit();
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();
  // The quit of the first start has to be cleared before this call: Step runs no frames while
  // isQuitting() holds.
  StartCoordinator(false);
  ASSERT_EQ(continued, 1);
  EXPECT_EQ(Private("Tevrin.Mono.dll"), "mono build 1");
  // Without a screen to supply texts, a message is logged under its id.
  EXPECT_TRUE(log.Contains("update: #108"));
  // The recorder was never passed on, so a message in it would mean the coordinator had found a
  // screen by another route.
  EXPECT_TRUE(ui->messages.empty());
}

TEST_F(UpdateCoordinatorTest, SizesThatCannotAddUpNeverFit) {
  Publish(kSet1, 1, 1);
  // Chosen so that a plain 64-bit sum of the three sizes would mislead: twice the maximum wraps
  // round to -2, and the 2 of the last file brings it to 0, which would seem to fit on any disk.
  constexpr auto kHuge = std::numeric_limits<std::int64_t>::max();
  auto list = nlohmann::json::array();
  for (auto [name, size] : {std::pair<const char*, std::int64_t>{"a.bin", kHuge}, {"b.bin", kHuge}, {"c.bin", 2}})
    list.push_back({{"fileName", name}, {"md5", Md5(name)}, {"size", size}});
  // Replaces the list and signature that Publish wrote, while its version.json stays in use. The
  // listed files do not exist on the server, but the size check comes before any of them is
  // requested.
  ServeList(1, nlohmann::json{{"contentVersion", 1}, {"fileInfo", list}}.dump());
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();

  StartCoordinator();
  ASSERT_TRUE(ui->pop);
  EXPECT_EQ(ui->pop->state, UpdateCoordinator::kPopStorage);
  EXPECT_THAT(ui->pop->message, testing::StartsWith("T106 "));
  EXPECT_FALSE(ui->Showed("T104"));
}

// A link in place of the update's folders or files is removed as a link: what it points to
// survives untouched, and real files take its place.
TEST_F(UpdateCoordinatorTest, LinksInTheDataFolderAreNeverFollowed) {
  Publish(kSet1, 1, 1);
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();
  // Where the links lead. Its files must come through each case unchanged, whether or not they
  // would pass the update's check.
  const auto outside = dir / "outside";
  // A module that fails the check, one that passes it, and files of someone else's.
  const std::map<std::string, std::string> victims = {
      {"Tevrin.Mono.dll", "mono build X"}, {"Tevrin.Core.dll", "core build 1"}, {"data.bin", "data"}, {"keep", "k"}};
  // `link` is the place inside the data folder that is taken by a link, and `target` what it
  // points to.
  struct Case {
    const char* what;
    fs::path link, target;
  };
  for (const auto& c : std::vector<Case>{
           {"Dll", data / "Dll", outside},
           {"DllDownload", data / UpdateCoordinator::kStagingFolder, outside},
           {"a file in Dll", data / "Dll" / "Tevrin.Core.dll", outside / "Tevrin.Core.dll"},
           {"a folder in Dll", data / "Dll" / "sub", outside},
       }) {
    SCOPED_TRACE(c.what);
    // remove_all deletes a link and not what it points to, so clearing the previous case's data
    // folder does not reach through its link. The outside folder is then rebuilt on its own.
    fs::remove_all(data);
    fs::remove_all(outside);
    for (const auto& [name, content] : victims) WriteFile(outside / name, content);
    // The parent differs by case: the data folder for "Dll" itself, but Dll for a link that sits
    // inside it.
    fs::create_directories(c.link.parent_path());
    // is_directory looks at the disk, so the files outside must already have been written for the
    // right kind of link to be chosen.
    fs::is_directory(c.target) ? fs::create_directory_symlink(c.target, c.link) : fs::create_symlink(c.target, c.link);
    LogCapture log;
    StartCoordinator();
    ASSERT_EQ(continued, 1);
    EXPECT_TRUE(log.Contains("removed " + c.link.string()));
    for (const auto& [name, content] : kSet1) {
      EXPECT_EQ(Private(name), content) << name;
      // Matching content is not enough: with "sub" linked to the outside folder, Dll/sub/data.bin
      // would read outside/data.bin, which has the listed content. The file must also be reached
      // without a link.
      EXPECT_TRUE(engine::files::IsRealFileUnder(data / "Dll", name)) << name;
    }
    for (const auto& [name, content] : victims) EXPECT_EQ(ReadFile(outside / name), content) << name;
    // The four files written above and nothing more, so no download was stored through a link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 4);
  }
}

// The data folder itself is the user's to place: one that is a link is used as it is.
TEST_F(UpdateCoordinatorTest, ADataFolderThatIsALinkIsUsedAsItIs) {
  Publish(kSet1, 1, 1);
  testing_support::NginxServer nginx(server);
  HotSyncContent::AssetURL = nginx.url();
  const auto elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  // The name must be free before the link can take it.
  fs::remove_all(data);
  fs::create_directory_symlink(elsewhere, data);
  StartCoordinator();
  ASSERT_EQ(continued, 1);
  // Read through the real folder and not through `data`, to show that the files arrived where the
  // link points.
  for (const auto& [name, content] : kSet1) EXPECT_EQ(ReadFile(elsewhere / "Dll" / name), content) << name;
}

// The packaged copy is loaded unless private copies are switched on, and then only a private
// copy reached without a link. These files are no modules: the line of the failed loading
// names the file that was tried.
TEST_F(UpdateCoordinatorTest, ModulesLoadOnlyFromTheCopiesTheSwitchAllows) {
  // With hot update off there is no download stage, so what is left to observe is which copy of
  // the module gets loaded.
  HotSyncContent::isOpenHotFix = false;
  const auto outside = dir / "outside", privateCopy = data / "Dll" / "Tevrin.Mono.dll",
             packaged = package / "Dll" / "Tevrin.Mono.dll";
  WriteFile(packaged, "packaged");
  WriteFile(outside / "Tevrin.Mono.dll", "outside");
  // `plant` prepares the data folder for the case, and `tried` is the path that the failed loading
  // must name.
  struct Case {
    const char* what;
    bool privateCopies;
    std::function<void()> plant;
    fs::path tried;
  };
  for (const auto& c : std::vector<Case>{
           {"on, a private copy", true, [&] { WriteFile(privateCopy, "private"); }, privateCopy},
           {"off, a private copy", false, [&] { WriteFile(privateCopy, "private"); }, packaged},
           {"on, the private copy a link", true,
            [&] {
              fs::create_directories(data / "Dll");
              fs::create_symlink(outside / "Tevrin.Mono.dll", privateCopy);
            },
            packaged},
           {"on, the Dll folder a link", true, [&] { fs::create_directory_symlink(outside, data / "Dll"); }, packaged},
       }) {
    SCOPED_TRACE(c.what);
    // Takes away the copy or link of the previous case; the packaged file and the one outside stay
    // for the whole test.
    fs::remove_all(data);
    fs::create_directories(data);
    c.plant();
    // The switch has to be set before the start, as the copy to load is chosen during it.
    HotSyncContent::isOpenDllStreamingLoad = c.privateCopies;
    LogCapture log;
    StartCoordinator();
    ASSERT_EQ(continued, 1);
    // The two counts work together: one failed loading in all, and that one for the expected path,
    // so no second copy was tried after the first. The hand-over still takes place.
    EXPECT_EQ(log.Count("update: module load failed: "), 1);
    EXPECT_EQ(log.Count("update: module load failed: " + c.tried.string() + ": "), 1);
  }
}

// A body past its limit fails at once, with the limit and the address in the update's line,
// and leaves nothing behind: the next start, from a sound server, goes through.
TEST_F(UpdateCoordinatorTest, BodiesPastTheirLimitFailAndTheNextStartRecovers) {
  Publish(kSet1, 1, 1);
  testing_support::NginxServer nginx(server);
  {
    SCOPED_TRACE("an endless version.json");
    testing_support::FaultServer fault;
    HotSyncContent::AssetURL = fault.url() + "/endless?";  // the fault server's path, the rest as its query
    LogCapture log;
    StartCoordinator();
    ASSERT_TRUE(ui->pop);
    EXPECT_EQ(ui->pop->message, "T101");
    // The server keeps sending without end, so the limit of 65536 bytes is what finishes the
    // transfer.
    EXPECT_TRUE(log.Contains("update: version.json download failed: " + HotSyncContent::AssetURL +
                             "/Android/version.json: body exceeds limit of 65536 bytes"));
  }
  {
    SCOPED_TRACE("a module served larger than listed");
    const auto listed = ReadFile(Served(1, "Tevrin.Mono.dll"));
    // 8388608 bytes in place of the 12 that the list gives. The size in the list is the limit for
    // this file, so the log line must say 12 bytes.
    WriteFile(Served(1, "Tevrin.Mono.dll"), std::string(8 << 20, 'x'));
    HotSyncContent::AssetURL = nginx.url();
    LogCapture log;
    StartCoordinator();
    ASSERT_TRUE(ui->pop);
    EXPECT_EQ(ui->pop->message, "T105");
    EXPECT_TRUE(log.Contains("update: download failed: " + nginx.url() + "/Android/1/Dll/Tevrin.Mono.dll: body exceeds limit of " +
                             std::to_string(listed.size()) + " bytes"));
    EXPECT_EQ(Private("Tevrin.Mono.dll"), "<none>");
    // One oversized body does not cost the other files, which stay in place for the next start.
    EXPECT_EQ(Private("Tevrin.Core.dll"), "core build 1");
    // Puts the listed content back, so that the last start below meets a server in order.
    WriteFile(Served(1, "Tevrin.Mono.dll"), listed);
  }
  StartCoordinator();
  ASSERT_EQ(continued, 1);
  for (const auto& [name, content] : kSet1) EXPECT_EQ(Private(name), content) << name;
}
