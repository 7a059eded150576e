/*
 * Runs a real nginx from a private directory on a local port, serving the files under one root.
 * The constructor makes the directories and, for TLS, a certificate, then calls TryStart with
 * fresh ports until one attempt answers. TryStart writes the configuration, spawns nginx and polls
 * it with RawLocalGet until the random token comes back. The destructor ends the process. The
 * helpers for running a program, finding a port and sending a bare request stand on their own.
 */
#include "support/NginxServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {

namespace {

// The quotes keep a path with spaces a single argument in the nginx configuration.
std::string Quoted(const std::filesystem::path& p) { return "\"" + p.string() + "\""; }

std::string NginxBinary() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
    if (access(candidate, X_OK) == 0) return candidate;
  // A bare name makes posix_spawnp search PATH. The fixed places come first because the sbin
  // directories are often not in an ordinary user's PATH.
  return "nginx";
}

// Never blocks. A true answer also reaps the child and drops its status.
bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

// Waits without a time limit. The result is -1 when the program cannot be started or dies of a
// signal, otherwise its exit code.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreeLocalPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The port stays 0, which lets the kernel choose a free one; getsockname then tells which.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("cannot find a free port");
  }
  // Closing gives the port up, so the number is a likely candidate and not a reservation.
  close(fd);
  return ntohs(addr.sin_port);
}

// Returns status line, headers and body as received, or an empty string when nothing came.
// HTTP/1.0 makes the server close after the answer, which ends the read loop; a silent server ends
// it after 2 s.
std::string RawLocalGet(int port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t n;
      while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return answer;
}

// The root is made absolute because nginx would resolve a relative one against its own prefix, the
// private directory.
NginxServer::NginxServer(std::filesystem::path root, bool tls) : root_(std::filesystem::absolute(root)), tls_(tls) {
  for (auto sub : {"body", "proxy", "fastcgi", "uwsgi", "scgi"}) std::filesystem::create_directories(dir_ / "tmp" / sub);
  std::random_device rd;
  std::string token = std::to_string(rd()) + "-" + std::to_string(rd());
  // The key is left unencrypted (-nodes) so that nginx can load it without a passphrase. The files
  // are made once and serve all attempts.
  if (tls && RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout", (dir_ / "key.pem").string(),
                         "-out", (dir_ / "cert.pem").string()}) != 0)
    throw std::runtime_error("openssl could not make a certificate");
  std::string log;
  // A port found free may be taken by another test before nginx binds it: try again.
  for (int attempt = 0; attempt < 20; ++attempt)
    if (TryStart(FreeLocalPort(), tls ? FreeLocalPort() : 0, token, log)) return;
  // Each failed attempt replaces log, so the message shows the last one.
  throw std::runtime_error("nginx did not start:\n" + log);
}

bool NginxServer::TryStart(int port, int tlsPort, const std::string& token, std::string& log) {
  auto d = dir_.path();
  // With the daemon and the master process both off, the spawned child is itself the serving
  // process, so pid_ is the right one to signal and wait for.
  std::string conf =
      "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      "pid " + Quoted(d / "nginx.pid") + ";\n"
      "error_log " + Quoted(d / "error.log") + " warn;\n"
      "events { worker_connections 1024; }\n"
      "http {\n"
      "  access_log off;\n"
      "  client_body_temp_path " + Quoted(d / "tmp/body") + ";\n"
      "  proxy_temp_path " + Quoted(d / "tmp/proxy") + ";\n"
      "  fastcgi_temp_path " + Quoted(d / "tmp/fastcgi") + ";\n"
      "  uwsgi_temp_path " + Quoted(d / "tmp/uwsgi") + ";\n"
      "  scgi_temp_path " + Quoted(d / "tmp/scgi") + ";\n"
      "  default_type application/octet-stream;\n"
      "  sendfile on;\n"
      "  keepalive_requests 100000;\n"
      "  server {\n"
      "    listen 127.0.0.1:" + std::to_string(port) + ";\n" +
      (tls_ ? "    listen 127.0.0.1:" + std::to_string(tlsPort) + " ssl;\n"
              "    ssl_certificate " + Quoted(d / "cert.pem") + ";\n"
              "    ssl_certificate_key " + Quoted(d / "key.pem") + ";\n"
            : std::string()) +
      "    root " + Quoted(root_) + ";\n"
      "    location = /__gamestart_fixture { return 200 \"" + token + "\"; }\n"
      "  }\n"
      "}\n";
  WriteFile(d / "nginx.conf", conf);
  // Clears the log of an earlier attempt, so that a failure reports only its own errors.
  std::filesystem::remove(d / "error.log");

  std::string binary = NginxBinary();
  // argv points into these strings, so they must live until the spawn returns.
  std::string errorLog = (d / "error.log").string(), prefix = d.string() + "/", confPath = (d / "nginx.conf").string();
  std::vector<char*> argv = {binary.data(), const_cast<char*>("-e"), errorLog.data(), const_cast<char*>("-p"),
                             prefix.data(),  const_cast<char*>("-c"), confPath.data(), nullptr};
  std::string out = (d / "stdout.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Runs after stdout has been opened, so both streams end up in stdout.log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int rc = posix_spawnp(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A binary that cannot be run will not be helped by another port, so this throws past the retry
  // loop.
  if (rc != 0) throw std::runtime_error("cannot run " + binary + ": " + std::strerror(rc));

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // An nginx that cannot bind its port exits soon; leaving here saves the rest of the 10 s.
    if (Exited(pid_)) break;
    // Our own token proves that the answer comes from this nginx, not from whoever holds the port.
    if (RawLocalGet(port, "/__gamestart_fixture").find(token) != std::string::npos) {
      // The ports are stored only after the token was seen, so a failed attempt does not change
      // them.
      port_ = port;
      tlsPort_ = tlsPort;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!Exited(pid_)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  std::error_code ec;
  log = std::filesystem::exists(d / "error.log", ec) ? ReadFile(d / "error.log") : std::string();
  if (std::filesystem::exists(d / "stdout.log", ec)) log += ReadFile(d / "stdout.log");
  return false;
}

NginxServer::~NginxServer() {
  // Also guards kill: a pid of 0 or -1 would signal a group or every process it may reach.
  if (pid_ <= 0) return;
  // SIGTERM lets nginx shut down itself; after 5 s it is killed and reaped, so no child outlives
  // the fixture.
  kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Exited(pid_)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace testing_support
