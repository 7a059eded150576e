#pragma once
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Kinds of log message, numbered as the platform numbers them.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

// The process log. Usable from any thread. Threaded handlers are called on the
// thread that logged, after the sinks, with no lock held, so a handler may log.
class Log {
 public:
  using Handler = std::function<void(const std::string& text, const std::string& stackTrace, LogType type)>;

  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  // An exception at error level: its type, its message and where it was caught.
  static void Exception(const std::exception& e, std::string_view where = {});
  static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

  // The threaded message hook. Adding the same handler twice calls it twice.
  static int AddThreadedHandler(Handler handler);
  static void RemoveThreadedHandler(int id);
  static void ClearThreadedHandlers();

  // Sinks: stderr (off by default) and an append-only log file (none by default).
  static void SetStderr(bool on);
  // Opens the log file for appending. On failure the previous file (if any)
  // stays in use, the cause is logged at error level and false is returned.
  static bool SetFile(const std::filesystem::path& path);
  static void CloseFile();
};

}  // namespace engine
