#pragma once
#include <cstdint>

namespace engine::net {

// Outcome of one request, numbered as the platform numbers them.
enum class WebRequestResult : std::int32_t {
  InProgress = 0,
  Success = 1,
  ConnectionError = 2,      // no connection, refused, timed out, cut short, unreadable local file
  ProtocolError = 3,        // the server answered with HTTP status 400 or above
  DataProcessingError = 4,  // the body could not be kept, e.g. its file could not be written
};

}  // namespace engine::net
