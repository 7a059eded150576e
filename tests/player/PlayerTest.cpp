/*
 * Runs the real player as a child process and judges it by its exit code, its output and the files
 * it leaves in the data folder. Most tests go through Run, which gives the player no terminal; the
 * last one forks it onto a pseudo-terminal and replays the bytes on a screen model. Tests that
 * need a broken or special package change the fixture's own copy first and then pass that copy
 * with --package. The exit codes expected are 0 for a finished game, 1 for a failed start, 2 for
 * bad options or a bad scene file, 3 for the frame limit and 4 for a cancelled pop-up.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "TerminalScreen.h"
#include "engine/Platform.h"
#include "support/TestSupport.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

struct Result {
  int code = -1;
  std::string out, err;
  // A closing newline adds no empty line: one printed line gives size 1, and an empty err gives no
  // lines at all.
  std::vector<std::string> errLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
};

class PlayerTest : public ::testing::Test {
 protected:
  // Runs the player without a terminal (stdin from /dev/null, output to files).
  Result Run(const std::vector<std::string>& args, bool withData = true) {
    std::string cmd = std::string("'") + GAMESTART_PLAYER_EXE + "'";
    if (withData) cmd += " --data '" + (tmp / "data").string() + "'";
    // The single quotes keep spaces and shell characters in an argument intact, so the argument
    // itself must not contain a single quote.
    for (auto& a : args) cmd += " '" + a + "'";
    // Both files are overwritten by each run, so a Result holds the output of its own run only,
    // while the data folder carries over to the next run.
    cmd += " </dev/null >'" + (tmp / "out").string() + "' 2>'" + (tmp / "err").string() + "'";
    int status = std::system(cmd.c_str());
    Result r;
    // -1 marks a status that is no normal exit, so it can't pass for one of the codes the tests
    // expect.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(tmp / "out");
    r.err = ReadFile(tmp / "err");
    return r;
  }
  // A copy of the sample package to break, with hot update off: these tests are about the
  // packaged module and the hand-over, which a downloaded build would replace.
  std::string Package() {
    fs::path p = tmp / "package";
    // The copy is made once and later calls return it with whatever changes the test has made. A
    // test that wants it whole again removes the folder first.
    if (!fs::exists(p)) {
      fs::copy(GAMESTART_PACKAGE_DIR, p, fs::copy_options::recursive);
      std::string scene = ReadFile(p / "scene.json");
      // 20 is the length of the text searched for, quotes included. If scene.json spelled it
      // differently, find would give npos and replace would throw, so the test fails instead of
      // running with hot update on.
      scene.replace(scene.find("\"isOpenHotFix\": true"), 20, "\"isOpenHotFix\": false");
      WriteFile(p / "scene.json", scene);
    }
    return p.string();
  }
  // Goes through Package(), so the copy exists before a module is put into it; copy_file would
  // fail on a module already there without overwrite_existing.
  void UseModule(const std::string& variant) {
    fs::copy_file(std::string(GAMESTART_TEST_MODULES) + "/" + variant + "/Tevrin.Mono.dll",
                  fs::path(Package()) / "Dll" / "Tevrin.Mono.dll", fs::copy_options::overwrite_existing);
  }
  std::string Log() { return ReadFile(tmp / "data" / "gamestart.log"); }
  // GoogleTest builds a new fixture for each test, and with it a new TempDir; runs within one test
  // share its data folder.
  TempDir tmp;
};

}  // namespace

TEST_F(PlayerTest, StartsTheSampleGameTwice) {
  // The first run starts without a data folder and has everything to fetch and unpack; the second
  // meets what the first left, so the bars are only required of the first.
  for (int run = 0; run < 2; ++run) {
    Result r = Run({"--language", "ChineseSimplified", "--fps", "200"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The published sample set holds a newer build than the package.
    EXPECT_NE(r.out.find("message: Tevrin.Mono build 2 running"), std::string::npos) << r.out;
    // Each bar says what it follows, bytes in binary units, with a percent; never an exponent.
    if (run == 0) {
      EXPECT_TRUE(std::regex_search(r.out, std::regex("progress: checking files [0-9]+/[0-9]+ [0-9]+%"))) << r.out;
      EXPECT_TRUE(std::regex_search(r.out, std::regex("progress: downloading [0-9.]+ (B|KiB|MiB)/[0-9.]+ (KiB|MiB) [0-9]+%")))
          << r.out;
      // Three small entries may be unpacked within one frame (a slow build), with no bar drawn.
      if (r.out.find("message: 正在解压资源（首次解压不消耗流量）…\nprogress: ") != std::string::npos) {
        EXPECT_TRUE(std::regex_search(r.out, std::regex("progress: unpacking [0-9]+/[0-9]+ entries [0-9]+%"))) << r.out;
      }
      // Catches a number such as 1.5e+06, the form a stream gives a large floating-point value by
      // default.
      EXPECT_FALSE(std::regex_search(r.out, std::regex("[0-9][eE][-+]?[0-9]"))) << r.out;
    }
  }
  std::string log = Log();
  EXPECT_NE(log.find("assembly——typeGameApplction"), std::string::npos);
  EXPECT_NE(log.find("GameApplction.StartGame LoadType=1"), std::string::npos);
  EXPECT_NE(ReadFile(tmp / "data" / "analytics.jsonl").find("EnterGame"), std::string::npos);
}

TEST_F(PlayerTest, VerboseCopiesLogLinesToStderr) {
  Result r = Run({"--verbose", "--app-version", "2.0", "--screen", "1080x2400", "--dpi", "440"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("清除资源文件夹2.0   "), std::string::npos) << r.err;
}

TEST_F(PlayerTest, PrivateModuleCopyComesFirst) {
  WriteFile(tmp / "data" / "prefs.json", R"({"assetMD5": "1.0.0"})");  // no clean-up on this start
  fs::create_directories(tmp / "data" / "Dll");
  fs::copy_file(std::string(GAMESTART_TEST_MODULES) + "/build2/Tevrin.Mono.dll", tmp / "data" / "Dll" / "Tevrin.Mono.dll");
  Result r = Run({});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Tevrin.Mono build 2 running"), std::string::npos) << r.out;
}

TEST_F(PlayerTest, BadOptionsExitTwoWithOneLine) {
  // Run puts --data before these arguments, so a lone --asset-url is the last word of the command
  // and really has no value.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--nope"}, {"--frames", "0"}, {"--fps", "fast"}, {"--screen", "1080"}, {"--screen", "0x5"},
           {"--dpi", "-1"}, {"--language", "Klingon"}, {"--verbose=1"}, {"--asset-url"}, {"--fps", "0"},
           {"--retries", "-1"}, {"--retries", "many"},
           {"--package", (tmp / "missing").string()}}) {
    Result r = Run(args);
    EXPECT_EQ(r.code, 2) << args[0];
    ASSERT_FALSE(r.errLines().empty()) << args[0];
    EXPECT_TRUE(r.errLines()[0].starts_with("gamestart: ")) << r.err;
  }
  Result help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--asset-url URL"), std::string::npos);
  EXPECT_NE(help.out.find("--retries N"), std::string::npos);
}

TEST_F(PlayerTest, HelpNamesEveryLanguageItTakes) {
  Result help = Run({"--help"});
  const std::string head = "(default: from the locale):";
  auto from = help.out.find(head), to = help.out.find("(numbered");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // Moves past the heading, so that only the words between it and "(numbered" are parsed as
  // languages.
  from += head.size();
  std::istringstream words(help.out.substr(from, to - from));
  std::set<int> named;
  for (std::string w; words >> w;) {
    engine::SystemLanguage language;
    ASSERT_TRUE(engine::ParseSystemLanguage(w, language)) << w;
    // The set's size is the number expected next: the first name must be 0, the second 1. A name
    // listed twice fails too, because the size has already moved past its number.
    EXPECT_EQ(static_cast<int>(language), static_cast<int>(named.size())) << w << " is listed in number order";
    named.insert(static_cast<int>(language));
  }
  // Unknown has to be the highest number, so the values 0 to Unknown make Unknown + 1 names, and a
  // language left out of the help shows up as a smaller count.
  EXPECT_EQ(named.size(), static_cast<size_t>(engine::SystemLanguage::Unknown) + 1);
}

TEST_F(PlayerTest, BadSceneFileExitsTwoNamingTheField) {
  std::string package = Package();
  std::string scene = ReadFile(package + "/scene.json");
  // A 1 keeps the file valid JSON, so the error has to come from the type of the field and not
  // from parsing.
  scene.replace(scene.find("\"isLoadDll\": true"), 17, "\"isLoadDll\": 1");
  WriteFile(package + "/scene.json", scene);
  Result r = Run({"--package", package});
  EXPECT_EQ(r.code, 2);
  ASSERT_EQ(r.errLines().size(), 1u) << r.err;
  EXPECT_NE(r.err.find("object \"GameStart\", component GameStart, field \"isLoadDll\""), std::string::npos) << r.err;
}

TEST_F(PlayerTest, StartUpFailuresExitNonZeroWithOneLine) {
  struct Case {
    const char* name;
    std::function<void()> breakPackage;
    const char* line;
  };
  for (const auto& c : std::vector<Case>{
           {"no module", [&] { fs::remove(fs::path(Package()) / "Dll" / "Tevrin.Mono.dll"); },
            "no assembly named Tevrin.Mono"},
           {"no entry type", [&] { UseModule("no_type"); }, "assembly Tevrin.Mono has no type GameApplction"},
           {"not IGameStart", [&] { UseModule("not_igamestart"); }, "GameApplction does not implement IGameStart"},
           {"no constructor", [&] { UseModule("no_default_constructor"); }, "has no constructor without arguments"},
           {"no text table", [&] { fs::remove(fs::path(Package()) / "Resources" / "StartGameLanguageHKConfig.json"); },
            "text resource \"StartGameLanguageHKConfig\" is missing"},
           {"duplicate text ID",
            [&] {
              WriteFile(fs::path(Package()) / "Resources" / "StartGameLanguageHKConfig.json",
                        R"({"configList":[{"ID":7,"txt":"a"},{"ID":7,"txt":"b"}]})");
            },
            "ID 7 appears twice"},
           {"no shader collection",
            [&] {
              std::string scene = ReadFile(Package() + "/scene.json");
              // The 16 characters include the quotes, so the field becomes a JSON null and not the
              // string "null".
              scene.replace(scene.find("\"StartupShaders\""), 16, "null");
              WriteFile(Package() + "/scene.json", scene);
            },
            "ShaderVariantCollection is not set"},
       }) {
    SCOPED_TRACE(c.name);
    // Without this, Package() would hand back the copy the previous case broke: the shader case,
    // for instance, would still meet the doubled ID 7.
    fs::remove_all(tmp / "package");
    c.breakPackage();
    Result r = Run({"--package", Package(), "--language", "English"});
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.errLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("running"), std::string::npos);  // the game never started
  }
  // The entry type's line is logged alone when the type is missing.
  fs::remove_all(tmp / "package");
  UseModule("no_type");
  Run({"--package", Package()});
  // The newline in the searched text proves that nothing follows "type"; when the type is found,
  // its name stands there, as the first test expects.
  EXPECT_NE(Log().find("INFO assembly——type\n"), std::string::npos);
}

TEST_F(PlayerTest, PopupAnswersWithoutTerminal) {
  UseModule("popup");
  // With no terminal to ask, the pop-up counts as cancelled and the player quits with 4; the run
  // with --yes below accepts it and finishes.
  Result cancel = Run({"--package", Package(), "--language", "ChineseTraditional"});
  EXPECT_EQ(cancel.code, 4);
  EXPECT_NE(cancel.out.find("popup: 網路錯誤 | continue? [確定] [取消]"), std::string::npos) << cancel.out;
  // With no failure of the update to name, the window's own text says what was cancelled.
  EXPECT_EQ(cancel.errLines(), std::vector<std::string>{"gamestart: pop-up window 網路錯誤 | continue?; see " +
                                                        (tmp / "data" / "gamestart.log").string()});
  Result ok = Run({"--package", Package(), "--yes"});
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  EXPECT_NE(ok.out.find("popup: closed"), std::string::npos) << ok.out;
}

TEST_F(PlayerTest, FramesLimitStopsAnUnfinishedGame) {
  UseModule("never_finishes");
  WriteFile(tmp / "data" / "prefs.json", R"({"assetMD5": "1.0.0"})");  // unpacked before: no copy to wait for
  Result r = Run({"--package", Package(), "--frames", "5", "--fps", "1000"});
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("stopped after 5 frames"), std::string::npos) << r.err;
  // Shows that the game was really running when the limit ended it, so code 3 doesn't come from a
  // failed start.
  EXPECT_NE(r.out.find("message: still loading"), std::string::npos);
}

TEST_F(PlayerTest, SampleGameCapturesTheGuiCameraAndFiresItsAudioEvent) {
  Result r = Run({"--fps", "200", "--screen", "1536x2048"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string log = Log();
  EXPECT_NE(log.find("FMOD event event:/UI/EnterGame"), std::string::npos) << log;
  EXPECT_NE(log.find("finish OnFinishCameraStackRendering"), std::string::npos) << log;
  // The frame that hands over draws the camera before the run ends.
  EXPECT_NE(log.find("GuiCamera captured: 1 copy"), std::string::npos) << log;
}

// A pseudo-terminal as the player's terminal: --verbose prints every log line above the live
// view, and the view's redraws overwrite none of them.
TEST_F(PlayerTest, VerboseOnATerminalLosesNoLogLine) {
  int master = -1;
  // The child gets the pseudo-terminal as its stdin, stdout and stderr, and the parent reads all
  // it prints from master.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string data = (tmp / "data").string();
    execl(GAMESTART_PLAYER_EXE, GAMESTART_PLAYER_EXE, "--data", data.c_str(), "--verbose", "--fps", "200", nullptr);
    // Reached only if execl fails. _exit leaves without running the exit handlers copied from the
    // test process, and 127 then fails the exit code check below.
    _exit(127);
  }
  std::string bytes;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // The 60 seconds limit each wait for output, not the whole run.
    if (poll(&p, 1, 60000) <= 0) break;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the player has closed the terminal
    bytes.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Closed only after waitpid: closing master hangs up the terminal, and a player still running
  // would get SIGHUP.
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  TerminalScreen screen;
  // The screen model applies the cursor movements, so a log line overwritten by a redraw is
  // missing from Rows() even though its bytes were sent.
  screen.Feed(bytes);
  std::set<std::string> shown;
  const std::regex stamp("^[0-9]{2}:[0-9]{2}:[0-9]{2} ");
  // The time is cut from the rows here and from the log lines below, so the two are compared by
  // their text alone.
  for (auto& row : screen.Rows()) shown.insert(std::regex_replace(row, stamp, ""));
  std::istringstream log(Log());
  int lines = 0;
  for (std::string l; std::getline(log, l); ++lines)
    EXPECT_TRUE(shown.count(std::regex_replace(l, stamp, ""))) << "lost: " << l;
  // With an empty log the loop above would pass without comparing anything.
  EXPECT_GT(lines, 20);
  // The view is drawn last: the message, then the bar.
  auto rows = screen.Rows();
  // Has to stop the test, since size() - 2 would wrap around with fewer than two rows.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2], "Tevrin.Mono build 2 running");
  EXPECT_TRUE(rows.back().starts_with("[")) << rows.back();
}
