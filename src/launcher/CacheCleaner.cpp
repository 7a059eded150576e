#include "launcher/CacheCleaner.h"

#include <filesystem>
#include <stdexcept>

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
  auto status = fs::symlink_status(target, ec);
  if (ec || !fs::exists(status)) return 0;
  // remove_all does not follow links: a link named like the folder goes alone.
  std::uintmax_t removed = fs::remove_all(target, ec);
  if (ec || removed == static_cast<std::uintmax_t>(-1)) {
    engine::Log::Error("cache clean-up failed for " + target.string() + ": " + ec.message());
    return 0;
  }
  engine::Log::Info("removed " + target.string() + " (" + std::to_string(removed) + " entries)");
  return removed;
}
