// The start-up path against faults, end to end: the real player, killed at each stage, run on
// a disk that fills up, and given a damaged packaged archive. After each fault nothing
// half-written is used, "assetMD5" is recorded only after a complete unpacking, and the next
// start finishes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Polling.h"
#include "support/TestSupport.h"
#include "support/ZipFixtures.h"

extern char** environ;

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kVersion = "1.0.0";

// A running player, killed at the end if it still runs.
class PlayerProcess {
 public:
  PlayerProcess(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~PlayerProcess() {
    if (!status_) Kill();
  }
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  bool Running() {
    if (status_ || pid_ < 0) return false;
    int s = 0;
    if (waitpid(pid_, &s, WNOHANG) == pid_) status_ = s;
    return !status_;
  }
  // The exit status, or -1 when it did not end in time (it is killed then) or died of a signal.
  int Wait(std::chrono::milliseconds limit = 60s) {
    if (!WaitUntil([&] { return !Running(); }, limit)) Kill();
    return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }
  void Kill() {
    if (pid_ < 0 || status_) return;
    ::kill(pid_, SIGKILL);
    int s = 0;
    waitpid(pid_, &s, 0);
    status_ = s;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Enough data that the copy and the unpacking each last a moment: 120 entries of 128 KiB.
std::vector<ZipItem> Assets() {
  std::vector<ZipItem> items{{"assets/", ""}, {"assets/ui/readme.txt", std::string(4000, 'r')}};
  for (int i = 0; i < 120; ++i)
    items.push_back({"assets/part" + std::to_string(i) + ".bin", NoiseBytes(128 * 1024, static_cast<std::uint32_t>(i)), false});
  return items;
}

bool AnyFile(const fs::path& dir, const std::function<bool(const fs::path&)>& match) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && match(it->path())) return true;
  return false;
}

bool IsTemporary(const fs::path& p) { return p.extension() == ".part"; }

class StartupFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(GAMESTART_PACKAGE_DIR, package, fs::copy_options::recursive);
    WriteZip(package / "assetBundle.zip", items);
    archive = ReadFile(package / "assetBundle.zip");
  }

  std::vector<std::string> PlayerArgs(const fs::path& data) const {
    return {GAMESTART_PLAYER_EXE, "--package", package.string(), "--data", data.string(), "--fps", "200",
            "--app-version", kVersion};
  }
  std::unique_ptr<PlayerProcess> Spawn(const fs::path& data, std::vector<std::string> prefix = {}) {
    auto args = PlayerArgs(data);
    args.insert(args.begin(), prefix.begin(), prefix.end());
    return std::make_unique<PlayerProcess>(args, tmp / "out", tmp / "err");
  }
  std::string Output() const { return ReadFile(tmp / "out"); }
  std::string Errors() const { return ReadFile(tmp / "err"); }
  static std::string Log(const fs::path& data) {
    return fs::exists(data / "gamestart.log") ? ReadFile(data / "gamestart.log") : std::string();
  }

  static std::optional<std::string> StoredVersion(const fs::path& data) {
    if (!fs::exists(data / "prefs.json")) return std::nullopt;
    auto prefs = nlohmann::json::parse(ReadFile(data / "prefs.json"), nullptr, false);
    if (!prefs.is_object() || !prefs.contains("assetMD5")) return std::nullopt;
    return prefs["assetMD5"].get<std::string>();
  }

  // What a start cut short or failed may leave: no recorded version, no partial copy at the
  // copy's path, and in the unpack folder only whole entries.
  void ExpectNothingHalfWrittenInUse(const fs::path& data) {
    EXPECT_EQ(StoredVersion(data), std::nullopt);
    if (fs::exists(data / "assetBundle.zip")) {
      EXPECT_TRUE(ReadFile(data / "assetBundle.zip") == archive) << "a partial copy";
    }
    ExpectWholeEntries(data / "Bundle", false);
  }
  // Every file in `bundle` is one entry's bytes whole; with `all`, every entry is there.
  void ExpectWholeEntries(const fs::path& bundle, bool all) {
    std::map<std::string, const std::string*> expected;
    for (auto& item : items)
      if (!item.name.ends_with("/")) expected[fs::path(item.name).filename().string()] = &item.data;
    std::size_t found = 0;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(bundle, ec)) {
      const std::string name = e.path().filename().string();
      if (IsTemporary(e.path())) continue;  // a killed worker's; never taken for an entry
      auto it = expected.find(name);
      if (it == expected.end()) {
        ADD_FAILURE() << "unexpected file in the unpack folder: " << name;
        continue;
      }
      EXPECT_TRUE(ReadFile(e.path()) == *it->second) << name << " is not its entry's bytes";
      ++found;
    }
    if (all) {
      EXPECT_EQ(found, expected.size()) << "entries missing from " << bundle;
    }
  }
  // The next start finishes: the game runs, every entry is unpacked, the version recorded.
  void ExpectNextStartFinishes(const fs::path& data) {
    auto player = Spawn(data);
    ASSERT_EQ(player->Wait(), 0) << Errors();
    EXPECT_NE(Output().find("Tevrin.Mono build 1 running"), std::string::npos) << Output();
    EXPECT_EQ(StoredVersion(data), kVersion);
    EXPECT_TRUE(ReadFile(data / "assetBundle.zip") == archive);
    ExpectWholeEntries(data / "Bundle", true);
    EXPECT_FALSE(AnyFile(data, IsTemporary)) << "a temporary file was left";
  }

  TempDir tmp;
  const fs::path package = tmp / "package";
  const std::vector<ZipItem> items = Assets();
  std::string archive;
};

}  // namespace

