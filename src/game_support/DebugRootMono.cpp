#include "game_support/DebugRootMono.h"

#include "engine/GUI.h"
#include "engine/SceneFile.h"

namespace {
// Set while this thread is inside the handler, so the handler's own copy,
// which reaches the hook again on the same thread, is not copied.
thread_local bool insideHandler = false;
}  // namespace

void DebugRootMono::Awake() {
  if (!logHandler_) logHandler_ = &DebugRootMono::LogHandler;
  engine::Log::AddThreadedHandler(logHandler_);
}

void DebugRootMono::LogHandler(const std::string& text, const std::string&, engine::LogType) {
  if (insideHandler) return;
  struct Mark {
    Mark() { insideHandler = true; }
    ~Mark() { insideHandler = false; }
  } mark;
  engine::Log::Info(text);
}

void DebugRootMono::OnGUI() {
  if (engine::GUI::Button({0, 0, 200, 100}, isOpen ? "close debug" : "open debug")) isOpen = !isOpen;
  if (isOpen && engine::GUI::Button({200, 0, 200, 100}, "清除")) isOpen = !isOpen;
}

namespace {
[[maybe_unused]] const bool kRegistered = engine::SceneFile::Register<DebugRootMono>("DebugRootMono", {});
}  // namespace
