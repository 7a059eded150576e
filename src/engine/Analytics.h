#pragma once
#include <map>
#include <string>

namespace engine {

// The analytics client: records named events as JSON lines
// ({"event", "time" in ISO 8601 UTC, "params"}) in <persistentDataPath>/analytics.jsonl.
// A failure to record is logged at error level, never thrown. Safe from any thread.
class Analytics {
 public:
  static void LogEvent(const std::string& name, const std::map<std::string, std::string>& params = {});
};

}  // namespace engine
