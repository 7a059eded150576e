#include "player/LogRelay.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace {

constexpr const char* kUpdatePrefix = "update: ";
constexpr const char* kNoKeyPrefix = "update: no content key: ";

const char* Level(engine::LogType type) {
  switch (type) {
    case engine::LogType::Error: return "ERROR";
    case engine::LogType::Assert: return "ASSERT";
    case engine::LogType::Warning: return "WARN";
    case engine::LogType::Log: return "INFO";
    case engine::LogType::Exception: return "EXCEPTION";
  }
  return "INFO";
}

// As the log's own stderr sink writes a line.
std::string SinkLine(const std::string& text, const std::string& stackTrace, engine::LogType type) {
  char stamp[32];
  auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
  std::string line = std::string(stamp) + " " + Level(type) + " " + text;
  if (!stackTrace.empty()) line += "\n  at " + stackTrace;
  return line;
}

}  // namespace

LogRelay::LogRelay(bool relayAll) : shared_(std::make_shared<Shared>()) {
  shared_->relayAll = relayAll;
  id_ = engine::Log::AddThreadedHandler(
      [shared = shared_](const std::string& text, const std::string& stackTrace, engine::LogType type) {
        shared->OnLog(text, stackTrace, type);
      });
}

LogRelay::~LogRelay() { engine::Log::RemoveThreadedHandler(id_); }

void LogRelay::Shared::OnLog(const std::string& text, const std::string& stackTrace, engine::LogType type) {
  std::lock_guard lock(mutex);
  if (relayAll) queue.push_back(SinkLine(text, stackTrace, type));
  if (type != engine::LogType::Error || !text.starts_with(kUpdatePrefix)) return;
  failure = text;
  if (text.starts_with(kNoKeyPrefix)) queue.push_back("gamestart: " + text);
}

std::vector<std::string> LogRelay::Take() {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->queue, {});
}

std::optional<std::string> LogRelay::LastFailure() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->failure;
}
