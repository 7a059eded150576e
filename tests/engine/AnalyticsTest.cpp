/*
 * Logs events through the engine and reads analytics.jsonl back, parsing every line as JSON. Each
 * test first points the persistent data path at its own TempDir, because that path decides where
 * the events land. The tests cover the record's shape, concurrent writers, and a write that fails.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine/Analytics.h"
#include "engine/Platform.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::TempDir;

namespace {
// parse throws on a torn or interleaved line, so reading the file also checks that each line is
// one whole JSON value.
std::vector<nlohmann::json> Lines(const std::filesystem::path& file) {
  std::istringstream in(testing_support::ReadFile(file));
  std::vector<nlohmann::json> out;
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}
// "YYYY-MM-DDTHH:MM:SS.mmmZ"
bool IsUtcStamp(const std::string& s) {
  // A 'd' accepts any digit and every other character must match itself.
  const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i]) return false;
  return true;
}
}  // namespace

TEST(Analytics, AppendsOneJsonLinePerEvent) {
  TempDir dir;
  Application::SetPersistentDataPath(dir.str());
  Analytics::LogEvent("EnterGame");
  Analytics::LogEvent("Download", {{"file", "a.dll"}, {"结果", "成功"}});

  auto lines = Lines(dir / "analytics.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["event"], "EnterGame");
  // Without parameters the record still holds an empty object; a missing key would read as null
  // and fail here.
  EXPECT_EQ(lines[0]["params"], nlohmann::json::object());
  EXPECT_EQ(lines[1]["params"], nlohmann::json({{"file", "a.dll"}, {"结果", "成功"}}));
  for (auto& l : lines) EXPECT_TRUE(IsUtcStamp(l["time"].get<std::string>())) << l;
}

TEST(Analytics, EventsFromSeveralThreadsStayWhole) {
  TempDir dir;
  Application::SetPersistentDataPath(dir.str());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // The long padding gives unsynchronised writes room to interleave; 4 threads of 50 events
      // make 200 lines.
      for (int i = 0; i < 50; ++i) Analytics::LogEvent("e", {{"t", std::to_string(t)}, {"pad", std::string(500, 'p')}});
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(Lines(dir / "analytics.jsonl").size(), 200u);  // every line parses
}

TEST(Analytics, FailureIsLoggedNotThrown) {
  TempDir dir;
  Application::SetPersistentDataPath((dir / "missing").string());
  testing_support::LogCapture log;
  EXPECT_NO_THROW(Analytics::LogEvent("EnterGame"));
  EXPECT_TRUE(log.Contains("analytics event EnterGame not recorded"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}
