#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Assembly.h"

namespace ThirdParty::DownloadSystem {

// The resource server's version record; serialised by its field names.
class versionInfo : public engine::Object {
 public:
  std::optional<std::string> version;
  std::optional<std::string> buildVersion;
  std::optional<std::string> assetVersion;
  std::optional<std::string> apkVersion;
  bool isHotFix = false;
  bool isShowProgressBar = false;
  bool isLoadLocalArchives = false;
};

// JSON by field names; absent keys keep the defaults, null strings stay none.
void to_json(nlohmann::json& j, const versionInfo& v);
void from_json(const nlohmann::json& j, versionInfo& v);

}  // namespace ThirdParty::DownloadSystem
