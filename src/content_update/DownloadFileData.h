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
  // Most body bytes of one attempt, enforced by the client (maxSize stays carried, not acted on);
  // 0 or less: none.
  std::int64_t bodyLimit = 0;
  // MD5 the body while it arrives (DownloadHander::bodyMD5); off by default, as it costs a pass
  // over every byte on the I/O thread.
  bool hashBody = false;
};

}  // namespace ThirdParty::DownloadSystem
