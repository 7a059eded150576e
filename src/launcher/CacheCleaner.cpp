#include "launcher/CacheCleaner.h"

#include <filesystem>
#include <stdexcept>

#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Platform.h"

namespace fs = std::filesystem;

std::uintmax_t CacheCleaner::Clean(const std::string& folderName) {
  if (folderName.empty() || folderName == "." || folderName.find('/') != std::string::npos ||
      folderName.find('\\') != std::string::npos || folderName.find("..") != std::string::npos ||
      folderName.find('\0') != std::string::npos)
    throw std::invalid_argument("cache clean-up: refused folder name \"" + folderName + "\"");
  const std::string root = engine::Application::persistentDataPath();
  if (root.empty()) throw std::invalid_argument("cache clean-up: no private data folder is set");

  const fs::path target = fs::path(root) / folderName;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(target, ec))) return 0;
  // Counted first: the count is what the log reports; links inside are counted, never followed.
  std::uintmax_t entries = 1;
  if (fs::is_directory(fs::symlink_status(target, ec)))
    for (auto it = fs::recursive_directory_iterator(target, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      ++entries;
  try {
    engine::files::RemoveNoFollow(target);
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("cache clean-up failed for ") + target.string() + ": " + e.what());
    return 0;
  }
  engine::Log::Info("removed " + target.string() + " (" + std::to_string(entries) + " entries)");
  return entries;
}
