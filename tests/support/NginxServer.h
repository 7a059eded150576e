#pragma once
#include <filesystem>
#include <string>
#include <sys/types.h>

#include "support/TestSupport.h"

namespace testing_support {

// A real nginx (Debian's) serving the folder `root` on 127.0.0.1, on a free
// port. Its config, pid file, logs and temp folders live in a temp folder of
// its own; it runs in the foreground as a child of the test and is stopped by
// its process id. Works as root and not. Throws std::runtime_error (with
// nginx's error log) when it can't start.
class NginxServer {
 public:
  explicit NginxServer(std::filesystem::path root);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }  // no trailing '/'
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  bool TryStart(int port, const std::string& token, std::string& log);

  std::filesystem::path root_;
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A port of 127.0.0.1 that nothing listens on right now.
int FreeLocalPort();
// One plain HTTP/1.0 GET to 127.0.0.1:port; the whole answer (headers and body), empty on failure.
std::string RawLocalGet(int port, const std::string& path);

}  // namespace testing_support
