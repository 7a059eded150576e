#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// A program started by a test with stdin from /dev/null and stdout/stderr into files;
// killed at the end if it still runs.
class ChildProcess {
 public:
  enum class Output { Truncate, Append };
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& out,
               const std::filesystem::path& err, Output mode = Output::Truncate);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool Running();
  // The exit status; -1 when it did not end in time (it is killed then) or died of a signal.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
  // The signal that ended it, 0 when it exited.
  int TermSignal() const;
  void Kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace testing_support
