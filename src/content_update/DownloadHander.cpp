/*
 * Answers for a download by reading through to the request of its current attempt, so the values
 * start over when a retry replaces the operation.
 */
#include "content_update/DownloadHander.h"

#include "content_update/HttpDownloadBasic.h"

namespace ThirdParty::DownloadSystem {

bool DownloadHander::isFinish() const { return HttpDownloadBasic && HttpDownloadBasic->isFinish; }

float DownloadHander::progressRate() const { return HttpRequestOperation ? HttpRequestOperation->progress() : 0.0f; }

std::shared_ptr<const std::vector<std::uint8_t>> DownloadHander::Data() const {
  if (!HttpRequestOperation) return nullptr;
  const auto& request = HttpRequestOperation->webRequest();
  // Keeps the partial body of a running or failed attempt from being handed out. Text has no such
  // test and reads the receiver as it stands.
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

std::uint64_t DownloadHander::bodySize() const {
  return HttpRequestOperation ? HttpRequestOperation->webRequest()->downloadedBytes() : 0;
}

std::string DownloadHander::bodyMD5() const {
  return HttpRequestOperation ? HttpRequestOperation->webRequest()->bodyMD5() : std::string();
}

}  // namespace ThirdParty::DownloadSystem
