// The publishing tool as its users run it: a real process on real folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Each test gets its own folder, key pair and one-file source tree. `dir` must stay the first
// member, because the paths after it are built from it during construction.
struct GamestartContentTest : testing::Test {
  TempDir dir;
  fs::path key = dir / "content.key";
  fs::path publicKey = dir / "content_public_key.pem";
  fs::path src = dir / "src";
  fs::path out = dir / "out";
  fs::path versionJson = out / "Android" / "version.json";
  std::string stdoutText, stderrText;

  // Runs the tool to its end before reading its output. Both text members are replaced on each
  // call, so an assertion sees the latest run only.
  int Tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{GAMESTART_CONTENT_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    testing_support::ChildProcess child(argv, dir / "stdout", dir / "stderr");
    int status = child.Wait();
    stdoutText = ReadFile(dir / "stdout");
    stderrText = ReadFile(dir / "stderr");
    return status;
  }
  // Extra options go before the two folders, which come last as in the usage text.
  int Publish(int assetVersion, int contentVersion, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"publish", "--key", key.string(), "--asset-version", std::to_string(assetVersion),
                                  "--content-version", std::to_string(contentVersion)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(src.string());
    args.push_back(out.string());
    return Tool(args);
  }
  // The version is read as a JSON string; a bare number in its place would make get throw and fail
  // the test.
  std::string PublishedAssetVersion() {
    return nlohmann::json::parse(ReadFile(versionJson)).at("assetVersion").get<std::string>();
  }
  // Folders are recorded as well as file contents, so an empty folder left behind by a refused
  // publish also makes two snapshots differ.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(out))
      files[fs::relative(e.path(), out).string()] = e.is_regular_file() ? ReadFile(e.path()) : "<folder>";
    return files;
  }

  // A fatal failure here keeps the test body from running without a key pair.
  void SetUp() override {
    ASSERT_EQ(Tool({"keygen", key.string(), publicKey.string()}), 0) << stderrText;
    WriteFile(src / "Tevrin.Mono.dll", "module");
  }
};

}  // namespace

TEST_F(GamestartContentTest, HelpExplainsTheTwoVersionsAndTheKeyFiles) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"publish", "--help"}}) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(Tool(args), 0);
    EXPECT_EQ(stderrText, "");
    // These words must be on standard output, since help that was asked for is a result and not an
    // error.
    for (const char* topic : {"--asset-version", "--content-version", "--allow-lower-content-version",
                              "content.key", "content_public_key.pem", "secret", "package"})
      EXPECT_THAT(stdoutText, HasSubstr(topic));
  }
  // What help is not: a wrong call still says so, with status 2.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"upload"}, {"publish", "--content-versoin", "2"}}) {
    // The misspelled option is refused as unknown during the argument loop, before the missing
    // --key would be noticed.
    EXPECT_EQ(Tool(args), 2);
    EXPECT_THAT(stderrText, HasSubstr("usage:"));
  }
  // The key comes from the keygen run in SetUp; its mode must be exactly 0600, with no rights for
  // group or others.
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(GamestartContentTest, RefusesAContentVersionNotAboveThePublishedOne) {
  ASSERT_EQ(Publish(1, 5), 0) << stderrText;
  const auto before = Snapshot();
  // 4 is below the published version and 5 equals it; both are refused because the new one must be
  // strictly higher.
  for (int contentVersion : {4, 5}) {
    SCOPED_TRACE(contentVersion);
    // Asset version 2 has not been used yet, so the content version is the only thing to object
    // to. The successful publish further down uses 2 again, which shows that a refusal does not
    // use it up.
    EXPECT_EQ(Publish(2, contentVersion), 1);
    EXPECT_THAT(stderrText, HasSubstr("content version " + std::to_string(contentVersion) +
                                      " is not above the published 5"));
    EXPECT_THAT(stderrText, HasSubstr("--allow-lower-content-version"));
    EXPECT_EQ(Snapshot(), before) << "a refused publish leaves the server as it was";
  }

  // The override publishes, and says what it costs.
  EXPECT_EQ(Publish(2, 4, {"--allow-lower-content-version"}), 0) << stderrText;
  EXPECT_THAT(stderrText, HasSubstr("warning: content version 4 is not above the published 5"));
  EXPECT_EQ(PublishedAssetVersion(), "2");

  // The guard compares with what is published now, not with the highest ever.
  EXPECT_EQ(Publish(3, 5), 0) << stderrText;
  // 5 was published before, yet it draws no warning now, because the override has brought the
  // current version down to 4.
  EXPECT_THAT(stderrText, Not(HasSubstr("warning")));
  EXPECT_EQ(PublishedAssetVersion(), "3");
}

TEST_F(GamestartContentTest, APublishedSetItCannotReadIsRefusedUnlessOverridden) {
  ASSERT_EQ(Publish(1, 5), 0) << stderrText;
  // Cut-off JSON stands for a damaged version file.
  WriteFile(versionJson, "{");
  // 6 would pass the comparison with 5, so the refusal can come only from the unreadable file.
  EXPECT_EQ(Publish(2, 6), 1);
  EXPECT_THAT(stderrText, HasSubstr("cannot read the published content version"));
  EXPECT_THAT(stderrText, HasSubstr(versionJson.string()));
  // The guard runs before the set is written, so not even the folder of asset version 2 may
  // appear, and the damaged file must stay as it was.
  EXPECT_FALSE(fs::exists(out / "Android" / "2"));
  EXPECT_EQ(ReadFile(versionJson), "{");

  EXPECT_EQ(Publish(2, 6, {"--allow-lower-content-version"}), 0) << stderrText;
  EXPECT_THAT(stderrText, HasSubstr("warning: cannot read the published content version"));
  // Parsing succeeds again, so the override has also replaced the damaged file.
  EXPECT_EQ(PublishedAssetVersion(), "2");
}
