/*
 * Runs the real player twice on one data directory, killing the first run partway through
 * unpacking. The first half of the test checks what the killed run left behind, the second that a
 * plain restart completes the work and records the version. Both runs share their arguments and
 * output files, so the second starts from exactly what the first left.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "support/ChildProcess.h"
#include "support/Polling.h"
#include "support/TestSupport.h"
#include "support/ZipFixtures.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> PlayerArgs(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {GAMESTART_PLAYER_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A directory that does not exist yet sets ec and counts as 0, so polling can begin before the
// player has created it.
std::size_t CountFiles(const fs::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

}  // namespace

// A player killed while it unpacks has recorded nothing; the next start unpacks everything again
// and only then records the version.
TEST(UnpackRestart, KilledMidwayThenCompletedByTheNextStart) {
  TempDir tmp;
  const fs::path package = tmp / "package", data = tmp / "data";
  // The test works on a copy because it writes its own assetBundle.zip into the package.
  fs::copy(GAMESTART_PACKAGE_DIR, package, fs::copy_options::recursive);
  std::vector<ZipItem> items;
  // The leading "assets/" is not part of the unpacked path: "assets/f0" is looked for as Bundle/f0
  // below.
  for (int i = 0; i < 600; ++i) items.push_back({"assets/f" + std::to_string(i), NoiseBytes(8192, i)});
  WriteZip(package / "assetBundle.zip", items);
  const std::vector<std::string> args = {"--data", data.string(), "--package", package.string()};

  ChildProcess first(PlayerArgs(args), tmp / "out", tmp / "err", ChildProcess::Output::Append);
  ASSERT_TRUE(first.started());
  // Four workers with their 10 ms pauses need about 1.5 s for 600 entries: stop at a tenth.
  bool midway = WaitUntil([&] { return CountFiles(data / "Bundle") >= 60; }, std::chrono::seconds(30));
  // The child is stopped before midway is asserted, so the counts that follow read a directory it
  // no longer changes.
  first.Kill();
  // A player that had already finished by itself would give 0 here.
  EXPECT_EQ(first.TermSignal(), SIGKILL);
  ASSERT_TRUE(midway) << ReadFile(tmp / "err");
  EXPECT_LT(CountFiles(data / "Bundle"), items.size());
  const auto prefs = data / "prefs.json";
  EXPECT_TRUE(!fs::exists(prefs) || ReadFile(prefs).find("assetMD5") == std::string::npos);

  ChildProcess second(PlayerArgs(args), tmp / "out", tmp / "err", ChildProcess::Output::Append);
  EXPECT_EQ(second.Wait(), 0) << ReadFile(tmp / "err");
  EXPECT_EQ(CountFiles(data / "Bundle"), items.size());  // nothing else: no temporary left
  // Steps of 37 compare 17 files, f0 to f592, byte for byte.
  for (int i = 0; i < 600; i += 37) EXPECT_EQ(ReadFile(data / "Bundle" / ("f" + std::to_string(i))), items[i].data);
  EXPECT_NE(ReadFile(prefs).find("\"assetMD5\""), std::string::npos);
  const std::string log = ReadFile(data / "gamestart.log");
  // Equal first and last positions mean at most one occurrence. They are also equal when the text
  // is absent, which the next check rules out.
  EXPECT_EQ(log.find("server assetMD5 1.0.0"), log.rfind("server assetMD5 1.0.0"));
  EXPECT_NE(log.find("server assetMD5 1.0.0"), std::string::npos);
}
