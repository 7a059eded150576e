#include "content_update/versionInfo.h"

#include "engine/Errors.h"

namespace ThirdParty::DownloadSystem {
namespace {

void ReadString(const nlohmann::json& j, const char* key, std::optional<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  if (it->is_null()) out.reset();
  else if (it->is_string()) out = it->get<std::string>();
  else throw engine::FormatError(std::string("versionInfo: \"") + key + "\" must be a string");
}

void ReadBool(const nlohmann::json& j, const char* key, bool& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  if (!it->is_boolean()) throw engine::FormatError(std::string("versionInfo: \"") + key + "\" must be true or false");
  out = it->get<bool>();
}

nlohmann::json OrNull(const std::optional<std::string>& s) { return s ? nlohmann::json(*s) : nlohmann::json(); }

}  // namespace

void to_json(nlohmann::json& j, const versionInfo& v) {
  j = nlohmann::json{{"version", OrNull(v.version)},
                     {"buildVersion", OrNull(v.buildVersion)},
                     {"assetVersion", OrNull(v.assetVersion)},
                     {"apkVersion", OrNull(v.apkVersion)},
                     {"isHotFix", v.isHotFix},
                     {"isShowProgressBar", v.isShowProgressBar},
                     {"isLoadLocalArchives", v.isLoadLocalArchives}};
}

void from_json(const nlohmann::json& j, versionInfo& v) {
  if (!j.is_object()) throw engine::FormatError("versionInfo: expected a JSON object");
  ReadString(j, "version", v.version);
  ReadString(j, "buildVersion", v.buildVersion);
  ReadString(j, "assetVersion", v.assetVersion);
  ReadString(j, "apkVersion", v.apkVersion);
  ReadBool(j, "isHotFix", v.isHotFix);
  ReadBool(j, "isShowProgressBar", v.isShowProgressBar);
  ReadBool(j, "isLoadLocalArchives", v.isLoadLocalArchives);
}

}  // namespace ThirdParty::DownloadSystem
