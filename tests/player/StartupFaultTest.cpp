// The start-up path against faults, end to end: the real player with hot update on, killed at
// each stage, run on a disk that fills up, given a resource server that fails and a damaged
// packaged archive. After each fault nothing half-written is used, "assetMD5" is recorded only
// after a complete unpacking, and the next start finishes.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Signature.h"
#include "support/Polling.h"
#include "support/TestSupport.h"
#include "support/ChildProcess.h"
#include "support/ZipFixtures.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kVersion = "1.0.0";

using PlayerProcess = ChildProcess;

// Serves a published content folder like a plain HTTP server; one path at a time may be made to
// fail: status 500, a body cut off halfway, or a body that stalls until the server stops.
class ContentServer {
 public:
  enum class Fault { None, Status500, Truncate, Stall };

  explicit ContentServer(fs::path root) : root_(std::move(root)) {
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.set_keep_alive_max_count(1);  // an idle kept-alive connection would hold stop()
    server_.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    WaitUntil([this] { return server_.is_running(); });
  }
  ~ContentServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void SetFault(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    faultPath_ = path;
    fault_ = fault;
  }
  int hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }

 private:
  void Serve(const httplib::Request& req, httplib::Response& res) {
    Fault fault;
    {
      std::lock_guard lock(mutex_);
      ++hits_[req.path];
      fault = req.path == faultPath_ ? fault_ : Fault::None;
    }
    const std::string name = req.matches[1].str();
    const fs::path file = root_ / name;
    if (name.find("..") != std::string::npos || !fs::is_regular_file(file)) {
      res.status = 404;
      return;
    }
    auto body = std::make_shared<std::string>(ReadFile(file));
    switch (fault) {
      case Fault::None:
        res.set_content(*body, "application/octet-stream");
        break;
      case Fault::Status500:
        res.status = 500;
        res.set_content("failing on purpose", "text/plain");
        break;
      case Fault::Truncate:
        res.set_content_provider(body->size(), "application/octet-stream", [body](size_t, size_t, httplib::DataSink& sink) {
          sink.write(body->data(), body->size() / 2);
          return false;  // httplib closes the connection
        });
        break;
      case Fault::Stall:
        res.set_content_provider(body->size(), "application/octet-stream", [this, body](size_t, size_t, httplib::DataSink& sink) {
          sink.write(body->data(), std::min<size_t>(body->size() / 2, 1024));
          std::unique_lock lock(mutex_);
          stopped_.wait(lock, [this] { return stopping_; });
          return false;
        });
        break;
    }
  }

  fs::path root_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::string faultPath_;
  Fault fault_ = Fault::None;
  std::map<std::string, int> hits_;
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

// Bytes a set of files takes on a file system of 4 KiB blocks.
std::uintmax_t OnDisk(const std::map<std::string, std::string>& files) {
  std::uintmax_t total = 0;
  for (auto& [name, bytes] : files) total += (bytes.size() + 4095) / 4096 * 4096;
  return total;
}

class StartupFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(GAMESTART_PACKAGE_DIR, package, fs::copy_options::recursive);
    WriteZip(package / "assetBundle.zip", items);
    archive = ReadFile(package / "assetBundle.zip");
    Publish();
  }

  // The newer game build and 400 small resources (sizes off the 4 KiB grid), signed with a
  // key of this test, served by the content server.
  void Publish() {
    auto keys = engine::Signature::GenerateKeyPair();
    WriteFile(tmp / "content.key", keys.privatePem);
    WriteFile(publicKey, keys.publicPem);
    published["Tevrin.Mono.dll"] = ReadFile(std::string(GAMESTART_TEST_MODULES) + "/build2/Tevrin.Mono.dll");
    for (int i = 0; i < 400; ++i) published["r" + std::to_string(i) + ".bytes"] = NoiseBytes(4097, 1000 + i);
    fs::create_directories(tmp / "src");
    for (auto& [name, bytes] : published) WriteFile(tmp / "src" / name, bytes);
    auto command = std::string("'") + GAMESTART_CONTENT_TOOL + "' publish --key '" + (tmp / "content.key").string() +
                   "' --asset-version 1 --content-version 1 '" + (tmp / "src").string() + "' '" +
                   (tmp / "server").string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    server = std::make_unique<ContentServer>(tmp / "server");
  }

  std::vector<std::string> PlayerArgs(const fs::path& data) const {
    return {GAMESTART_PLAYER_EXE, "--package", package.string(), "--data", data.string(), "--fps", "200",
            "--app-version", kVersion, "--asset-url", server->url(), "--content-key", publicKey.string()};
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

  // What a start cut short or failed may leave: no newly recorded version, no partial copy at
  // the copy's path, in the unpack folder only whole entries, in the module folder only
  // published files whole.
  void ExpectNothingHalfWrittenInUse(const fs::path& data, std::optional<std::string> version = std::nullopt) {
    EXPECT_EQ(StoredVersion(data), version);
    if (fs::exists(data / "assetBundle.zip")) {
      EXPECT_TRUE(ReadFile(data / "assetBundle.zip") == ReadFile(package / "assetBundle.zip")) << "a partial copy";
    }
    ExpectWholeFiles(data / "Bundle", unpacked, false);
    ExpectWholeFiles(data / "Dll", published, false);
  }
  // Every file in `dir` is one of `files` whole (temporaries aside); with `all`, each is there.
  void ExpectWholeFiles(const fs::path& dir, const std::map<std::string, std::string>& files, bool all) {
    std::size_t found = 0;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      if (IsTemporary(e.path())) continue;  // a killed writer's; never taken for a file
      auto it = files.find(name);
      if (it == files.end()) {
        ADD_FAILURE() << "unexpected file " << e.path();
        continue;
      }
      EXPECT_TRUE(ReadFile(e.path()) == it->second) << e.path() << " is not whole";
      ++found;
    }
    if (all) {
      EXPECT_EQ(found, files.size()) << "files missing from " << dir;
    }
  }
  // The next start finishes: the newer build runs, every module and entry is in place whole,
  // the version recorded, nothing temporary left.
  void ExpectNextStartFinishes(const fs::path& data) {
    server->SetFault("", ContentServer::Fault::None);
    auto player = Spawn(data);
    ASSERT_EQ(player->Wait(), 0) << Errors();
    EXPECT_NE(Output().find("Tevrin.Mono build 2 running"), std::string::npos) << Output();
    EXPECT_EQ(StoredVersion(data), kVersion);
    EXPECT_TRUE(ReadFile(data / "assetBundle.zip") == archive);
    ExpectWholeFiles(data / "Bundle", unpacked, true);
    ExpectWholeFiles(data / "Dll", published, true);
    EXPECT_FALSE(AnyFile(data, IsTemporary)) << "a temporary file was left";
    EXPECT_FALSE(fs::exists(data / "DllDownload")) << "unverified downloads were left";
  }

  TempDir tmp;
  const fs::path package = tmp / "package";
  const fs::path publicKey = tmp / "content_public_key.pem";
  const std::vector<ZipItem> items = Assets();
  const std::map<std::string, std::string> unpacked = [this] {
    std::map<std::string, std::string> files;
    for (auto& item : items)
      if (!item.name.ends_with("/")) files[fs::path(item.name).filename().string()] = item.data;
    return files;
  }();
  std::string archive;
  std::map<std::string, std::string> published;
  std::unique_ptr<ContentServer> server;
};

}  // namespace

// SIGKILL while a stage runs, then a clean next start. The download stage is killed in the
// server fault test below, while a download stalls.
TEST_F(StartupFaultTest, KilledAtEachStageTheNextStartFinishes) {
  struct Stage {
    const char* name;
    bool afterAFullStart;  // the check only lasts once there are private copies to check
    std::function<bool(const std::string& log, const fs::path& data)> reached;
  };
  for (const auto& stage : std::vector<Stage>{
           {"check", true, [](const std::string& log, const fs::path&) {
              return log.find("update: accepted content version") != std::string::npos;
            }},
           {"module loading", false, [](const std::string& log, const fs::path&) {
              return log.find("update: loaded") != std::string::npos;
            }},
           {"copy", false, [](const std::string&, const fs::path& data) {
              return AnyFile(data, [](const fs::path& p) { return p.filename().string().starts_with("assetBundle.zip.") && IsTemporary(p); });
            }},
           {"unpacking", false, [](const std::string&, const fs::path& data) {
              return AnyFile(data / "Bundle", [](const fs::path&) { return true; });
            }},
       }) {
    SCOPED_TRACE(stage.name);
    const fs::path data = tmp / (std::string("data-") + stage.name);
    if (stage.afterAFullStart) ExpectNextStartFinishes(data);
    const std::size_t before = Log(data).size();
    auto player = Spawn(data);
    auto reached = [&] { return stage.reached(Log(data).substr(before), data); };
    ASSERT_TRUE(WaitUntil([&] { return reached() || !player->Running(); }, 60s));
    player->Kill();
    ASSERT_TRUE(reached()) << "the start ended before the stage: " << Errors();
    if (stage.afterAFullStart) {
      EXPECT_EQ(Log(data).find("update: loaded", before), std::string::npos) << "killed after the check";
    }
    ExpectNothingHalfWrittenInUse(data, stage.afterAFullStart ? std::optional<std::string>(kVersion) : std::nullopt);
    ExpectNextStartFinishes(data);
  }
}

