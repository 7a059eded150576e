#include "content_update/DownloadHander.h"

#include "content_update/HttpDownloadBasic.h"

namespace ThirdParty::DownloadSystem {

bool DownloadHander::isFinish() const { return HttpDownloadBasic && HttpDownloadBasic->isFinish; }

float DownloadHander::progressRate() const { return HttpRequestOperation ? HttpRequestOperation->progress() : 0.0f; }

std::shared_ptr<const std::vector<std::uint8_t>> DownloadHander::Data() const {
  if (!HttpRequestOperation) return nullptr;
  const auto& request = HttpRequestOperation->webRequest();
  if (request->result() != engine::net::WebRequestResult::Success) return nullptr;
  const auto& receiver = request->receiver();
  if (!receiver || receiver->isFile()) return nullptr;
  return receiver->data();
}

std::string DownloadHander::Text() const {
  if (!HttpRequestOperation) return {};
  const auto& receiver = HttpRequestOperation->webRequest()->receiver();
  return receiver ? receiver->text() : std::string();
}

}  // namespace ThirdParty::DownloadSystem
