#pragma once
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/TestSupport.h"

namespace testing_support {

// A real nginx (Debian's) serving the folder `root` on 127.0.0.1, on a free
// port. Its config, pid file, logs and temp folders live in a temp folder of
// its own; it runs in the foreground as a child of the test and is stopped by
// its process id. Works as root and not. Throws std::runtime_error (with
// nginx's error log) when it can't start. With `tls`, it also serves the
// folder over HTTPS with a fresh self-signed certificate (httpsUrl()).
class NginxServer {
 public:
  explicit NginxServer(std::filesystem::path root, bool tls = false);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }  // no trailing '/'
  int port() const { return port_; }
  std::string httpsUrl() const { return "https://127.0.0.1:" + std::to_string(tlsPort_); }
  pid_t pid() const { return pid_; }

 private:
  bool TryStart(int port, int tlsPort, const std::string& token, std::string& log);

  std::filesystem::path root_;
  bool tls_;
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int tlsPort_ = 0;
};

// Runs a program and waits for it; its exit status (-1 when it can't run).
int RunProgram(const std::vector<std::string>& argv);
// A port of 127.0.0.1 that nothing listens on right now.
int FreeLocalPort();
// One plain HTTP/1.0 GET to 127.0.0.1:port; the whole answer (headers and body), empty on failure.
std::string RawLocalGet(int port, const std::string& path);

}  // namespace testing_support
