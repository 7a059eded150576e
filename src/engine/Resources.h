#pragma once
#include <optional>
#include <string>

namespace engine {

// Text resources packaged with the application, by name.
class Resources {
 public:
  // The text of <streamingAssetsPath>/Resources/<name>.json; nullopt when it is
  // missing or unreadable, or when the name is empty or holds "/", "\\", ".." or NUL.
  static std::optional<std::string> LoadText(const std::string& name);
};

}  // namespace engine
