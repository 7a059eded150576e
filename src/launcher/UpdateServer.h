#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ThirdParty::DownloadSystem {
class DownloadHander;
}
namespace hirdParty::DownloadSystem {
struct MD5FileInfo;
}

// The resource server as the update reads it: its addresses, the fetches with their body
// limits, and what is accepted of what it sends. A rejection raises ContentRejectedError, a
// download that failed UpdateScreen::Failed; both name the address. Main thread only.
class UpdateServer {
 public:
  using Entry = std::shared_ptr<hirdParty::DownloadSystem::MD5FileInfo>;
  using Handle = std::shared_ptr<ThirdParty::DownloadSystem::DownloadHander>;

  // {AssetURL}/{platform}, read anew on every call.
  static std::string BaseUrl();
  // Into memory without `localPath`; into that file with the body's MD5 taken as it arrives.
  static Handle Fetch(const std::string& url, std::int64_t bodyLimit, const std::string& localPath = {});
  // Empty for a download that succeeded, else its error text.
  static std::string ErrorOf(const ThirdParty::DownloadSystem::DownloadHander& handle);

  // The content public key; without one (logged) nothing downloaded is fetched or loaded.
  static std::optional<std::string> ContentKey();
  // The version record fetched from `url`, stored in HotSyncContent; returns the address of
  // its set's "Dll" folder, ending in "/".
  static std::string AcceptVersion(const ThirdParty::DownloadSystem::DownloadHander& handle, const std::string& url);
  // The signed MD5 list under `dllUrl`, not older than the trusted content version: its entries
  // without duplicates, smallest first.
  struct List {
    std::int64_t contentVersion = 0;
    std::vector<Entry> entries;
  };
  static List AcceptList(const std::string& key, const ThirdParty::DownloadSystem::DownloadHander& list,
                         const ThirdParty::DownloadSystem::DownloadHander& signature, const std::string& dllUrl);
  // The address of a listed file.
  static std::string FileUrl(const std::string& dllUrl, const Entry& entry);
  // A listed file's download that arrived in the staging folder: moved into place when it has
  // the listed size and MD5, else logged and left. True when it is in place.
  static bool AcceptFile(const Entry& entry, const ThirdParty::DownloadSystem::DownloadHander& handle,
                         const std::string& dllUrl);
};
