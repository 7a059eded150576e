// The whole start-up path with hot update, through the built player: the published sample set,
// nginx on 127.0.0.1, and a process killed in the middle of a download.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "engine/Signature.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "support/Polling.h"
#include "support/TestSupport.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Serves a folder like nginx, but 1 KiB every 5 ms, so that a download can be caught halfway.
class SlowFolderServer {
 public:
  explicit SlowFolderServer(fs::path root) : root_(std::move(root)) {
    // The expression captures the path after the leading slash, which is then looked up below the
    // root folder. A name with ".." in it, or one that is no regular file, gets a 404.
    server_.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      auto path = root_ / req.matches[1].str();
      if (req.matches[1].str().find("..") != std::string::npos || !fs::is_regular_file(path)) {
        res.status = 404;
        return;
      }
      // The provider below runs after this handler has returned, so the body is shared with it and
      // not kept as a local.
      auto body = std::make_shared<std::string>(ReadFile(path));
      res.set_content_provider(body->size(), "application/octet-stream",
                               [this, body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Returning false breaks off the transfer, so a long body does
                                 // not hold up the destructor.
                                 if (stopping_) return false;
                                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 // Writes at most 1024 bytes per call and is called again with the
                                 // next offset. A file of 256 KiB takes 256 calls, so at least
                                 // 1.28 s.
                                 return sink.write(body->data() + offset, std::min<size_t>(length, 1024));
                               });
    });
    // The port is bound here, before the thread starts, so url() is known as soon as the
    // constructor returns; waiting for is_running() makes the server ready by then too.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    WaitUntil([this] { return server_.is_running(); });
  }
  ~SlowFolderServer() {
    // The order matters: the flag releases transfers in progress, stop() ends the listening loop,
    // and join() waits for the thread while the members it uses still exist. Destroying a thread
    // that has not been joined would terminate the process.
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  fs::path root_;
  httplib::Server server_;
  // Written by the thread that destroys the server and read by those that serve requests, hence
  // atomic.
  std::atomic<bool> stopping_{false};
  int port_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: bound, then closed.
int DeadPort() {
  // The zeroed sin_port asks the system to choose a port, and getsockname then reads back which
  // one it was.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("cannot find a free port");
  close(fd);
  return ntohs(a.sin_port);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A closing newline adds no empty line, so a size of 1 means that exactly one line was written.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

int CountOf(const std::string& text, const std::string& needle) {
  int n = 0;
  // The search resumes one character further on, so overlapping finds count too: "aa" occurs twice
  // in "aaa".
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class ContentUpdateTest : public testing::Test {
 protected:
  TempDir tmp;
  fs::path data = tmp / "data";

  // Reads `data` at the time of the call, so a test may move the data folder as long as it does so
  // before the first run.
  std::vector<std::string> Command(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {GAMESTART_PLAYER_EXE, "--data", data.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  std::unique_ptr<ChildProcess> Spawn(const std::vector<std::string>& args) {
    // The output files have the same names for each child, so Out() and Err() are to be read after
    // the run they concern.
    auto child = std::make_unique<ChildProcess>(Command(args), tmp / "out", tmp / "err");
    if (!child->started()) throw std::runtime_error("cannot start the player");
    return child;
  }
  int Run(const std::vector<std::string>& args) { return Spawn(args)->Wait(); }
  std::string Out() { return ReadFile(tmp / "out"); }
  std::vector<std::string> Err() { return Lines(ReadFile(tmp / "err")); }
  std::string SeeLog() { return "; see " + (data / "gamestart.log").string(); }
  std::string Log() { return ReadFile(data / "gamestart.log"); }

  // The sample game's newer build published with a key of this test, served from `server`.
  fs::path server = tmp / "server";
  fs::path publicKey = tmp / "content_public_key.pem";
  // Publishes the module whose output says "build 2", so that a test can tell it from the packaged
  // one, which says "build 1".
  void PublishNewerBuild(const std::map<std::string, std::string>& extra = {}) {
    Publish(std::string(GAMESTART_TEST_MODULES) + "/build2/Tevrin.Mono.dll", extra);
  }
  void Publish(const fs::path& module, const std::map<std::string, std::string>& extra = {}) {
    // A new key pair per call. Its public half goes to `publicKey`, which the player must be given
    // with --content-key or it will reject the set.
    auto keys = engine::Signature::GenerateKeyPair();
    WriteFile(tmp / "content.key", keys.privatePem);
    WriteFile(publicKey, keys.publicPem);
    fs::create_directories(tmp / "src");
    // copy_file throws if the destination exists, so a test can publish once.
    fs::copy_file(module, tmp / "src" / "Tevrin.Mono.dll");
    for (const auto& [name, content] : extra) WriteFile(tmp / "src" / name, content);
    auto command = std::string("'") + GAMESTART_CONTENT_TOOL + "' publish --key '" + (tmp / "content.key").string() +
                   "' --asset-version 1 --content-version 1 '" + (tmp / "src").string() + "' '" + server.string() +
                   "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
};

}  // namespace

TEST_F(ContentUpdateTest, PlayerWithoutOptionsDownloadsTheNewerBuildOnceAndRunsIt) {
  // Neither an asset address nor a key is given, so this run rests on the player's defaults.
  EXPECT_EQ(Run({"--fps", "200"}), 0) << ReadFile(tmp / "err");
  EXPECT_NE(Out().find("Tevrin.Mono build 2 running"), std::string::npos) << Out();
  EXPECT_TRUE(fs::is_regular_file(data / "Dll" / "Tevrin.Mono.dll"));

  EXPECT_EQ(Run({"--fps", "200"}), 0) << ReadFile(tmp / "err");
  EXPECT_NE(Out().find("Tevrin.Mono build 2 running"), std::string::npos) << Out();
  auto log = Log();
  // The log holds both runs: the content was accepted twice, but downloaded once.
  EXPECT_EQ(CountOf(log, "update: downloading "), 1) << "the second start downloads nothing";
  EXPECT_EQ(CountOf(log, "update: accepted content version 1"), 2);
}

TEST_F(ContentUpdateTest, AnAlteredModuleOnTheServerIsNeverLoaded) {
  PublishNewerBuild();
  auto served = server / "Android" / "1" / "Dll" / "Tevrin.Mono.dll";
  auto bytes = ReadFile(served);
  // Flips four bits of one byte in the middle. The size stays as listed, so the MD5 is what must
  // catch it.
  bytes[bytes.size() / 2] ^= 0x55;
  WriteFile(served, bytes);
  NginxServer nginx(server);
  // Without a terminal the pop-up is answered Cancel.
  EXPECT_EQ(Run({"--asset-url", nginx.url(), "--content-key", publicKey.string()}), 4);
  // Matches either build, so neither the altered module nor the packaged one may have run.
  EXPECT_EQ(Out().find("running"), std::string::npos) << Out();
  EXPECT_NE(Log().find("update: MD5 mismatch, not used: Tevrin.Mono.dll"), std::string::npos);
  EXPECT_FALSE(fs::exists(data / "Dll" / "Tevrin.Mono.dll"));
  // The cancelled run says why, and where to read more.
  auto err = Err();
  ASSERT_EQ(err.size(), 1u) << ReadFile(tmp / "err");
  EXPECT_TRUE(err[0].starts_with("gamestart: update: MD5 check failed: " + nginx.url() +
                                  "/Android/1/Dll/Tevrin.Mono.dll: not its listed MD5 "))
      << err[0];
  EXPECT_TRUE(err[0].ends_with(SeeLog())) << err[0];
}

TEST_F(ContentUpdateTest, YesAgainstADeadServerGivesUpAfterItsRetries) {
  const std::string address = "http://127.0.0.1:" + std::to_string(DeadPort());
  // Two retries make three attempts: the first and second failures are answered OK, the third
  // Cancel, which the counts below confirm.
  auto player = Spawn({"--asset-url", address, "--yes", "--retries", "2", "--fps", "200"});
  // Pauses of 1 and 2 s, then Cancel: well inside the limit, and not endless.
  EXPECT_EQ(player->Wait(std::chrono::seconds(60)), 4);
  auto log = Log();
  EXPECT_EQ(CountOf(log, "pop-up window answered OK"), 2) << log;
  EXPECT_EQ(CountOf(log, "pop-up window answered Cancel"), 1) << log;
  auto err = Err();
  ASSERT_EQ(err.size(), 1u) << ReadFile(tmp / "err");
  EXPECT_TRUE(err[0].starts_with("gamestart: gave up after 2 retries: update: version.json download failed: " +
                                  address + "/Android/version.json: "))
      << err[0];
  EXPECT_NE(err[0].find("Couldn't connect to server"), std::string::npos) << err[0];
  EXPECT_TRUE(err[0].ends_with(SeeLog())) << err[0];
}

TEST_F(ContentUpdateTest, WithoutAContentKeyTheRunSaysSoAndStartsThePackagedGame) {
  auto package = tmp / "package";
  // A copy, so that removing the key leaves the built package intact for the other tests.
  fs::copy(GAMESTART_PACKAGE_DIR, package, fs::copy_options::recursive);
  fs::remove(package / "content_public_key.pem");
  EXPECT_EQ(Run({"--package", package.string()}), 0) << ReadFile(tmp / "err");
  auto err = Err();
  ASSERT_EQ(err.size(), 1u) << ReadFile(tmp / "err");
  // Compared as a whole line: this message has no pointer to the log at its end, unlike those of
  // cancelled runs.
  EXPECT_EQ(err[0], "gamestart: update: no content key: " + (package / "content_public_key.pem").string() +
                        ": nothing downloaded is fetched or loaded");
  EXPECT_NE(Out().find("Tevrin.Mono build 1 running"), std::string::npos) << Out();
}

TEST_F(ContentUpdateTest, ARelativeAssetUrlIsALocalFolder) {
  // The name has a space and a "#" in it. It is set before publishing, because Publish writes to
  // `server`.
  server = tmp / "content #1";
  PublishNewerBuild();
  // Run through a shell so that the working folder can be changed, as both "data" and the asset
  // folder are relative here. The output goes to the same two files that Out() and the failure
  // message read.
  auto command = "cd '" + tmp.str() + "' && '" + GAMESTART_PLAYER_EXE + "' --data data --asset-url 'content #1/' " +
                 "--content-key '" + publicKey.string() + "' </dev/null >out 2>err";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(tmp / "err");
  // Read as a host name, or as an address with "#" unencoded, it would not reach build 2.
  EXPECT_NE(Out().find("Tevrin.Mono build 2 running"), std::string::npos) << Out();
}

TEST_F(ContentUpdateTest, KilledHalfwayThenANewStartCompletes) {
  // The size sets how long the download lasts: at 1 KiB every 5 ms it takes at least 1.28 s, which
  // gives the polling below time to see it unfinished.
  PublishNewerBuild({{"big.bin", std::string(256 * 1024, 'b')}});
  {
    SlowFolderServer slow(server);
    auto player = Spawn({"--asset-url", slow.url(), "--content-key", publicKey.string()});
    // Wait until part of a download sits in the staging folder, then kill the player outright.
    auto staging = data / "DllDownload";
    bool partial = WaitUntil(
        [&] {
          // The staging folder may not exist yet, and files may vanish during the walk. The
          // error_code overloads turn this into the end of one pass, and the next poll tries
          // again.
          std::error_code ec;
          for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator();
               it.increment(ec))
            if (it->is_regular_file(ec) && it->file_size(ec) > 0) return true;
          return false;
        },
        std::chrono::seconds(30));
    // Killed before the assertion, so that a failed wait does not leave the player running.
    player->Kill();
    ASSERT_TRUE(partial) << "no download was seen in progress";
    // A file half fetched must not show up among the files in use.
    EXPECT_FALSE(fs::exists(data / "Dll" / "big.bin"));
  }
  // The second start uses another server at another address and must cope with what the killed one
  // left in the staging folder.
  NginxServer nginx(server);
  EXPECT_EQ(Run({"--asset-url", nginx.url(), "--content-key", publicKey.string()}), 0) << ReadFile(tmp / "err");
  EXPECT_NE(Out().find("Tevrin.Mono build 2 running"), std::string::npos) << Out();
  EXPECT_EQ(ReadFile(data / "Dll" / "big.bin"), std::string(256 * 1024, 'b'));
  EXPECT_FALSE(fs::exists(data / "DllDownload"));
}

// Folders named with characters that mean something in an address: the packaged module, listed
// as it is, passes its check in place and is loaded from there; nothing is downloaded.
TEST_F(ContentUpdateTest, PackageAndDataFoldersNamedWithASpaceAndAHash) {
  const fs::path package = tmp / "my package #1";
  fs::copy(GAMESTART_PACKAGE_DIR, package, fs::copy_options::recursive);
  // Changed before the first run, since Command, Log and SeeLog take the path from this field. The
  // "%" would be misread if the folder were put into an address without encoding.
  data = tmp / "data #2 50%";
  // Publishes the packaged module itself, so its MD5 is the listed one and the copy in the package
  // passes the check.
  Publish(package / "Dll" / "Tevrin.Mono.dll");
  NginxServer nginx(server);
  EXPECT_EQ(Run({"--package", package.string(), "--asset-url", nginx.url(), "--content-key", publicKey.string(),
                 "--fps", "200"}),
            0)
      << ReadFile(tmp / "err");
  EXPECT_NE(Out().find("Tevrin.Mono build 1 running"), std::string::npos) << Out();
  auto log = Log();
  EXPECT_NE(log.find("streaming校验成功Tevrin.Mono.dll"), std::string::npos) << log;
  EXPECT_NE(log.find("update: loaded Tevrin.Mono"), std::string::npos) << log;
  EXPECT_EQ(log.find("update: downloading "), std::string::npos) << log;
  // No private copy was made, so the module that ran was the packaged one.
  EXPECT_FALSE(fs::exists(data / "Dll" / "Tevrin.Mono.dll"));
}

TEST_F(ContentUpdateTest, AMissingContentKeyFileIsABadOption) {
  // A wrong option ends with 2, distinct from the 4 of a cancelled update.
  EXPECT_EQ(Run({"--content-key", (tmp / "missing.pem").string()}), 2);
  EXPECT_NE(ReadFile(tmp / "err").find("no content key file at"), std::string::npos);
}
