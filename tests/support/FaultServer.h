#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace testing_support {

// A cpp-httplib server on a free port of 127.0.0.1 that misbehaves on demand:
//   /bytes/N          200, N bytes of Pattern(N), with Content-Length
//   /status/C         status C, body "status C"
//   /stall/N          Content-Length N, the first min(N, 1024) bytes, then nothing until the server stops
//   /slow/N/MS        N bytes of Pattern(N), 1 KiB every MS milliseconds
//   /truncate/N       Content-Length N, N/2 bytes, then the connection is closed
//   /truncate-chunked/N  chunked, N/2 bytes, then closed without the last chunk
//   /flaky/NAME       500 on the first request for NAME, then 200 "ok NAME"
//   /endless          chunked, 1 KiB chunks until the client goes or the server stops
//   /endless-unsized  the same without chunks or Content-Length (the body ends with the connection)
//   /liar/N           declares Content-Length N, then sends /endless's chunks
// refusedUrl() is an address whose port refuses connections while the server lives.
class FaultServer {
 public:
  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string refusedUrl() const { return "http://127.0.0.1:" + std::to_string(refusedPort_) + "/refused"; }
  // Requests seen for one path, e.g. hits("/flaky/a").
  int hits(const std::string& path) const;

  static std::string Pattern(std::size_t n);

 private:
  void Count(const std::string& path);
  // Waits up to `ms` (or for ever, ms < 0) unless the server stops; false once it stops.
  bool Pause(int ms);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  int refusedFd_ = -1;
  int refusedPort_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::string, int> hits_;
};

}  // namespace testing_support
