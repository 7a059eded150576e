#pragma once
#include <cstdint>
#include <string>

// One loading-screen text of a text table.
struct StartGameLanguageChineseConfig {
  std::int32_t ID = 0;
  std::string txt;
  std::int32_t GetID() const { return ID; }
};
