#include <gtest/gtest.h>

#include <filesystem>

#include "content_update/HotSyncContent.h"
#include "engine/Errors.h"
#include "engine/Platform.h"
#include "engine/net/Url.h"
#include "support/TestSupport.h"

using ThirdParty::HotSyncContent;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class HotSyncContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::SetPersistentDataPath((tmp / "data").string());
    engine::Application::SetStreamingAssetsPath((tmp / "package").string());
    fs::create_directories(tmp / "package" / "Dll");
  }
  std::string data() const { return (tmp / "data").string(); }
  std::string package() const { return (tmp / "package").string(); }
  TempDir tmp;
};

}  // namespace

TEST(HotSyncContentFormat, FormatSpeedTable) {
  struct Case {
    float kb;
    const char* text;
  };
  for (auto c : {Case{0, "0.00 KB/s"}, Case{1023, "1023.00 KB/s"}, Case{1023.99f, "1023.99 KB/s"},
                 Case{1024, "1.02 MB/s"}, Case{1500, "1.50 MB/s"}, Case{2000, "2.00 MB/s"}})
    EXPECT_EQ(HotSyncContent::FormatSpeed(c.kb), c.text) << c.kb;
}

TEST(HotSyncContentFormat, DefaultsAndLists) {
  EXPECT_EQ(HotSyncContent::AssetURL, "http://127.0.0.1:8080/resource/010test");
  EXPECT_EQ(HotSyncContent::platform, "Android");
  const auto& a = HotSyncContent::HotFixDll();
  EXPECT_EQ(&a, &HotSyncContent::HotFixDll());  // the same object, not a copy
  ASSERT_EQ(a.size(), 11u);
  EXPECT_EQ(a.front(), "init");
  EXPECT_EQ(a[7], "Tevrin.Mono.dll");
  for (size_t i = 1; i < a.size(); ++i) EXPECT_TRUE(a[i].ends_with(".dll")) << a[i];
  const auto& m = HotSyncContent::AOTMetaAssemblyNames();
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(m.back(), "ThirdParty.dll");
}

TEST(HotSyncContentFormat, Join) {
  struct Case {
    const char *a, *b, *out;
  };
  for (auto c : {Case{"/x", "y", "/x/y"}, Case{"/x/", "y", "/x/y"}, Case{"/x", "/abs", "/abs"}, Case{"", "y", "y"},
                 Case{"/x", "", "/x"}})
    EXPECT_EQ(HotSyncContent::Join(c.a, c.b), c.out) << c.a << " + " << c.b;
}

TEST_F(HotSyncContentTest, AppHotfixResPathCreatesAndLogsOnlyWhenMissing) {
  std::string p = data() + "/Dll/";
  {
    LogCapture log;
    EXPECT_EQ(HotSyncContent::AppHotfixResPath(), p);
    EXPECT_TRUE(fs::is_directory(p));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"创建目录：" + p});
  }
  {
    LogCapture log;
    HotSyncContent::AppHotfixResPath();
    EXPECT_TRUE(log.texts().empty());
  }
  fs::remove_all(p);
  LogCapture log;
  HotSyncContent::AppHotfixResPath();
  EXPECT_EQ(log.Count("创建目录："), 1);
}

TEST_F(HotSyncContentTest, AppHotfixResPathFailureReachesCaller) {
  WriteFile(tmp / "data" / "Dll", "a file where the folder should be");
  EXPECT_THROW(HotSyncContent::AppHotfixResPath(), fs::filesystem_error);
  EXPECT_THROW(HotSyncContent::GetResPath("a.txt"), fs::filesystem_error);
}

