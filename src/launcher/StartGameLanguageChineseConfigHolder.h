#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/StartGameLanguageChineseConfig.h"

// A loading-screen text table: the records in resource order and, once the
// panel has filled it, the same records by ID.
class StartGameLanguageChineseConfigHolder {
 public:
  // None when the resource has no "configList".
  std::optional<std::vector<StartGameLanguageChineseConfig>> configList;
  std::unordered_map<std::int32_t, StartGameLanguageChineseConfig> Dictionary;

  // The text stored under id; engine::KeyNotFoundError when there is none.
  std::string LoginText(int id) const;

  // Maps a resource's JSON text onto a new holder (Dictionary left empty).
  // engine::FormatError, naming `resourceName`, for text that is not a JSON
  // object or whose records are not {"ID": integer, "txt": string}.
  static std::shared_ptr<StartGameLanguageChineseConfigHolder> FromJson(const std::string& text,
                                                                       const std::string& resourceName);
};
