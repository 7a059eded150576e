#pragma once
#include <cstdint>
#include <string>

namespace ThirdParty::DownloadSystem {

// One download request, copied by value at every hand-over.
struct DownloadFileData {
  std::string remoteUrl;  // any address the HTTP client reads, local paths included
  std::string localPath;  // empty: keep the body in memory
  bool verify = false;    // carried, not acted on
  std::string md5;        // carried, not acted on
  float maxSize = 0;      // carried, not acted on
  std::int32_t maxCount = 0;  // attempts; 0 or less: 2
  std::int32_t timeOut = 0;   // seconds per attempt; 0 or less: 120
};

}  // namespace ThirdParty::DownloadSystem
