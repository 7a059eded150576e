#include "engine/Resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Platform.h"

namespace engine {

std::optional<std::string> Resources::LoadText(const std::string& name) {
  // A name is one file name inside Resources, never a path out of it.
  if (name.empty() || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos ||
      name.find("..") != std::string::npos)
    return std::nullopt;
  const std::filesystem::path path =
      std::filesystem::path(Application::streamingAssetsPath()) / "Resources" / (name + ".json");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace engine
