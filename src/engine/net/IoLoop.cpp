/*
 * Runs curl transfers on one background thread. Other threads never touch the running transfers:
 * Post queues an add or remove command under the mutex and wakes the thread, whose loop takes the
 * whole queue, applies it, drives curl and hands each finished transfer its result code. Stop ends
 * that loop first, and only then clears what was still active from the calling thread.
 */
#include "engine/net/IoLoop.h"

#include <curl/curl.h>
#include <stdexcept>

#include "engine/net/Transfer.h"

namespace engine::net {

std::shared_ptr<IoLoop> IoLoop::Shared() {
  struct Holder {
    std::shared_ptr<IoLoop> loop = std::make_shared<IoLoop>();
    ~Holder() { loop->Stop(); }
  };
  static const Holder holder;
  return holder.loop;
}

IoLoop::IoLoop() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl cannot start");
  multi_ = curl_multi_init();
  if (!multi_) {
    curl_global_cleanup();
    throw std::runtime_error("libcurl cannot create its transfer loop");
  }
  thread_ = std::thread([this] { Run(); });
}

IoLoop::~IoLoop() {
  Stop();
  curl_multi_cleanup(multi_);
  curl_global_cleanup();
}

void IoLoop::Stop() {
  // Declared outside the lock, so the queued transfers are released only after the mutex is free.
  std::vector<Command> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    dropped.swap(commands_);
  }
  stop_.store(true, std::memory_order_release);
  curl_multi_wakeup(multi_);
  thread_.join();
  // Safe to touch active_ here because the thread has been joined. Handles leave the multi handle
  // before clear(), which may destroy transfers and with them their easy handles.
  for (auto& [easy, transfer] : active_) curl_multi_remove_handle(multi_, easy);
  active_.clear();
}

void IoLoop::Add(std::shared_ptr<Transfer> transfer) { Post({true, std::move(transfer)}); }

void IoLoop::Remove(std::shared_ptr<Transfer> transfer) { Post({false, std::move(transfer)}); }

void IoLoop::Post(Command command) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    commands_.push_back(std::move(command));
  }
  curl_multi_wakeup(multi_);
}

void IoLoop::Apply(std::vector<Command>& commands) {
  for (auto& c : commands) {
    void* easy = c.transfer->easy();
    if (c.add) {
      // Disposed before the thread saw it: never started.
      if (c.transfer->aborted()) continue;
      if (curl_multi_add_handle(multi_, easy) == CURLM_OK)
        active_.emplace(easy, c.transfer);
      else
        c.transfer->Complete(CURLE_FAILED_INIT);
    } else if (active_.erase(easy)) {
      // A transfer that already completed is no longer in active_, so a late remove does nothing.
      // The command's own reference keeps the handle alive for this call.
      curl_multi_remove_handle(multi_, easy);
    }
  }
  commands.clear();
}

void IoLoop::Run() {
  std::vector<Command> commands;
  while (!stop_.load(std::memory_order_acquire)) {
    {
      std::lock_guard lock(mutex_);
      commands.swap(commands_);
    }
    Apply(commands);
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // Both values are copied out because curl's message is no longer valid once the handle is
      // removed below.
      CURL* easy = msg->easy_handle;
      CURLcode code = msg->data.result;
      auto it = active_.find(easy);
      if (it == active_.end()) continue;
      auto transfer = std::move(it->second);
      active_.erase(it);
      curl_multi_remove_handle(multi_, easy);
      transfer->Complete(code);
    }
    // Sleeps at most a second. A wakeup sent before the poll begins is not lost: it makes the poll
    // return at once.
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace engine::net
