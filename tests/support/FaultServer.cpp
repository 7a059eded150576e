/*
 * Builds an HTTP server whose routes answer correctly, late, partly or without end, so that
 * clients can be tested against such answers. The constructor registers the routes, reserves a
 * refusing port, binds the real one and runs the server on its own thread. Handlers count their
 * request first and then set a body or a provider that httplib calls while sending. Providers that
 * wait do so in Pause, which the destructor wakes through stopping_ before it joins the thread.
 */
#include "support/FaultServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <httplib.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {
// Enough workers for the service's 18 parallel requests plus stalled ones.
constexpr std::size_t kWorkers = 48;
// The largest piece written at once by /stall, /slow and the endless routes.
constexpr std::size_t kChunk = 1024;

std::size_t Number(const httplib::Request& req, int i) { return std::stoul(req.matches[i].str()); }
}  // namespace

// The bytes depend only on the position, so a test can rebuild the expected body. The i / 251 term
// shifts the 26-letter cycle: byte 0 is 'a', byte 251 is 'q' (1757 + 1 = 1758, which leaves 16).
std::string FaultServer::Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

FaultServer::FaultServer() : server_(std::make_unique<httplib::Server>()) {
  auto& svr = *server_;
  svr.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };  // httplib takes ownership
  // One request per connection: an idle kept-alive connection would hold stop() for its whole time-out.
  svr.set_keep_alive_max_count(1);

  svr.Get(R"(/bytes/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    res.set_content(Pattern(Number(req, 1)), "application/octet-stream");
  });
  svr.Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    res.status = static_cast<int>(Number(req, 1));
    res.set_content("status " + req.matches[1].str(), "text/plain");
  });
  svr.Get(R"(/stall/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    std::size_t n = Number(req, 1);
    res.set_content_provider(n, "application/octet-stream", [this, n](size_t, size_t, httplib::DataSink& sink) {
      std::string body = Pattern(n);
      sink.write(body.data(), std::min(n, kChunk));
      // Holds the connection open with the body unfinished; it returns only when the server stops.
      Pause(-1);
      return false;
    });
  });
  svr.Get(R"(/slow/(\d+)/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    std::size_t n = Number(req, 1);
    int ms = static_cast<int>(Number(req, 2));
    // The provider runs after this handler has returned, so it shares ownership of the body.
    auto body = std::make_shared<std::string>(Pattern(n));
    res.set_content_provider(n, "application/octet-stream", [this, body, ms](size_t offset, size_t length, httplib::DataSink& sink) {
      // The first piece goes out at once. With N = 3000 the offsets are 0, 1024 and 2048, the
      // pieces 1024, 1024 and 952 bytes, with two pauses between them.
      if (offset > 0 && !Pause(ms)) return false;
      return sink.write(body->data() + offset, std::min(length, kChunk));
    });
  });
  svr.Get(R"(/truncate/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    std::size_t n = Number(req, 1);
    res.set_content_provider(n, "application/octet-stream", [n](size_t, size_t, httplib::DataSink& sink) {
      std::string half = Pattern(n).substr(0, n / 2);
      sink.write(half.data(), half.size());
      return false;  // httplib closes the connection
    });
  });
  svr.Get(R"(/truncate-chunked/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    std::size_t n = Number(req, 1);
    res.set_chunked_content_provider("application/octet-stream", [n](size_t, httplib::DataSink& sink) {
      std::string half = Pattern(n).substr(0, n / 2);
      sink.write(half.data(), half.size());
      // Returning false without sink.done() leaves out the closing chunk, so the client can tell
      // that the body was cut.
      return false;
    });
  });
  svr.Get(R"(/flaky/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    // Count has already added this request, so the first one sees 1 and not 0.
    if (hits(req.path) == 1) {
      res.status = 500;
      res.set_content("flaky failure", "text/plain");
    } else {
      res.set_content("ok " + req.matches[1].str(), "text/plain");
    }
  });
  auto endless = [this](size_t, httplib::DataSink& sink) {
    static const std::string chunk = Pattern(kChunk);
    // Pause(0) does not delay; it only ends the loop when the server is stopping.
    return Pause(0) && sink.write(chunk.data(), chunk.size());
  };
  svr.Get("/endless", [this, endless](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    res.set_chunked_content_provider("application/octet-stream", endless);
  });
  svr.Get("/endless-unsized", [this, endless](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    res.set_content_provider("application/octet-stream", endless);
  });
  svr.Get(R"(/liar/(\d+))", [this, endless](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    res.set_chunked_content_provider("application/octet-stream", endless);
    res.set_header("Content-Length", req.matches[1].str());
  });

  // Bound, never listening: connections to it are refused.
  refusedFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (refusedFd_ < 0 || bind(refusedFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(refusedFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (refusedFd_ >= 0) close(refusedFd_);
    throw std::runtime_error("cannot reserve a refusing port");
  }
  refusedPort_ = ntohs(addr.sin_port);

  port_ = svr.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    // The destructor does not run when a constructor throws, so the socket is closed here.
    close(refusedFd_);
    throw std::runtime_error("the fault server cannot bind a port");
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only ends a server that already runs.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

FaultServer::~FaultServer() {
  {
    // Setting the flag under the mutex keeps a handler from missing the wake-up between its test
    // and its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  // Joining comes after the wake-up: the server thread waits for its workers, and a handler still
  // in Pause(-1) would hold it for ever.
  thread_.join();
  if (refusedFd_ >= 0) close(refusedFd_);
}

int FaultServer::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

void FaultServer::Count(const std::string& path) {
  std::lock_guard lock(mutex_);
  ++hits_[path];
}

bool FaultServer::Pause(int ms) {
  std::unique_lock lock(mutex_);
  // Both waits test stopping_ first, so a Pause begun after the stop returns false at once.
  if (ms < 0)
    stopped_.wait(lock, [this] { return stopping_; });
  else
    stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
  return !stopping_;
}

}  // namespace testing_support
