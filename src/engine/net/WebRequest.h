#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/Receiver.h"
#include "engine/net/WebRequestResult.h"

namespace engine::net {

class IoLoop;
class Transfer;
class WebRequestOperation;

// An asynchronous HTTP GET on the process-wide I/O thread (libcurl). The main
// thread makes, sends and polls requests; nothing here blocks. Addresses are
// anything libcurl reads (http, https with verified certificates, file://);
// a plain absolute path reads that local file. No request headers are set.
class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  using Result = WebRequestResult;

  // A GET whose body is kept in memory (a MemoryReceiver).
  static std::shared_ptr<WebRequest> Get(std::string url);

  explicit WebRequest(std::string url);
  ~WebRequest();  // disposes
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  const std::string& url() const { return url_; }
  const std::shared_ptr<Receiver>& receiver() const { return receiver_; }
  // Replaces the receiver; only before Send (std::logic_error after).
  void SetReceiver(std::shared_ptr<Receiver> receiver);

  // Whole-request time-out in seconds, read by Send; 0 or less: none.
  int timeout = 0;
  // Most body bytes accepted, read by Send; 0: no limit. A body over it, declared or counted,
  // ends the request at once as a DataProcessingError naming the limit and the address.
  std::uint64_t bodyLimit = 0;
  // MD5 the body while it arrives, read by Send; bodyMD5() gives it.
  bool hashBody = false;

  // Starts the request without waiting. A request that is refused at once
  // (e.g. its file can't be created) gives an operation that is already done,
  // with the failure in result() and error(). Only one Send per request
  // (std::logic_error otherwise).
  std::shared_ptr<WebRequestOperation> Send();

  bool isDone() const;
  Result result() const;           // InProgress until done
  std::string error() const;       // empty unless failed
  long responseCode() const;       // HTTP status, 0 for none (e.g. file://)
  std::uint64_t downloadedBytes() const;
  // Lower-case hex MD5 of the body, once the request has succeeded with hashBody set; else empty.
  std::string bodyMD5() const;
  float downloadProgress() const;  // 0..1; 0 while the size is unknown, 1 when done

  // Aborts a running request at once: its receiver drops what it holds, and
  // the I/O thread no longer touches it. A request that has ended keeps its
  // result and body. Repeated calls do nothing.
  void Dispose();

 private:
  std::string url_;
  std::shared_ptr<Receiver> receiver_;
  std::shared_ptr<Transfer> transfer_;
  std::shared_ptr<IoLoop> loop_;
  bool disposed_ = false;
};

// The running operation of a sent request.
class WebRequestOperation {
 public:
  explicit WebRequestOperation(std::shared_ptr<WebRequest> request) : request_(std::move(request)) {}
  bool isDone() const;
  float progress() const;
  const std::shared_ptr<WebRequest>& webRequest() const { return request_; }

 private:
  std::shared_ptr<WebRequest> request_;
};

}  // namespace engine::net
