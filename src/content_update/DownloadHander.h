#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Assembly.h"
#include "engine/net/WebRequest.h"

namespace ThirdParty::DownloadSystem {

class HttpDownloadBasic;

// The caller's handle of one download. It keeps the download (and the last
// attempt's request with its body) alive for as long as the caller keeps it.
class DownloadHander : public engine::Object {
 public:
  float maxSize = 0;
  // Set by the download service before it returns the handle.
  std::shared_ptr<ThirdParty::DownloadSystem::HttpDownloadBasic> HttpDownloadBasic;
  // Run once, from the service's pump, when the download has ended.
  std::function<void(const std::shared_ptr<DownloadHander>&)> OnFinishCallBack;
  // The current attempt's operation; null until the first attempt starts.
  std::shared_ptr<engine::net::WebRequestOperation> HttpRequestOperation;

  bool isFinish() const;
  float progressRate() const;
  // The body of a download that succeeded into memory; null otherwise.
  std::shared_ptr<const std::vector<std::uint8_t>> Data() const;
  // The current request's text; empty before the first attempt. Throws
  // engine::NotSupportedError for a download written to a file.
  std::string Text() const;
  // Body bytes received by the current attempt; 0 before the first.
  std::uint64_t bodySize() const;
  // Lower-case hex MD5 of the body, computed while it arrived, once an attempt has succeeded with
  // the record's hashBody set (into memory or into a file); empty otherwise.
  std::string bodyMD5() const;
};

}  // namespace ThirdParty::DownloadSystem
