#include "engine/PlayerPrefs.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/Errors.h"
#include "engine/Files.h"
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

  // Anything there that can't be read as a file (a folder, a dangling link) is damaged too.
  std::optional<std::map<std::string, std::string>> parsed;
  try {
    parsed = Parse(files::ReadFile(s.path));
  } catch (const FileError&) {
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
  // Durable: a crash right after a save must not bring back the old values. 0600: the values are
  // the app's own.
  try {
    files::WriteFileAtomically(s.path, text, files::Durability::Durable, 0600);
  } catch (const FileError& e) {
    throw FileError(std::string("cannot save preferences: ") + e.what());
  }
}

void PlayerPrefs::Reload() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  LoadLocked(s);
}

}  // namespace engine
