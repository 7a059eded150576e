/*
 * Carries out one download as a series of requests, driven by Update. ProStartDown spends one
 * attempt and replaces the request; Update notices its end or overrun and either starts the next
 * attempt or calls the handle's callback. A failed request reaches the callback only when no
 * attempt is left.
 */
#include "content_update/EngineWebHttpDownload.h"

#include <charconv>

#include "content_update/DownloadHander.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/net/FileReceiver.h"

namespace ThirdParty::DownloadSystem {

namespace {
std::string FloatText(float value) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}
}  // namespace

EngineWebHttpDownload::~EngineWebHttpDownload() {
  if (_httpRequest) _httpRequest->Dispose();
}

engine::net::WebRequestResult EngineWebHttpDownload::Result() const {
  return _httpRequest ? _httpRequest->result() : engine::net::WebRequestResult::InProgress;
}

bool EngineWebHttpDownload::ProFinish() const { return _httpRequestOperation && _httpRequestOperation->isDone(); }

void EngineWebHttpDownload::ProStartDown() {
  isFinish = false;
  currTime = 0;
  // Counted at the start: a budget of 2 drops to 1, so a first failure still retries; the second
  // start leaves 0, and the next failure is final.
  maxCount -= 1;
  if (_httpRequest) {
    _httpRequest->Dispose();
    _httpRequest.reset();
  }
  _httpRequest = engine::net::WebRequest::Get(downloadFileData.remoteUrl);
  if (!downloadFileData.localPath.empty())
    _httpRequest->SetReceiver(std::make_shared<engine::net::FileReceiver>(downloadFileData.localPath));
  _httpRequest->timeout = timeOut;
  if (downloadFileData.bodyLimit > 0) _httpRequest->bodyLimit = static_cast<std::uint64_t>(downloadFileData.bodyLimit);
  _httpRequest->hashBody = downloadFileData.hashBody;
  _httpRequestOperation = _httpRequest->Send();
  // Points the handle at the new attempt; otherwise its progress and body would still be those of
  // the disposed request.
  if (DownloadHander) DownloadHander->HttpRequestOperation = _httpRequestOperation;
}

void EngineWebHttpDownload::Update() {
  currTime += engine::Time::deltaTime();
  if (isFinish) return;
  if (ProFinish()) {
    // Set before the outcome is known; on a retry ProStartDown clears it again.
    isFinish = true;
    if (_httpRequest->result() != engine::net::WebRequestResult::Success) {
      engine::Log::Info("下载失败" + _httpRequest->error() + "   " + downloadFileData.remoteUrl);
      if (maxCount >= 1) {
        ProStartDown();
        return;
      }
    }
    // Held locally: the callback may drop the handle's references or reset itself.
    auto handle = DownloadHander;
    if (handle && handle->OnFinishCallBack) {
      auto callback = handle->OnFinishCallBack;
      callback(handle);
    }
    return;
  }
  // On the last attempt maxCount is 0, so this clock no longer cuts it off and the request itself
  // has to end.
  if (currTime > static_cast<float>(timeOut) && maxCount >= 1) {
    engine::Log::Info("超时" + FloatText(currTime) + "__" + std::to_string(timeOut));
    ProStartDown();
  }
}

}  // namespace ThirdParty::DownloadSystem
