#pragma once
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace testing_support {

// A fresh folder under the system temp folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Records every log line (from any thread) while it lives.
class LogCapture {
 public:
  struct Line {
    engine::LogType type;
    std::string text;
  };
  LogCapture();
  ~LogCapture();
  std::vector<Line> lines() const;
  std::vector<std::string> texts() const;
  // How many lines hold `needle` (optionally of one type).
  int Count(const std::string& needle) const;
  int CountType(engine::LogType type) const;
  bool Contains(const std::string& needle) const { return Count(needle) > 0; }

 private:
  int id_;
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

}  // namespace testing_support
