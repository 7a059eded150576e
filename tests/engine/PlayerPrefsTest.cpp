#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/PlayerPrefs.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

class PlayerPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override { Use(dir.path()); }
  static void Use(const fs::path& folder) {
    Application::SetPersistentDataPath(folder.string());
    PlayerPrefs::Reload();
  }
  // Every file of the folder but the store itself (temp files, set-aside copies).
  std::vector<std::string> Others() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "prefs.json") out.push_back(e.path().filename().string());
    return out;
  }
  TempDir dir;
};

}  // namespace

TEST_F(PlayerPrefsTest, SaveAndReadBack) {
  EXPECT_EQ(PlayerPrefs::GetString("assetMD5"), "");
  EXPECT_EQ(PlayerPrefs::GetString("assetMD5", "none"), "none");
  PlayerPrefs::SetString("assetMD5", "1.0.3");
  PlayerPrefs::SetString("语言", "简体中文");
  PlayerPrefs::SetString("empty", "");
  PlayerPrefs::SetString("gone", "x");
  PlayerPrefs::DeleteKey("gone");
  EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
  EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
  PlayerPrefs::Save();

  auto doc = nlohmann::json::parse(ReadFile(dir / "prefs.json"));
  EXPECT_EQ(doc, nlohmann::json({{"assetMD5", "1.0.3"}, {"语言", "简体中文"}, {"empty", ""}}));
  EXPECT_TRUE(Others().empty());
  // The values are the app's own: nobody else may read them.
  EXPECT_EQ(fs::status(dir / "prefs.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Unsaved changes are dropped by a reload; saved ones come back.
  PlayerPrefs::SetString("assetMD5", "unsaved");
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetString("assetMD5"), "1.0.3");
  EXPECT_EQ(PlayerPrefs::GetString("语言"), "简体中文");
}

TEST_F(PlayerPrefsTest, ReadsAFileWrittenBeforeStart) {
  TempDir other;
  WriteFile(other / "prefs.json", R"({"assetMD5": "2.0"})");
  Use(other.path());
  EXPECT_EQ(PlayerPrefs::GetString("assetMD5"), "2.0");
}

TEST_F(PlayerPrefsTest, DamagedFileIsSetAsideAndTheStoreStartsEmpty) {
  const std::string damaged[] = {"not json", "", "[\"a\"]", R"({"assetMD5": 1})", R"({"a": {"b": "c"}})",
                                 R"({"a": "b")", "\xff\xfe{}"};
  for (const auto& content : damaged) {
    TempDir d;
    WriteFile(d / "prefs.json", content);
    LogCapture log;
    Use(d.path());
    EXPECT_FALSE(PlayerPrefs::HasKey("assetMD5")) << content;
    EXPECT_EQ(log.CountType(LogType::Error), 2) << content;  // damaged, and where it went
    EXPECT_FALSE(fs::exists(d / "prefs.json"));
    std::vector<fs::path> aside;
    for (auto& e : fs::directory_iterator(d.path())) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(aside[0].filename().string().starts_with("prefs.json.damaged-"));
    EXPECT_EQ(ReadFile(aside[0]), content);  // kept as it was

    PlayerPrefs::SetString("k", "v");
    PlayerPrefs::Save();
    Use(d.path());
    EXPECT_EQ(PlayerPrefs::GetString("k"), "v");
  }

  // A folder in the file's place, twice in the same second: both copies kept.
  fs::create_directory(dir / "prefs.json");
  Use(dir.path());
  fs::create_directory(dir / "prefs.json");
  Use(dir.path());
  EXPECT_EQ(Others().size(), 2u);
}

TEST_F(PlayerPrefsTest, FailedSaveRaisesAndLeavesTheOldFile) {
  // Folders that cannot take the file.
  WriteFile(dir / "file", "x");
  const std::pair<fs::path, std::string> folders[] = {{dir / "missing", "No such file or directory"},
                                                      {dir / "file", "Not a directory"}};
  for (const auto& [folder, cause] : folders) {
    Use(folder);
    PlayerPrefs::SetString("k", "v");
    try {
      PlayerPrefs::Save();
      ADD_FAILURE() << folder;
    } catch (const FileError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find((folder / "prefs.json").string()), std::string::npos) << what;
      EXPECT_NE(what.find(cause), std::string::npos) << what;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // A write that fails part way (file size limit, as on a full disk).
  Use(dir.path());
  PlayerPrefs::SetString("assetMD5", "1.0");
  PlayerPrefs::Save();
  const std::string before = ReadFile(dir / "prefs.json");
  PlayerPrefs::SetString("big", std::string(64 * 1024, 'x'));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(PlayerPrefs::Save(), FileError);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ReadFile(dir / "prefs.json"), before);
  EXPECT_EQ(Others(), std::vector<std::string>{"file"});  // no temp file left behind
  EXPECT_EQ(PlayerPrefs::GetString("big").size(), 64u * 1024);  // the change is still in memory
  PlayerPrefs::Save();
}

TEST_F(PlayerPrefsTest, InvalidTextIsRefusedAndLosesNothing) {
  PlayerPrefs::SetString("a", "1");
  EXPECT_THROW(PlayerPrefs::SetString("b", "\xc3\x28"), FormatError);
  EXPECT_THROW(PlayerPrefs::SetString("\xff", "x"), FormatError);
  PlayerPrefs::Save();
  Use(dir.path());
  EXPECT_EQ(PlayerPrefs::GetString("a"), "1");
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
}

TEST_F(PlayerPrefsTest, UsableFromSeveralThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        PlayerPrefs::SetString("k" + std::to_string(t * 50 + i), std::to_string(i));
        if (i % 10 == 0) PlayerPrefs::Save();
      }
    });
  for (auto& t : threads) t.join();
  PlayerPrefs::Save();
  Use(dir.path());
  for (int k = 0; k < 200; ++k) EXPECT_EQ(PlayerPrefs::GetString("k" + std::to_string(k)), std::to_string(k % 50));
}
