// gamestart-content: makes a content signing key pair and publishes a folder of game modules
// as a content set the update coordinator can fetch and verify.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Digest.h"
#include "engine/Signature.h"
#include "launcher/ContentVerifier.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: gamestart-content keygen PRIVATE_KEY PUBLIC_KEY\n"
    "       gamestart-content publish --key PRIVATE_KEY [--platform NAME] --asset-version N\n"
    "                                 --content-version N SRC_DIR OUT_DIR\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes a new file that must not exist yet; `mode` applies from creation on.
void WriteNew(const fs::path& path, const std::string& content, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) throw Failure("cannot create " + path.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      fs::remove(path);
      throw Failure("cannot write " + path.string() + ": " + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    fs::remove(path);
    throw Failure("cannot write " + path.string() + ": " + std::strerror(errno));
  }
}

// Replaces `path` atomically: readers see the old file or the new one, never a part.
void WriteAtomic(const fs::path& path, const std::string& content) {
  fs::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid());
  fs::remove(temp);
  WriteNew(temp, content, 0644);
  fs::rename(temp, path);
}

int Keygen(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError("keygen takes PRIVATE_KEY PUBLIC_KEY");
  fs::path priv = args[0], pub = args[1];
  // Never overwrite a key: losing a private key loses the ability to publish.
  for (const auto& p : {priv, pub})
    if (fs::exists(fs::symlink_status(p))) throw Failure(p.string() + " exists already");
  auto keys = engine::Signature::GenerateKeyPair();
  WriteNew(priv, keys.privatePem, 0600);
  try {
    WriteNew(pub, keys.publicPem, 0644);
  } catch (...) {
    fs::remove(priv);
    throw;
  }
  std::cout << "private key: " << priv.string() << " (keep it secret)\npublic key: " << pub.string() << "\n";
  return 0;
}

std::int64_t Number(const std::string& option, const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
    throw UsageError(option + " takes a decimal number");
  return std::stoll(text);
}

struct PublishOptions {
  std::string key, platform = "Android", assetVersion, contentVersion;
  std::vector<std::string> dirs;
};

PublishOptions ParsePublish(const std::vector<std::string>& args) {
  PublishOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
      out = args[++i];
    };
    if (args[i] == "--key") value(o.key);
    else if (args[i] == "--platform") value(o.platform);
    else if (args[i] == "--asset-version") value(o.assetVersion);
    else if (args[i] == "--content-version") value(o.contentVersion);
    else if (args[i].starts_with("--")) throw UsageError("unknown option " + args[i]);
    else o.dirs.push_back(args[i]);
  }
  if (o.key.empty()) throw UsageError("publish needs --key");
  if (o.dirs.size() != 2) throw UsageError("publish takes SRC_DIR OUT_DIR");
  if (o.platform.empty() || o.platform.find_first_of("/\\") != std::string::npos || o.platform == "." ||
      o.platform == "..")
    throw UsageError("--platform must be one plain folder name");
  Number("--asset-version", o.assetVersion);
  Number("--content-version", o.contentVersion);
  return o;
}

struct SourceFile {
  std::string name;
  fs::path path;
};

std::vector<SourceFile> CollectFiles(const fs::path& src) {
  if (!fs::is_directory(src)) throw Failure(src.string() + " is not a folder");
  std::vector<SourceFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.is_directory()) continue;
    if (!entry.is_regular_file()) throw Failure("not a regular file: " + entry.path().string());
    auto name = fs::relative(entry.path(), src).generic_string();
    if (auto reason = ContentVerifier::UnsafeNameReason(name); !reason.empty())
      throw Failure("cannot publish " + name + ": " + reason);
    if (entry.file_size() == 0) throw Failure("cannot publish the empty file " + name);
    files.push_back({name, entry.path()});
  }
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return files;
}

int Publish(const std::vector<std::string>& args) {
  auto o = ParsePublish(args);
  auto privateKey = ReadAll(o.key);
  auto files = CollectFiles(o.dirs[0]);
  fs::path platformDir = fs::path(o.dirs[1]) / o.platform;
  fs::path versionDir = platformDir / o.assetVersion;
  if (fs::exists(fs::symlink_status(versionDir)))
    throw Failure("asset version " + o.assetVersion + " is published already: " + versionDir.string());

  // Built in a scratch folder and renamed into place, so a server never serves half a set.
  fs::create_directories(platformDir);
  fs::path scratch = platformDir / ("." + o.assetVersion + ".publishing-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  try {
    fs::path dll = scratch / "Dll";
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& f : files) {
      fs::create_directories((dll / f.name).parent_path());
      fs::copy_file(f.path, dll / f.name);
      entries.push_back({{"fileName", f.name}, {"md5", engine::Digest::Md5FileHex(f.path)},
                         {"size", static_cast<std::int64_t>(fs::file_size(f.path))}});
    }
    nlohmann::json list = {{"contentVersion", Number("--content-version", o.contentVersion)}, {"fileInfo", entries}};
    auto listText = list.dump(2) + "\n";
    auto signature = engine::Signature::Sign(privateKey, engine::Signature::Bytes(listText));
    WriteNew(dll / "MD5List.json", listText, 0644);
    WriteNew(dll / "MD5List.json.sig", std::string(signature.begin(), signature.end()), 0644);
    fs::rename(scratch, versionDir);
  } catch (...) {
    fs::remove_all(scratch);
    throw;
  }
  nlohmann::json version = {{"version", o.assetVersion},       {"buildVersion", o.contentVersion},
                            {"assetVersion", o.assetVersion},  {"apkVersion", ""},
                            {"isHotFix", true},                {"isShowProgressBar", true},
                            {"isLoadLocalArchives", false}};
  WriteAtomic(platformDir / "version.json", version.dump(2) + "\n");
  std::cout << "published " << files.size() << " files as " << o.platform << " asset version " << o.assetVersion
            << " (content version " << o.contentVersion << ") into " << fs::path(o.dirs[1]).string() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
      std::cout << kUsage;
      return args.empty() ? 2 : 0;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "keygen") return Keygen(rest);
    if (args[0] == "publish") return Publish(rest);
    throw UsageError("unknown command " + args[0]);
  } catch (const UsageError& e) {
    std::cerr << "gamestart-content: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "gamestart-content: " << e.what() << "\n";
    return 1;
  }
}
