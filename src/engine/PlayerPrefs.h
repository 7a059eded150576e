#pragma once
#include <string>

namespace engine {

// The key-value preference store: strings by key in
// <Application::persistentDataPath()>/prefs.json, read on first use.
// Safe to call from any thread.
class PlayerPrefs {
 public:
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  // Throws engine::FormatError for a key or value that is not valid UTF-8.
  static void SetString(const std::string& key, const std::string& value);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  // Writes the store atomically (temp file, fsync, rename, fsync of the folder).
  // Throws engine::FileError naming the path and the cause; the old file stays as it was.
  static void Save();
  // Drops the in-memory store and reads it again from the current private data folder.
  static void Reload();
};

}  // namespace engine
