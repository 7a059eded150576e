#include "engine/Resources.h"

#include <filesystem>

#include "engine/Errors.h"
#include "engine/Files.h"
#include "engine/Platform.h"

namespace engine {

std::optional<std::string> Resources::LoadText(const std::string& name) {
  // A name is one file name inside Resources, never a path out of it.
  if (name.empty() || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos ||
      name.find("..") != std::string::npos)
    return std::nullopt;
  const std::filesystem::path path =
      std::filesystem::path(Application::streamingAssetsPath()) / "Resources" / (name + ".json");
  // A missing, unreadable or non-regular file is no resource.
  try {
    return files::ReadFileIfExists(path);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

}  // namespace engine
