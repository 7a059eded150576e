// The resource server's version record over arbitrary text: a record or a clear error,
// and what is read writes back to the same record.
#include <nlohmann/json.hpp>

#include "common/FuzzSupport.h"
#include "content_update/versionInfo.h"
#include "engine/Errors.h"

using ThirdParty::DownloadSystem::versionInfo;

namespace {
bool Same(const versionInfo& a, const versionInfo& b) {
  return a.version == b.version && a.buildVersion == b.buildVersion && a.assetVersion == b.assetVersion &&
         a.apkVersion == b.apkVersion && a.isHotFix == b.isHotFix && a.isShowProgressBar == b.isShowProgressBar &&
         a.isLoadLocalArchives == b.isLoadLocalArchives;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  versionInfo v;
  try {
    nlohmann::json::parse(fuzz::Text(data, size)).get_to(v);
  } catch (const nlohmann::json::exception&) {  // parse_error, or out_of_range for a number too big
    return 0;
  } catch (const engine::FormatError&) {
    return 0;
  }
  versionInfo again;
  nlohmann::json(v).get_to(again);
  fuzz::Check(Same(v, again), "the record does not survive writing and reading");
  return 0;
}
