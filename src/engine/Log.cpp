/*
 * Turns each message into one text line for the optional stderr and file sinks, then passes the
 * plain text to the registered handlers. All state sits in one process-wide LogState, where one
 * mutex guards the sinks and another the handler list. Write lets go of the first before it takes
 * the second, and calls handlers with neither held. With no sink and no handler set, a message
 * goes nowhere.
 */
#include "engine/Log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace engine {
namespace {

struct HandlerEntry {
  int id;
  std::shared_ptr<const Log::Handler> handler;
};

struct LogState {
  std::mutex sinkMutex;
  bool toStderr = false;
  std::FILE* file = nullptr;
  std::mutex handlerMutex;
  std::vector<HandlerEntry> handlers;
  int nextId = 1;
};

LogState& State() {
  static LogState* state = new LogState();  // never destroyed: worker threads may log at exit
  return *state;
}

const char* Level(LogType type) {
  switch (type) {
    case LogType::Error: return "ERROR";
    case LogType::Assert: return "ASSERT";
    case LogType::Warning: return "WARN";
    case LogType::Log: return "INFO";
    case LogType::Exception: return "EXCEPTION";
  }
  return "INFO";
}

// __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. When demangling fails
// the raw name is returned, so a message still names the type.
std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

}  // namespace

void Log::Info(std::string_view message) { Write(LogType::Log, message); }
void Log::Warning(std::string_view message) { Write(LogType::Warning, message); }
void Log::Error(std::string_view message) { Write(LogType::Error, message); }

void Log::Exception(const std::exception& e, std::string_view where) {
  // typeid on a polymorphic reference gives the dynamic type, so a std::runtime_error passed as
  // std::exception is logged under its own name.
  std::string text = Demangle(typeid(e).name()) + ": " + e.what();
  Write(LogType::Exception, text, where);
}

void Log::Write(LogType type, std::string_view message, std::string_view stackTrace) {
  LogState& s = State();
  {
    std::lock_guard lock(s.sinkMutex);
    if (s.toStderr || s.file) {
      char stamp[32];
      auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
      std::tm tm{};
      localtime_r(&now, &tm);
      std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
      std::string line = std::string(stamp) + " " + Level(type) + " " + std::string(message);
      if (!stackTrace.empty()) line += "\n  at " + std::string(stackTrace);
      line += '\n';
      if (s.toStderr) std::fwrite(line.data(), 1, line.size(), stderr);
      if (s.file) {
        std::fwrite(line.data(), 1, line.size(), s.file);
        // Flushing each line hands it to the system, so it outlives a crash of the process.
        std::fflush(s.file);
      }
    }
  }
  // Copies the shared pointers so the calls can run unlocked. A handler may then add or remove
  // handlers, and one removed meanwhile can still get this message.
  std::vector<std::shared_ptr<const Handler>> handlers;
  {
    std::lock_guard lock(s.handlerMutex);
    handlers.reserve(s.handlers.size());
    for (auto& e : s.handlers) handlers.push_back(e.handler);
  }
  if (handlers.empty()) return;
  const std::string text(message), stack(stackTrace);
  for (auto& h : handlers) (*h)(text, stack, type);
}

int Log::AddThreadedHandler(Handler handler) {
  LogState& s = State();
  std::lock_guard lock(s.handlerMutex);
  // Ids start at 1 and are not reused, even after ClearThreadedHandlers, so an old id cannot
  // remove a newer handler.
  int id = s.nextId++;
  s.handlers.push_back({id, std::make_shared<const Handler>(std::move(handler))});
  return id;
}

void Log::RemoveThreadedHandler(int id) {
  LogState& s = State();
  std::lock_guard lock(s.handlerMutex);
  std::erase_if(s.handlers, [id](const HandlerEntry& e) { return e.id == id; });
}

void Log::ClearThreadedHandlers() {
  LogState& s = State();
  std::lock_guard lock(s.handlerMutex);
  s.handlers.clear();
}

void Log::SetStderr(bool on) {
  LogState& s = State();
  std::lock_guard lock(s.sinkMutex);
  s.toStderr = on;
}

bool Log::SetFile(const std::filesystem::path& path) {
  LogState& s = State();
  std::FILE* f = std::fopen(path.c_str(), "ae");
  if (!f) {
    // Kept first, since building the message could change errno. Error is called before sinkMutex
    // is taken, because Write locks that same non-recursive mutex.
    const int err = errno;
    Error("cannot open log file " + path.string() + ": " + std::strerror(err));
    return false;
  }
  std::lock_guard lock(s.sinkMutex);
  if (s.file) std::fclose(s.file);
  s.file = f;
  return true;
}

void Log::CloseFile() {
  LogState& s = State();
  std::lock_guard lock(s.sinkMutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

}  // namespace engine
