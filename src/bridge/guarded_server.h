// The bridge's HTTP server: cpp-httplib's request handling, with connections that no slow or
// oversized client can use to stall the others or the end of the process.
//
// - Every connection has a thread of its own (up to `max_connections` at once), so clients that
//   trickle their bytes never hold the threads that other clients need. When every slot is
//   taken, a new connection takes the slot of the connection that has waited longest for its
//   next request or for the rest of its current one; a connection whose request is being served
//   is never cut. Only when all are being served is the new one refused.
// - Each request must arrive whole, header and body, within `request_deadline` of its first
//   byte; a connection waits at most `keep_alive_idle` for its next request.
// - No request reads more than `max_body` bytes of body (the 413 refusal itself is the routing's,
//   see `declared_body_too_large`); a refused body is never read.
// - `close_connections` ends every open connection at once, so that the server stops promptly.
#pragma once
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <map>

namespace qm::bridge {

struct ServerLimits {
  std::chrono::milliseconds request_deadline{10000};
  std::chrono::milliseconds keep_alive_idle{5000};
  std::chrono::milliseconds write_timeout{5000};
  size_t max_body = size_t{64} << 20;
  size_t max_connections = 64;
};

// True when the request declares (Content-Length) a body larger than `max_body`.
bool declared_body_too_large(const httplib::Request& req, size_t max_body);

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ServerLimits limits);
  const ServerLimits& limits() const { return limits_; }
  // Called from a handler that answers without reading the request's body (a refusal): the
  // connection ends after this answer, since the unread body would be taken for a next request.
  static void close_after_this_answer();
  // Called from a handler once its request has arrived whole: the connection is being served
  // and is not cut to make room for another until its answer is written.
  static void mark_busy();
  // Refuses new connections from now on and shuts down every open one: their pending reads and
  // writes fail at once and their threads end.
  void close_connections();

 private:
  bool process_and_close_socket(socket_t sock) override;
  enum class Phase { Waiting, Busy };
  struct Slot {
    Phase phase = Phase::Waiting;
    std::chrono::steady_clock::time_point since;
  };
  bool admit(socket_t sock);
  void forget(socket_t sock);
  void set_phase(socket_t sock, Phase phase);
  bool stopping() const;

  ServerLimits limits_;
  mutable std::mutex mu_;
  std::map<socket_t, Slot> open_;
  bool stopping_ = false;
};

}  // namespace qm::bridge
