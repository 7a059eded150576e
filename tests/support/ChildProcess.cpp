/*
 * Starts a program with posix_spawn and keeps its wait status once it has ended. The kernel hands
 * that status out a single time, so Running and Kill store it in status_, and Wait and TermSignal
 * read it from there.
 */
#include "support/ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/Polling.h"

extern char** environ;

namespace testing_support {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& out,
                           const std::filesystem::path& err, Output mode) {
  const int flags = O_WRONLY | O_CREAT | (mode == Output::Append ? O_APPEND : O_TRUNC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), flags, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), flags, 0644);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] must be a path. The pointers in args borrow from
  // argv, which outlives the call.
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (!status_) Kill();
}

bool ChildProcess::Running() {
  if (status_ || pid_ < 0) return false;
  int s = 0;
  if (waitpid(pid_, &s, WNOHANG) == pid_) status_ = s;
  return !status_;
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (!WaitUntil([&] { return !Running(); }, limit)) Kill();
  // A child that never started has no status and gives -1 as well.
  return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
}

int ChildProcess::TermSignal() const { return status_ && WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0; }

void ChildProcess::Kill() {
  // Once reaped, the pid may belong to another process, so it must not be signalled again.
  if (pid_ < 0 || status_) return;
  ::kill(pid_, SIGKILL);
  int s = 0;
  waitpid(pid_, &s, 0);
  status_ = s;
}

}  // namespace testing_support
