#pragma once
#include <cstdint>
#include <optional>
#include <string>

// A release on the resource server, as its serialised record names it.
struct AssetUrlInfo {
  std::optional<std::string> _id;
  std::int32_t buildVer = 0;
  std::int32_t apkVer = 0;
  std::int32_t assetsVer = 0;
  std::optional<std::string> assetsUrl;
  std::int32_t protocolVer = 0;
  std::int32_t loadType = 0;
};
