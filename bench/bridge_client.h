// What the benchmarks that drive a separate process share: starting quillmere-bridge (or any
// program beside this one) on a data folder, and a minimal keep-alive HTTP client for its
// `POST /invoke/<name>`.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

class Connection {
 public:
  explicit Connection(int port) : port_(port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  Connection(const Connection&) = delete;
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  // One POST; returns the status (0 on a transport failure).
  int post(const std::string& path, const std::string& body, std::string* answer = nullptr) {
    std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\n\r\n" + body;
    if (send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) return 0;
    std::string buf;
    size_t head_end;
    char tmp[8192];
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(fd_, tmp, sizeof tmp, 0);
      if (n <= 0) return 0;
      buf.append(tmp, static_cast<size_t>(n));
    }
    int status = std::atoi(buf.c_str() + 9);
    size_t length = 0;
    auto cl = buf.find("Content-Length: ");
    if (cl != std::string::npos && cl < head_end) length = std::strtoul(buf.c_str() + cl + 16, nullptr, 10);
    while (buf.size() < head_end + 4 + length) {
      ssize_t n = recv(fd_, tmp, sizeof tmp, 0);
      if (n <= 0) return 0;
      buf.append(tmp, static_cast<size_t>(n));
    }
    if (answer) *answer = buf.substr(head_end + 4, length);
    // The bridge closes a connection after a few requests (keep-alive limit): reconnect then.
    if (buf.find("Connection: close") != std::string::npos) reconnect();
    return status;
  }

 private:
  void reconnect() {
    close(fd_);
    *this = Connection(port_);
  }
  Connection& operator=(Connection&& o) {
    fd_ = o.fd_;
    port_ = o.port_;
    o.fd_ = -1;
    return *this;
  }
  int fd_ = -1;
  int port_;
};

// A program started with its standard output on a pipe, which `first_line` reads.
struct Child {
  pid_t pid = -1;
  int out = -1;

  // The first line the program writes (without its line end); empty when it ends first.
  std::string first_line() {
    std::string line;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Ends the program (SIGTERM) and waits for it.
  void end() {
    if (out >= 0) close(out);
    out = -1;
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  // Waits for the program to end by itself; its exit status, or -1.
  int wait() {
    if (out >= 0) close(out);
    out = -1;
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Starts `exe` with `args`, QUILLMERE_DATA_DIR set to `data_dir` when given.
inline std::optional<Child> spawn(const std::string& exe, const std::vector<std::string>& args,
                                  const std::optional<std::filesystem::path>& data_dir = std::nullopt) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  if (data_dir) setenv("QUILLMERE_DATA_DIR", data_dir->c_str(), 1);
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child c;
  int rc = posix_spawn(&c.pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  c.out = out[0];
  return c;
}

struct Bridge {
  Child process;
  int port = 0;
};

// quillmere-bridge on `data_dir`, once it has said it listens.
inline std::optional<Bridge> start_bridge(const std::string& exe, const std::filesystem::path& data_dir) {
  auto child = spawn(exe, {}, data_dir);
  if (!child) return std::nullopt;
  std::string line = child->first_line();
  auto colon = line.rfind(':');
  if (!line.starts_with("LISTENING http://127.0.0.1:") || colon == std::string::npos) {
    child->end();
    return std::nullopt;
  }
  return Bridge{*child, std::atoi(line.c_str() + colon + 1)};
}

// A program of the build: the environment variable `variable` when set, else `name` beside
// this program.
inline std::string program_beside(const char* name, const char* variable) {
  if (const char* e = std::getenv(variable); e && *e) return e;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  self[n] = 0;
  return (std::filesystem::path(self).parent_path() / name).string();
}

}  // namespace bench
