#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine::net {

class Transfer;

// The one I/O thread: a libcurl multi handle that runs every sent request.
// The main thread only hands transfers in and out; both wake the thread.
class IoLoop {
 public:
  // The process-wide loop, started on first use. Requests keep the object
  // alive; its thread ends when static objects are destroyed at exit (before
  // the TLS library cleans up), and requests still running then never end.
  static std::shared_ptr<IoLoop> Shared();

  IoLoop();
  ~IoLoop();
  IoLoop(const IoLoop&) = delete;
  IoLoop& operator=(const IoLoop&) = delete;

  void Add(std::shared_ptr<Transfer> transfer);
  void Remove(std::shared_ptr<Transfer> transfer);
  // Ends the thread and drops every transfer; later commands are ignored.
  void Stop();

 private:
  struct Command {
    bool add;
    std::shared_ptr<Transfer> transfer;
  };
  void Run();
  void Apply(std::vector<Command>& commands);
  void Post(Command command);

  void* multi_;  // CURLM
  std::mutex mutex_;
  std::vector<Command> commands_;
  bool stopped_ = false;  // guarded by mutex_
  std::atomic<bool> stop_{false};
  std::unordered_map<void*, std::shared_ptr<Transfer>> active_;  // I/O thread only
  std::thread thread_;
};

}  // namespace engine::net
