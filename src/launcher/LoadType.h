#pragma once
#include <cstdint>

// The launch mode handed to the game; its meaning is the game's business.
enum class LoadType : std::int32_t {
  LocalAsset = 0,
  LocalBundle = 1,
  H5 = 2,
};
