#pragma once

namespace ThirdParty::DownloadSystem {

// A hook called once per pass of the download service's pump while registered.
class ICheckUpdate {
 public:
  virtual ~ICheckUpdate() = default;
  virtual void CheckUpdate() = 0;
};

}  // namespace ThirdParty::DownloadSystem
