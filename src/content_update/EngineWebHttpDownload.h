#pragma once
#include <memory>

#include "content_update/HttpDownloadBasic.h"
#include "engine/net/WebRequest.h"

namespace ThirdParty::DownloadSystem {

// A download over the engine's HTTP client: each attempt is one request; a
// failed attempt is retried while the budget lasts, and an attempt that runs
// longer than timeOut seconds of frame time is aborted and replaced.
class EngineWebHttpDownload : public HttpDownloadBasic {
 public:
  EngineWebHttpDownload() = default;
  ~EngineWebHttpDownload() override;

  bool AllFinish() const override { return isFinish; }
  engine::net::WebRequestResult Result() const override;
  void Update() override;

 protected:
  friend class FileDownloadSystem;
  void ProStartDown() override;
  bool ProFinish() const override;

 private:
  std::shared_ptr<engine::net::WebRequest> _httpRequest;
  std::shared_ptr<engine::net::WebRequestOperation> _httpRequestOperation;

 protected:
  float currTime = 0;  // frame time since the current attempt started
};

}  // namespace ThirdParty::DownloadSystem
