/*
 * Checks the removal of a named folder below the application's data folder. Each test points that
 * data path into its own temporary folder, builds real files and links, and then looks at the
 * disk, the returned count and the log. Names that could reach outside the data folder must throw
 * before anything is deleted.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Platform.h"
#include "launcher/CacheCleaner.h"
#include "support/TestSupport.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {
class CacheCleanerTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Application::SetPersistentDataPath((tmp / "data").string()); }
  TempDir tmp;
};
}  // namespace

TEST_F(CacheCleanerTest, RemovesFolderAndLogsIt) {
  WriteFile(tmp / "data" / "Bundle" / "x" / "a.bundle", "a");
  WriteFile(tmp / "data" / "Bundle" / "b.bundle", "b");
  WriteFile(tmp / "data" / "prefs.json", "{}");
  LogCapture log;
  // The count includes folders: Bundle, x, a.bundle and b.bundle make 4.
  EXPECT_EQ(CacheCleaner::Clean("Bundle"), 4u);
  EXPECT_FALSE(fs::exists(tmp / "data" / "Bundle"));
  EXPECT_TRUE(fs::exists(tmp / "data" / "prefs.json"));
  EXPECT_EQ(log.Count("removed " + (tmp / "data" / "Bundle").string()), 1);
  // Started after the first removal, so it records just the two calls on absent folders, which
  // must log nothing.
  LogCapture quiet;
  EXPECT_EQ(CacheCleaner::Clean("Bundle"), 0u);  // missing is fine
  EXPECT_EQ(CacheCleaner::Clean("Dll"), 0u);
  EXPECT_TRUE(quiet.texts().empty());
}

TEST_F(CacheCleanerTest, LinksAreRemovedNotFollowed) {
  WriteFile(tmp / "outside" / "keep.txt", "keep");
  fs::create_directories(tmp / "data");
  fs::create_directory_symlink(tmp / "outside", tmp / "data" / "Dll");
  // One entry is the link itself; counting or removing the folder behind it would give more.
  EXPECT_EQ(CacheCleaner::Clean("Dll"), 1u);
  // Asks about the link without following it, because a plain exists check would answer for the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "data" / "Dll")));
  EXPECT_TRUE(fs::exists(tmp / "outside" / "keep.txt"));

  WriteFile(tmp / "data" / "Bundle" / "own.bundle", "x");
  fs::create_directory_symlink(tmp / "outside", tmp / "data" / "Bundle" / "link");
  CacheCleaner::Clean("Bundle");
  EXPECT_FALSE(fs::exists(tmp / "data" / "Bundle"));
  EXPECT_TRUE(fs::exists(tmp / "outside" / "keep.txt"));
}

TEST_F(CacheCleanerTest, RefusesNamesThatLeaveTheFolder) {
  WriteFile(tmp / "data" / "Dll" / "a.dll", "a");
  WriteFile(tmp / "other" / "b", "b");
  // "Dll/.." names the data folder itself. The last entry passes its length of 5 because a plain
  // literal would end at the NUL and become the valid name "Dll".
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../other", "Dll/..", "a/b", "/etc", "..\\other", std::string("Dll\0x", 5)})
    EXPECT_THROW(CacheCleaner::Clean(name), std::invalid_argument) << name;
  EXPECT_TRUE(fs::exists(tmp / "data" / "Dll" / "a.dll"));
  EXPECT_TRUE(fs::exists(tmp / "other" / "b"));
  // With no data path even a valid name is refused, as it would otherwise be taken relative to the
  // working directory.
  engine::Application::SetPersistentDataPath("");
  EXPECT_THROW(CacheCleaner::Clean("Dll"), std::invalid_argument);
}
