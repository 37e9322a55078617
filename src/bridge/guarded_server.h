// The bridge's HTTP server: cpp-httplib's request handling, with connections that no slow or
// oversized client can use to stall the others or the end of the process.
//
// - Every connection has a thread of its own (up to `max_connections` at once), so clients that
//   trickle their bytes never hold the threads that other clients need. When every slot is
//   taken, a new connection takes the slot of the connection that has waited longest for its
//   next request or for the rest of its current one; a connection whose request is being served
//   is never cut, and a request whose connection was cut is never run (`mark_busy`). Only when
//   all are being served is the new one refused, with 503 and nothing run.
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
// True when the request's framing can be read two ways: Content-Length headers of different
// values, Content-Length beside Transfer-Encoding, or a header line folded onto the next one
// (a line of the head that begins with a space or a tab). Such a request is refused unrun, and
// its connection closed, since where its body ends is not known.
bool ambiguous_framing(const httplib::Request& req);

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ServerLimits limits);
  const ServerLimits& limits() const { return limits_; }
  // Called from a handler that answers without reading the request's body (a refusal): the
  // connection ends after this answer, since the unread body would be taken for a next request.
  static void close_after_this_answer();
  // Called from a handler once its request has arrived whole, before it runs anything: the
  // connection is being served and is not cut to make room for another until its answer is
  // written. False when it was cut already: its client hears nothing, so nothing may be run.
  [[nodiscard]] static bool mark_busy();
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
  // Admitted: the connection has a slot. Refused: every slot serves a request (or the server
  // stops). Cut: it is itself the connection that has waited longest, so it gives way.
  enum class Admission { Admitted, Refused, Cut };
  Admission admit(socket_t sock);
  void forget(socket_t sock);
  // False when the connection is no longer open (cut to make room).
  bool set_phase(socket_t sock, Phase phase);
  bool stopping() const;
  // Half-closes, discards what the client still sends for a short time, then closes.
  void linger_then_close(socket_t sock);

  ServerLimits limits_;
  mutable std::mutex mu_;
  std::map<socket_t, Slot> open_;
  bool stopping_ = false;
};

}  // namespace qm::bridge