TEST_F(HotSyncContentTest, PrivateCopyFirstThenPackaged) {
  WriteFile(tmp / "data" / "Dll" / "here.dll", "x");
  EXPECT_EQ(HotSyncContent::GetResPath("here.dll"), data() + "/Dll/here.dll");
  EXPECT_EQ(HotSyncContent::GetWebRequestPath("here.dll"), "file://" + data() + "/Dll/here.dll");
  EXPECT_EQ(HotSyncContent::GetDllWebRequestPath("here.dll"), "file://" + data() + "/Dll/here.dll");
  EXPECT_EQ(HotSyncContent::GetWebRequestPath("here.dll").find(":///"), std::string("file").size());

  // Absent: GetResPath falls back to the packaged folder, the Dll rule to its "Dll" folder.
  EXPECT_EQ(HotSyncContent::GetResPath("gone.dll"), package() + "/gone.dll");
  EXPECT_EQ(HotSyncContent::GetWebRequestPath("gone.dll"), "file://" + package() + "/gone.dll");
  EXPECT_EQ(HotSyncContent::GetDllWebRequestPath("gone.dll"), "file://" + package() + "/Dll/gone.dll");

  // A folder at the private candidate is no private copy.
  fs::create_directories(tmp / "data" / "Dll" / "dir.dll");
  EXPECT_EQ(HotSyncContent::GetResPath("dir.dll"), package() + "/dir.dll");

  // A rooted name stands alone after either join.
  EXPECT_EQ(HotSyncContent::GetResPath("/nowhere/x"), "/nowhere/x");
  EXPECT_EQ(HotSyncContent::GetDllWebRequestPath("/nowhere/x"), "file:///nowhere/x");
}

// Folders and names with characters that mean something in an address still name the same file.
TEST_F(HotSyncContentTest, AddressesOfOddlyNamedFoldersReadBackAsTheirFiles) {
  const std::string package = (tmp / "pkg dir #1 50%").string();
  engine::Application::SetStreamingAssetsPath(package);
  WriteFile(tmp / "data" / "Dll" / "private?.dll", "x");
  struct Case {
    std::string address, path;
  };
  for (const auto& c : {Case{HotSyncContent::GetWebRequestPath("a b.zip"), package + "/a b.zip"},
                        Case{HotSyncContent::GetDllWebRequestPath("a#b.dll"), package + "/Dll/a#b.dll"},
                        Case{HotSyncContent::GetDllWebRequestPath("private?.dll"), data() + "/Dll/private?.dll"}}) {
    EXPECT_TRUE(c.address.starts_with("file:///")) << c.address;
    EXPECT_EQ(engine::net::LocalPathOf(c.address), c.path) << c.address;
  }
}

TEST_F(HotSyncContentTest, PackagedAddressKeptAsIs) {
  engine::Application::SetStreamingAssetsPath("jar:file:///app.apk!/assets");
  EXPECT_EQ(HotSyncContent::GetWebRequestPath("a.zip"), "jar:file:///app.apk!/assets/a.zip");
  EXPECT_EQ(HotSyncContent::GetDllWebRequestPath("a.dll"), "jar:file:///app.apk!/assets/Dll/a.dll");
  EXPECT_EQ(HotSyncContent::RootStreamingURL(), "jar:file:///app.apk!/assets");
}

TEST(VersionInfoJson, RoundTripAndBadTypes) {
  using ThirdParty::DownloadSystem::versionInfo;
  versionInfo v = nlohmann::json::parse(R"({"version":"1.2","isHotFix":true,"apkVersion":null,"extra":1})");
  EXPECT_EQ(v.version, "1.2");
  EXPECT_FALSE(v.buildVersion.has_value());
  EXPECT_FALSE(v.apkVersion.has_value());
  EXPECT_TRUE(v.isHotFix);
  versionInfo back = nlohmann::json(v);
  EXPECT_EQ(back.version, "1.2");
  EXPECT_TRUE(back.isHotFix);
  EXPECT_THROW((void)nlohmann::json::parse(R"({"version":3})").get<versionInfo>(), engine::FormatError);
  EXPECT_THROW((void)nlohmann::json::parse(R"({"isHotFix":"yes"})").get<versionInfo>(), engine::FormatError);
}
