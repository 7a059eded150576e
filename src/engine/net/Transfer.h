#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/Digest.h"
#include "engine/net/Receiver.h"
#include "engine/net/WebRequestResult.h"

namespace engine::net {

// The state of one sent request, shared by the request (main thread) and the
// I/O thread. Its mutex orders the receiver's steps against an abort, so once
// Abort() has returned the I/O thread never touches the receiver again.
class Transfer {
 public:
  // `bodyLimit`: most body bytes accepted, 0 for no limit. `hashBody`: MD5 the body as it arrives.
  Transfer(std::string url, std::shared_ptr<Receiver> receiver, long timeoutSeconds, std::uint64_t bodyLimit = 0,
           bool hashBody = false);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Main thread, before the I/O thread sees it: builds the libcurl handle.
  // False when the request is refused at once; it has then ended as failed.
  bool Prepare();
  void* easy() const { return easy_; }  // the CURL handle

  // I/O thread: the transfer ended with this CURLcode.
  void Complete(int code);
  // Main thread: stop at once and drop what the receiver holds.
  void Abort();
  bool aborted() const { return aborted_.load(std::memory_order_acquire); }

  bool done() const { return done_.load(std::memory_order_acquire); }
  WebRequestResult result() const;
  std::string error() const;
  // Lower-case hex MD5 of a body that was hashed and succeeded; empty otherwise.
  std::string bodyMD5() const;
  long responseCode() const;
  std::uint64_t received() const { return received_.load(std::memory_order_relaxed); }
  float progress() const;
  const std::shared_ptr<Receiver>& receiver() const { return receiver_; }

 private:
  static std::size_t OnWrite(char* bytes, std::size_t size, std::size_t count, void* self);
  std::size_t Write(const char* bytes, std::size_t size);
  // Caller holds mutex_.
  void End(WebRequestResult result, std::string error);
  std::string OverLimit() const;

  const std::string url_;
  const std::shared_ptr<Receiver> receiver_;
  const long timeout_;
  const std::uint64_t limit_;
  void* easy_ = nullptr;

  mutable std::mutex mutex_;
  WebRequestResult result_ = WebRequestResult::InProgress;
  std::string error_;
  std::string writeError_;
  const std::unique_ptr<Digest::Md5Stream> md5_;  // I/O thread, under mutex_
  std::string bodyMD5_;
  long responseCode_ = 0;
  bool sized_ = false;
  char curlError_[256] = {};  // CURL_ERROR_SIZE

  std::atomic<bool> done_{false};
  std::atomic<bool> aborted_{false};
  std::atomic<std::uint64_t> received_{0};
  std::atomic<std::int64_t> expected_{-1};
};

}  // namespace engine::net
