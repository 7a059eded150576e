#pragma once
#include <string>

#include "engine/Log.h"
#include "engine/Scene.h"

// The on-screen debug switch. Each creation adds the class-wide log handler
// to the threaded log hook (for the rest of the process); the handler writes
// every message once more as a plain message.
class DebugRootMono : public engine::Component {
 public:
  void Awake() override;
  void OnGUI() override;

 private:
  static void LogHandler(const std::string& text, const std::string& stackTrace, engine::LogType type);
  static inline engine::Log::Handler logHandler_;

  bool isOpen = false;
};
