#include "bridge/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace qm::bridge {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Headers and request line of one request, on top of its body.
constexpr size_t kHeaderAllowance = size_t{1} << 20;

int poll_ms(milliseconds d) {
  return static_cast<int>(std::clamp<milliseconds::rep>(d.count(), 0, 60'000));
}

// Waits until `sock` is readable (or closed) or `wait` has passed.
bool wait_for(socket_t sock, short events, milliseconds wait) {
  pollfd p{sock, events, 0};
  for (;;) {
    int rc = ::poll(&p, 1, poll_ms(wait));
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0;
  }
}

void address_text(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
  }
  ip = text;
}

// The stream of one connection. Reads are buffered (the request line is read a byte at a time)
// and bounded: each request has a deadline for all its bytes and a byte budget.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(socket_t sock, const ServerLimits& limits) : sock_(sock), limits_(limits) {}

  // Starts the clock and the byte budget of the next request.
  void start_request() {
    deadline_ = Clock::now() + limits_.request_deadline;
    budget_ = limits_.max_body + kHeaderAllowance;
  }
  bool has_buffered() const { return begin_ < end_; }

  bool is_readable() const override { return has_buffered() || wait_for(sock_, POLLIN, remaining()); }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, limits_.write_timeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (budget_ == 0) return -1;
    size = std::min(size, budget_);
    if (!has_buffered()) {
      if (!wait_for(sock_, POLLIN, remaining()) || Clock::now() >= deadline_) return -1;
      ssize_t n;
      do n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    budget_ -= n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_text(addr, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_text(addr, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  milliseconds remaining() const {
    auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
    return std::max(left, milliseconds(0));
  }

  socket_t sock_;
  const ServerLimits& limits_;
  Clock::time_point deadline_{};
  size_t budget_ = 0;
  char buffer_[16384];
  size_t begin_ = 0, end_ = 0;
};

// One thread per task; finished threads are joined as new tasks come, and `shutdown` joins the
// rest (the server has made their connections fail first).
class ThreadPerTask : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    std::erase_if(tasks_, [](Task& t) {
      if (!*t.done) return false;
      t.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    tasks_.push_back({std::thread([fn = std::move(fn), done] {
                        fn();
                        *done = true;
                      }),
                      done});
  }
  void shutdown() override {
    std::vector<Task> all;
    {
      std::lock_guard lock(mu_);
      all.swap(tasks_);
    }
    for (auto& t : all) t.thread.join();
  }

 private:
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mu_;
  std::vector<Task> tasks_;
};

// Set by close_after_this_answer on the connection's own thread, which runs its requests.
thread_local bool t_close_after_answer = false;
// The server and connection of this thread, for mark_busy.
thread_local GuardedServer* t_server = nullptr;
thread_local socket_t t_socket = INVALID_SOCKET;

}  // namespace

void GuardedServer::close_after_this_answer() { t_close_after_answer = true; }

void GuardedServer::mark_busy() {
  if (t_server) t_server->set_phase(t_socket, Phase::Busy);
}

bool declared_body_too_large(const httplib::Request& req, size_t max_body) {
  if (!req.has_header("Content-Length")) return false;
  std::string v = req.get_header_value("Content-Length");
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(v.c_str(), &end, 10);
  if (v.empty() || *end || errno == ERANGE) return errno == ERANGE;
  return n > max_body;
}

GuardedServer::GuardedServer(ServerLimits limits) : limits_(limits) {
  new_task_queue = [] { return new ThreadPerTask(); };
}

void GuardedServer::close_connections() {
  std::lock_guard lock(mu_);
  stopping_ = true;
  for (const auto& [s, slot] : open_) ::shutdown(s, SHUT_RDWR);
}

bool GuardedServer::admit(socket_t sock) {
  std::lock_guard lock(mu_);
  if (stopping_) return false;
  if (open_.size() >= limits_.max_connections) {
    // The slot of the connection waiting longest (idle between requests, or trickling one in).
    auto oldest = open_.end();
    for (auto it = open_.begin(); it != open_.end(); ++it)
      if (it->second.phase == Phase::Waiting && (oldest == open_.end() || it->second.since < oldest->second.since))
        oldest = it;
    if (oldest == open_.end()) return false;
    // Its thread sees its reads fail at once and ends it; the slot is free from now.
    ::shutdown(oldest->first, SHUT_RDWR);
    open_.erase(oldest);
  }
  open_.emplace(sock, Slot{Phase::Waiting, Clock::now()});
  return true;
}

void GuardedServer::set_phase(socket_t sock, Phase phase) {
  std::lock_guard lock(mu_);
  auto it = open_.find(sock);
  if (it == open_.end()) return;  // cut to make room: its reads already fail
  it->second = Slot{phase, Clock::now()};
}

void GuardedServer::forget(socket_t sock) {
  std::lock_guard lock(mu_);
  open_.erase(sock);
}

bool GuardedServer::stopping() const {
  std::lock_guard lock(mu_);
  return stopping_;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  if (!admit(sock)) {
    ::close(sock);
    return false;
  }
  GuardedStream strm(sock, limits_);
  t_server = this;
  t_socket = sock;
  bool ret = false;
  bool refused_body = false;
  for (size_t count = keep_alive_max_count_; count > 0 && !stopping(); --count) {
    set_phase(sock, Phase::Waiting);
    if (!strm.has_buffered() && !wait_for(sock, POLLIN, limits_.keep_alive_idle)) break;
    strm.start_request();
    bool connection_closed = false;
    t_close_after_answer = false;
    ret = process_request(strm, count == 1, connection_closed, [&](httplib::Request& req) {
      refused_body = declared_body_too_large(req, limits_.max_body);
    });
    refused_body = refused_body || t_close_after_answer;
    // A refused body is still on its way: the connection cannot carry another request.
    if (!ret || connection_closed || refused_body) break;
  }
  if (refused_body) {
    // Lets the client read the refusal before the close: what it still sends is discarded, for a
    // short, bounded time.
    ::shutdown(sock, SHUT_WR);
    auto until = Clock::now() + milliseconds(1000);
    char sink[16384];
    while (!stopping() && Clock::now() < until &&
           wait_for(sock, POLLIN, std::chrono::duration_cast<milliseconds>(until - Clock::now()))) {
      ssize_t n = ::recv(sock, sink, sizeof sink, 0);
      if (n <= 0 && !(n < 0 && errno == EINTR)) break;
    }
  }
  t_server = nullptr;
  forget(sock);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ret;
}

}  // namespace qm::bridge
