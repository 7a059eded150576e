#pragma once
#include <cstdint>
#include <memory>

#include "content_update/DownloadFileData.h"
#include "engine/Assembly.h"
#include "engine/net/WebRequestResult.h"

namespace ThirdParty::DownloadSystem {

class DownloadHander;
class FileDownloadSystem;

// The download object behind a handle: one request record, an attempt budget
// and the per-frame step. The base does nothing; EngineWebHttpDownload runs it.
class HttpDownloadBasic : public engine::Object {
 public:
  HttpDownloadBasic() = default;
  HttpDownloadBasic(const HttpDownloadBasic&) = delete;
  HttpDownloadBasic& operator=(const HttpDownloadBasic&) = delete;

  std::int32_t maxCount = 2;  // attempts left
  // The handle, held while the download waits or runs; the service lets go of
  // it when it drops the ended download (the handle keeps this object alive).
  std::shared_ptr<ThirdParty::DownloadSystem::DownloadHander> DownloadHander;

 protected:
  DownloadFileData downloadFileData;

 public:
  bool isFinish = false;

 protected:
  std::int32_t timeOut = 120;

 public:
  void Init(DownloadFileData data, std::shared_ptr<ThirdParty::DownloadSystem::DownloadHander> handle);
  // Starts a new attempt at once (one attempt of the budget).
  void StartDown() { ProStartDown(); }
  bool IsFinish() const { return ProFinish(); }

  virtual bool AllFinish() const { return true; }
  virtual engine::net::WebRequestResult Result() const { return engine::net::WebRequestResult::InProgress; }
  virtual void Update() {}

 protected:
  friend class FileDownloadSystem;
  virtual void ProStartDown() {}
  virtual bool ProFinish() const { return true; }
};

}  // namespace ThirdParty::DownloadSystem