// The resource server fails: status 500 or a body cut off (the pop-up is answered Cancel, as the
// player does without a terminal), or it stalls and the player is killed while it waits.
TEST_F(StartupFaultTest, ServerFaultsCostNothing) {
  using Fault = ContentServer::Fault;
  struct Case {
    const char* name;
    std::string path;
    Fault fault;
  };
  for (const auto& c : std::vector<Case>{
           {"500 for version.json", "/Android/version.json", Fault::Status500},
           {"500 for a module", "/Android/1/Dll/Tevrin.Mono.dll", Fault::Status500},
           {"truncated module", "/Android/1/Dll/Tevrin.Mono.dll", Fault::Truncate},
           {"stalled MD5 list", "/Android/1/Dll/MD5List.json", Fault::Stall},
           {"stalled download", "/Android/1/Dll/r7.bytes", Fault::Stall},
       }) {
    SCOPED_TRACE(c.name);
    const fs::path data = tmp / (std::string("data-") + c.name);
    server->SetFault(c.path, c.fault);
    auto player = Spawn(data);
    if (c.fault == Fault::Stall) {
      ASSERT_TRUE(WaitUntil([&] { return server->hits(c.path) > 0 || !player->Running(); }, 60s));
      ASSERT_TRUE(player->Running()) << Errors();
      player->Kill();
    } else {
      EXPECT_EQ(player->Wait(), 4) << "Cancel on the pop-up quits: " << Errors();
      EXPECT_EQ(Output().find("running"), std::string::npos) << "no game without its update";
    }
    ExpectNothingHalfWrittenInUse(data);
    ExpectNextStartFinishes(data);
  }
}

// The disk fills up during the downloads, the copy, then the unpacking; the next start, with
// room again, finishes. A download that cannot be kept ends in the pop-up (Cancel quits); a
// copy or unpacking that cannot be kept lets the start go on to the game without recording
// the version.
TEST_F(StartupFaultTest, FullDiskCostsNothing) {
  struct Case {
    const char* name;
    std::uintmax_t diskBytes;
    int exit;
    const char* logged;
  };
  // Room for what the downloads' sizes add up to, but not for the blocks they take.
  const std::uintmax_t modules = OnDisk(published), bytes = [&] {
    std::uintmax_t n = 0;
    for (auto& [name, b] : published) n += b.size();
    return n;
  }();
  for (const auto& c : std::vector<Case>{
           {"downloads", bytes + (modules - bytes) / 3, 4, nullptr},  // the full disk takes the log file too
           {"copy", modules + archive.size() / 2, 0, "下载失败"},
           {"unpacking", modules + archive.size() * 3 / 2, 0, "解压错误"},
       }) {
    SCOPED_TRACE(c.name);
    const fs::path small = tmp / (std::string("small-") + c.name), data = tmp / (std::string("data-") + c.name);
    auto player = Spawn(small, {GAMESTART_SOURCE_DIR "/tests/player/small_disk.sh", small.string(),
                                std::to_string(c.diskBytes / 1024), data.string(), "--"});
    const int exit = player->Wait();
    const std::string how = Errors().substr(0, Errors().find('\n'));
    std::cout << c.name << ": " << how << "\n";
    // A per-file size limit stands in only for a file larger than the disk: the copy.
    if (how == "small disk: file size limit" && std::string(c.name) != "copy") {
      std::cout << c.name << ": not checked without a small file system\n";
      continue;
    }
    EXPECT_EQ(exit, c.exit) << Errors();
    if (c.exit == 0) {
      EXPECT_NE(Output().find("Tevrin.Mono build 2 running"), std::string::npos) << Output();
    }
    if (c.logged) {
      EXPECT_NE(Log(data).find(c.logged), std::string::npos) << Log(data);
    }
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
    ExpectNothingHalfWrittenInUse(data);
    WriteFile(package / "assetBundle.zip", archive);
    ExpectNextStartFinishes(data);
  }
}