// SIGKILL while a stage runs, then a clean second start.
TEST_F(StartupFaultTest, KilledAtEachStageTheNextStartFinishes) {
  struct Stage {
    const char* name;
    std::function<bool(const fs::path& data)> reached;
  };
  for (const auto& stage : std::vector<Stage>{
           {"module loading", [](const fs::path& data) { return Log(data).find("loaded module") != std::string::npos; }},
           {"copy", [](const fs::path& data) {
              return AnyFile(data, [](const fs::path& p) { return p.filename().string().starts_with("assetBundle.zip.") && IsTemporary(p); });
            }},
           {"unpacking", [](const fs::path& data) { return AnyFile(data / "Bundle", [](const fs::path&) { return true; }); }},
       }) {
    SCOPED_TRACE(stage.name);
    const fs::path data = tmp / (std::string("data-") + stage.name);
    auto player = Spawn(data);
    ASSERT_TRUE(WaitUntil([&] { return stage.reached(data) || !player->Running(); }, 60s));
    player->Kill();
    ASSERT_TRUE(stage.reached(data)) << "the start ended before the stage: " << Errors();
    ExpectNothingHalfWrittenInUse(data);
    ExpectNextStartFinishes(data);
  }
}

// The disk fills up during the copy, then during the unpacking; the start goes on to the game
// without recording the version, and the next start (with room again) finishes.
TEST_F(StartupFaultTest, FullDiskCostsNothing) {
  struct Case {
    const char* name;
    std::size_t diskKb;
    const char* logged;
  };
  const std::size_t archiveKb = archive.size() / 1024;
  for (const auto& c : std::vector<Case>{
           {"copy", archiveKb / 2, "下载失败"},
           {"unpacking", archiveKb * 3 / 2, "解压错误"},
       }) {
    SCOPED_TRACE(c.name);
    const fs::path small = tmp / (std::string("small-") + c.name), data = tmp / (std::string("data-") + c.name);
    auto player = Spawn(small, {GAMESTART_SOURCE_DIR "/tests/player/small_disk.sh", small.string(),
                                std::to_string(c.diskKb), data.string(), "--"});
    ASSERT_EQ(player->Wait(), 0) << Errors();
    std::cout << Errors().substr(0, Errors().find('\n')) << "\n";
    EXPECT_NE(Output().find("Tevrin.Mono build 1 running"), std::string::npos) << Output();
    EXPECT_NE(Log(data).find(c.logged), std::string::npos) << Log(data);
    ExpectNothingHalfWrittenInUse(data);
    EXPECT_FALSE(AnyFile(data, IsTemporary)) << "a temporary file was left";
    ExpectNextStartFinishes(data);
  }
}

// A damaged packaged archive: the start goes on to the game without recording the version, and
// once the package is whole again the next start finishes.
TEST_F(StartupFaultTest, DamagedPackagedArchiveCostsNothing) {
  std::string damagedEntry = archive;
  damagedEntry[damagedEntry.find("part7.bin") + 9 + 60000] ^= 0x5a;  // inside a stored entry's data
  struct Case {
    const char* name;
    std::string bytes;
    const char* logged;
  };
  for (const auto& c : std::vector<Case>{
           {"not a zip", "PK\x03\x04 this is not an archive", "解压失败"},
           {"cut in half", archive.substr(0, archive.size() / 2), "解压失败"},
           {"damaged entry", damagedEntry, "解压错误assets/part7.bin"},
       }) {
    SCOPED_TRACE(c.name);
    const fs::path data = tmp / (std::string("data-") + c.name);
    WriteFile(package / "assetBundle.zip", c.bytes);
    auto player = Spawn(data);
    ASSERT_EQ(player->Wait(), 0) << Errors();
    EXPECT_NE(Log(data).find(c.logged), std::string::npos) << Log(data);
    EXPECT_EQ(StoredVersion(data), std::nullopt);
    ExpectWholeEntries(data / "Bundle", false);
    WriteFile(package / "assetBundle.zip", archive);
    ExpectNextStartFinishes(data);
  }
}
