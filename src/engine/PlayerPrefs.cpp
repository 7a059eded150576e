#include "engine/PlayerPrefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/Platform.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct Store {
  std::mutex mutex;
  bool loaded = false;
  fs::path path;  // the file the store was read from and is saved to
  std::map<std::string, std::string> values;
};

Store& S() {
  static Store s;
  return s;
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Parses the file's text; nullopt when it is not a JSON object of strings.
std::optional<std::map<std::string, std::string>> Parse(const std::string& text) {
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (auto& [k, v] : doc.items()) {
    if (!v.is_string()) return std::nullopt;
    out.emplace(k, v.get<std::string>());
  }
  return out;
}

// Moves a damaged file out of the way so the next save does not destroy it.
void SetAside(const fs::path& path) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  fs::path target = path.string() + ".damaged-" + std::to_string(now);
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n)
    target = path.string() + ".damaged-" + std::to_string(now) + "-" + std::to_string(n);
  if (std::rename(path.c_str(), target.c_str()) != 0)
    Log::Error("cannot set aside damaged preferences " + path.string() + ": " + ErrnoText(errno));
  else
    Log::Error("damaged preferences set aside as " + target.string());
}

void LoadLocked(Store& s) {
  s.values.clear();
  s.loaded = true;
  const std::string folder = Application::persistentDataPath();
  s.path = folder.empty() ? fs::path() : fs::path(folder) / "prefs.json";
  if (s.path.empty()) return;

  std::error_code ec;
  const auto status = fs::symlink_status(s.path, ec);
  if (!fs::exists(status)) return;  // first start: nothing stored yet

  std::optional<std::map<std::string, std::string>> parsed;
  if (fs::is_regular_file(fs::status(s.path, ec))) {
    std::ifstream in(s.path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (in && !in.bad()) parsed = Parse(text.str());
  }
  if (!parsed) {
    Log::Error("preferences file is damaged, starting empty: " + s.path.string());
    SetAside(s.path);
    return;
  }
  s.values = std::move(*parsed);
}

Store& Loaded(std::unique_lock<std::mutex>& lock) {
  Store& s = S();
  lock = std::unique_lock(s.mutex);
  if (!s.loaded) LoadLocked(s);
  return s;
}

[[noreturn]] void Fail(const fs::path& path, const std::string& what, int err) {
  throw FileError("cannot save preferences " + path.string() + ": " + what + ": " + ErrnoText(err));
}

void WriteAll(int fd, const std::string& data, const fs::path& path) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, "write", errno);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  std::unique_lock<std::mutex> lock;
  Store& s = Loaded(lock);
  auto it = s.values.find(key);
  return it == s.values.end() ? defaultValue : it->second;
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
  // Checked here so one bad value cannot make every later save fail.
  try {
    (void)nlohmann::json({{key, value}}).dump();
  } catch (const nlohmann::json::type_error&) {
    throw FormatError("preference key or value is not valid UTF-8: key \"" + key + "\"");
  }
  std::unique_lock<std::mutex> lock;
  Store& s = Loaded(lock);
  s.values[key] = value;
}

bool PlayerPrefs::HasKey(const std::string& key) {
  std::unique_lock<std::mutex> lock;
  return Loaded(lock).values.count(key) > 0;
}

void PlayerPrefs::DeleteKey(const std::string& key) {
  std::unique_lock<std::mutex> lock;
  Loaded(lock).values.erase(key);
}

void PlayerPrefs::Save() {
  std::unique_lock<std::mutex> lock;
  Store& s = Loaded(lock);
  if (s.path.empty()) throw FileError("cannot save preferences: no private data folder is set");

  const std::string text = nlohmann::json(s.values).dump(2) + "\n";
  const fs::path folder = s.path.parent_path();
  std::string temp = (folder / "prefs.json.XXXXXX").string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) Fail(s.path, "create temp file in " + folder.string(), errno);
  try {
    WriteAll(fd, text, s.path);
    if (::fsync(fd) != 0) Fail(s.path, "fsync", errno);
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) Fail(s.path, "close", errno);
    if (std::rename(temp.c_str(), s.path.c_str()) != 0) Fail(s.path, "rename", errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  // The rename is durable only once the folder entry is on disk.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void PlayerPrefs::Reload() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  LoadLocked(s);
}

}  // namespace engine
