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
#include <string_view>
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

// Set by close_after_this_answer on the connection's own thread, which runs its requests.
thread_local bool t_close_after_answer = false;
// The server and connection of this thread, for mark_busy.
thread_local GuardedServer* t_server = nullptr;
thread_local socket_t t_socket = INVALID_SOCKET;
// Whether the head of this thread's current request had a folded line.
thread_local bool t_head_folded = false;
// When the listening thread accepted the connection this thread serves. A connection's age is
// counted from there, not from when its thread first ran, so that the order in which threads
// happen to be scheduled on a busy machine never decides which connection is the oldest.
thread_local Clock::time_point t_accepted{};

// The stream of one connection. Reads are buffered (the request line is read a byte at a time)
// and bounded: each request has a deadline for all its bytes and a byte budget.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(socket_t sock, const ServerLimits& limits) : sock_(sock), limits_(limits) {}

  // Starts the clock, the byte budget and the reading of the head of the next request.
  void start_request() {
    deadline_ = Clock::now() + limits_.request_deadline;
    budget_ = limits_.max_body + kHeaderAllowance;
    in_head_ = true;
    head_lines_ = 0;
    line_length_ = 0;
    t_head_folded = false;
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
    if (in_head_) scan_head(ptr, n);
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
  // Follows the lines of the head as they are handed out, up to the empty line that ends it: a
  // line after the request line that begins with a space or a tab continues the one before.
  void scan_head(const char* p, size_t n) {
    for (size_t i = 0; i < n && in_head_; ++i) {
      char c = p[i];
      if (c == '\n') {
        if (line_length_ == 0 && head_lines_ > 0) in_head_ = false;
        else if (line_length_ > 0) ++head_lines_;
        line_length_ = 0;
      } else if (c != '\r' || line_length_ > 0) {
        if (line_length_ == 0 && head_lines_ > 0 && (c == ' ' || c == '\t')) t_head_folded = true;
        ++line_length_;
      }
    }
  }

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
  bool in_head_ = false;
  size_t head_lines_ = 0, line_length_ = 0;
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
    // Runs on the listening thread, right after the connection was accepted.
    auto accepted = Clock::now();
    tasks_.push_back({std::thread([fn = std::move(fn), done, accepted] {
                        t_accepted = accepted;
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


}  // namespace

void GuardedServer::close_after_this_answer() { t_close_after_answer = true; }

bool GuardedServer::mark_busy() { return !t_server || t_server->set_phase(t_socket, Phase::Busy); }

bool ambiguous_framing(const httplib::Request& req) {
  if (t_head_folded) return true;
  size_t lengths = req.get_header_value_count("Content-Length");
  if (lengths > 0 && req.has_header("Transfer-Encoding")) return true;
  for (size_t i = 1; i < lengths; ++i)
    if (req.get_header_value("Content-Length", i) != req.get_header_value("Content-Length", 0)) return true;
  return false;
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

GuardedServer::Admission GuardedServer::admit(socket_t sock) {
  std::lock_guard lock(mu_);
  if (stopping_) return Admission::Refused;
  const Clock::time_point since = t_accepted == Clock::time_point{} ? Clock::now() : t_accepted;
  if (open_.size() >= limits_.max_connections) {
    // The slot of the connection waiting longest (idle between requests, or trickling one in).
    auto oldest = open_.end();
    for (auto it = open_.begin(); it != open_.end(); ++it)
      if (it->second.phase == Phase::Waiting && (oldest == open_.end() || it->second.since < oldest->second.since))
        oldest = it;
    if (oldest == open_.end()) return Admission::Refused;
    // A connection whose thread came late to its slot may be older than every one that waits:
    // then it is the one that gives way, and it is cut like any other oldest connection.
    if (since < oldest->second.since) return Admission::Cut;
    // Its thread sees its reads fail at once and ends it; the slot is free from now.
    ::shutdown(oldest->first, SHUT_RDWR);
    open_.erase(oldest);
  }
  open_.emplace(sock, Slot{Phase::Waiting, since});
  return Admission::Admitted;
}

bool GuardedServer::set_phase(socket_t sock, Phase phase) {
  std::lock_guard lock(mu_);
  auto it = open_.find(sock);
  if (it == open_.end()) return false;  // cut to make room: its reads already fail
  // A connection that still waits keeps its age; one that was served waits anew from now.
  if (it->second.phase != phase) it->second = Slot{phase, Clock::now()};
  return true;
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
  const Admission admission = admit(sock);
  if (admission == Admission::Cut) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return false;
  }
  if (admission == Admission::Refused) {
    // Every slot serves a request: this client hears so, and nothing of its request is run.
    static constexpr std::string_view kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 4\r\n"
        "Retry-After: 1\r\nConnection: close\r\n\r\nbusy";
    if (wait_for(sock, POLLOUT, limits_.write_timeout)) (void)::send(sock, kBusy.data(), kBusy.size(), MSG_NOSIGNAL);
    linger_then_close(sock);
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
  t_server = nullptr;
  forget(sock);
  if (refused_body) {
    linger_then_close(sock);
    return ret;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ret;
}

void GuardedServer::linger_then_close(socket_t sock) {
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
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace qm::bridge
