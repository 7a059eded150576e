#include "content_update/HttpDownloadBasic.h"

#include "content_update/DownloadHander.h"

namespace ThirdParty::DownloadSystem {

void HttpDownloadBasic::Init(DownloadFileData data, std::shared_ptr<ThirdParty::DownloadSystem::DownloadHander> handle) {
  DownloadHander = std::move(handle);
  if (data.maxCount > 0) maxCount = data.maxCount;
  if (data.timeOut > 0) timeOut = data.timeOut;
  downloadFileData = std::move(data);
}

}  // namespace ThirdParty::DownloadSystem
