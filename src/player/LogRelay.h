#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Log.h"

// Watches the process log for the player, from whichever thread logs: keeps the last update
// failure, so that a run ending on it can say why, and queues lines for the main thread to print
// (the missing content key always; every line as the stderr sink writes it when `relayAll`).
class LogRelay {
 public:
  explicit LogRelay(bool relayAll);
  ~LogRelay();
  LogRelay(const LogRelay&) = delete;
  LogRelay& operator=(const LogRelay&) = delete;

  // The lines queued since the last call, in the order they were logged.
  std::vector<std::string> Take();
  // The last error line of the update ("update: …"), if any.
  std::optional<std::string> LastFailure() const;

 private:
  struct Shared {
    bool relayAll;
    std::mutex mutex;
    std::vector<std::string> queue;
    std::optional<std::string> failure;
    void OnLog(const std::string& text, const std::string& stackTrace, engine::LogType type);
  };
  // Shared with the handler, which may still run on another thread while this is destroyed.
  std::shared_ptr<Shared> shared_;
  int id_;
};
