#include "engine/Analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Platform.h"

namespace engine {
namespace {

std::string UtcNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms));
  return buf;
}

}  // namespace

void Analytics::LogEvent(const std::string& name, const std::map<std::string, std::string>& params) {
  const std::string folder = Application::persistentDataPath();
  if (folder.empty()) {
    Log::Error("analytics event " + name + " not recorded: no private data folder is set");
    return;
  }
  const auto path = std::filesystem::path(folder) / "analytics.jsonl";
  nlohmann::ordered_json line;
  line["event"] = name;
  line["time"] = UtcNow();
  line["params"] = nlohmann::json::object();
  for (auto& [k, v] : params) line["params"][k] = v;
  // Replace invalid UTF-8 rather than lose the event.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  // One write per line on an O_APPEND file: lines from threads and processes never interleave.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    Log::Error("analytics event " + name + " not recorded: " + path.string() + ": " + std::strerror(errno));
    return;
  }
  ssize_t n;
  do {
    n = ::write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(text.size()))
    Log::Error("analytics event " + name + " not fully recorded: " + path.string() + ": " +
               (n < 0 ? std::strerror(errno) : "short write"));
  ::close(fd);
}

}  // namespace engine
