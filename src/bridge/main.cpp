// quillmere-bridge [--port N] [--request-deadline-ms N]: the same start-up, dispatcher and embedded files as the desktop
// program, served over HTTP on 127.0.0.1 only, so that browser tests and scripts drive the real
// core. The page code is the same: `POST /invoke/<name>` with the JSON argument object.
//
// Requests whose Host is not this server's own loopback address and port, or whose Origin (when
// present) is not its own origin, are refused with 403. Main-thread commands run one at a time,
// in the order received, on the dispatcher's command thread, as in the desktop program; worker
// commands on its worker pool (`post_request`). While the start's damage check
// runs, every call but `bootstrap` waits for it. The commands that need the
// desktop window (file dialogs, closing the window) answer an error string.
//
// No client can stall the others: each connection has a thread of its own, each request must
// arrive whole (header and body) within the request deadline (10 s unless given), a body over
// 64 MiB is refused with 413 before it is read (a chunked one as soon as it passes 64 MiB), a
// request whose framing can be read two ways is refused with 400 and not run, the
// oldest idle or slow connection makes room for a new one when every slot is taken, and SIGTERM or SIGINT ends every connection at
// once, so the process ends promptly (guarded_server.h), within a few seconds even when a command
// is still running.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <httplib.h>

#include <pthread.h>

#include "base/embedded.h"
#include "bridge/guarded_server.h"
#include "base/error.h"
#include "base/workers.h"
#include "app/opening.h"
#include "app/startup.h"
#include "commands/dispatch.h"
#include "shell/protocol.h"

namespace {

using qm::shell::HttpAnswer;

constexpr size_t kKeepAliveRequests = 1000;
// How long the end waits for the commands still running.
constexpr std::chrono::milliseconds kEndGrace{5000};

struct Options {
  int port = 0;
  long request_deadline_ms = 10000;
};

// A whole decimal number within [lo, hi].
std::optional<long> parse_number(const std::string& value, long lo, long hi) {
  char* end = nullptr;
  long n = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end || n < lo || n > hi) return std::nullopt;
  return n;
}

std::optional<Options> parse_args(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string name = a.substr(0, a.find('='));
    std::string value;
    if (a.find('=') != std::string::npos) value = a.substr(a.find('=') + 1);
    else if (i + 1 < argc) value = argv[++i];
    if (name == "--port") {
      auto p = parse_number(value, 0, 65535);
      if (!p) return std::nullopt;
      o.port = static_cast<int>(*p);
    } else if (name == "--request-deadline-ms") {
      auto d = parse_number(value, 100, 600000);
      if (!d) return std::nullopt;
      o.request_deadline_ms = *d;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

void send(httplib::Response& res, HttpAnswer a) {
  res.status = a.status;
  // An answer can be tens of megabytes: its text is handed over, not copied (what set_content
  // does, with a move; the response holds no content type yet).
  res.body = std::move(a.body);
  res.set_header("Content-Type", a.content_type);
  res.set_header("Cache-Control", "no-store");
}

class Bridge {
 public:
  explicit Bridge(int port) : port_(port) {}

  bool allowed(const httplib::Request& req) const {
    // One Host and at most one Origin: a repeated header could carry a second, foreign value
    // behind a good first one.
    if (req.get_header_value_count("Host") != 1 || req.get_header_value_count("Origin") > 1) return false;
    std::string host = req.get_header_value("Host");
    std::string own_ip = "127.0.0.1:" + std::to_string(port_);
    std::string own_name = "localhost:" + std::to_string(port_);
    if (host != own_ip && host != own_name) return false;
    if (req.has_header("Origin")) {
      std::string origin = req.get_header_value("Origin");
      if (origin != "http://" + own_ip && origin != "http://" + own_name) return false;
    }
    return true;
  }

  void serve_file(const httplib::Request& req, httplib::Response& res) const {
    auto file = qm::shell::ui_file_answer(req.path);
    res.status = file.answer.status;
    res.set_content(std::move(file.answer.body), file.answer.content_type.c_str());
    if (file.page) res.set_header("Content-Security-Policy", qm::embedded::content_security_policy());
  }

  HttpAnswer invoke(const std::string& name, const std::string& body) {
    auto payload = qm::commands::parse_payload(body);
    if (!payload) return qm::shell::error_answer(payload.error());
    if (qm::shell::is_shell_command(name)) return qm::shell::error_answer(qm::shell::desktop_required_text(name));
    // While the start's damage check runs, the desktop page asks only `bootstrap` (its "checking"
    // notice); a script or a test may call anything at once, so its call is held, on this
    // connection's own thread, until the check has answered.
    if (name != "bootstrap") {
      if (qm::AppState* st = qm::registered_state()) qm::wait_for_database_check(*st);
    }

    // nullopt: the dispatcher does not know the name.
    auto answer = std::make_shared<std::promise<std::optional<qm::commands::Answer>>>();
    auto result = answer->get_future();
    qm::commands::post_request(name, [name, answer, payload = std::move(*payload)]() mutable {
      bool handled = qm::commands::run_request(
          name, std::move(payload), [answer](qm::commands::Answer a) { answer->set_value(std::move(a)); });
      if (!handled) answer->set_value(std::nullopt);
    });
    auto got = result.get();
    if (!got) return qm::shell::not_found_answer(name);
    return qm::shell::to_http(*got);
  }

 private:
  int port_;
};

}  // namespace

int main(int argc, char** argv) {
  auto opts = parse_args(argc, argv);
  if (!opts) {
    std::fprintf(stderr, "usage: quillmere-bridge [--port N] [--request-deadline-ms N]\n");
    return 2;
  }

  // Signals are taken by sigwait below; every thread started from here on inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGUSR1);  // the server loop ended by itself
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  if (auto st = qm::setup_app(qm::StartupEnv::from_process()); !st) {
    std::fprintf(stderr, "error while running Quillmere: %s\n", qm::app_error_text(st.error()).c_str());
    return 1;
  }

  qm::bridge::ServerLimits limits;
  limits.request_deadline = std::chrono::milliseconds(opts->request_deadline_ms);
  qm::bridge::GuardedServer server(limits);
  server.set_tcp_nodelay(true);
  // A higher per-connection limit saves a browser reconnecting.
  server.set_keep_alive_max_count(kKeepAliveRequests);
  int port = opts->port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port < 0) {
      std::fprintf(stderr, "quillmere-bridge: cannot listen on 127.0.0.1\n");
      return 1;
    }
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "quillmere-bridge: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }

  Bridge bridge(port);
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    // No compressed answers: the library compresses whenever the client accepts it, so the
    // request's Accept-Encoding is dropped before routing (the request object is not const;
    // the library hands it out as const only).
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    if (!bridge.allowed(req)) {
      qm::bridge::GuardedServer::close_after_this_answer();
      res.set_header("Connection", "close");
      res.status = 403;
      res.set_content("forbidden", qm::shell::kTextType.data());
      return httplib::Server::HandlerResponse::Handled;
    }
    // A request whose body could be read two ways is refused unread and unrun.
    if (qm::bridge::ambiguous_framing(req)) {
      qm::bridge::GuardedServer::close_after_this_answer();
      res.set_header("Connection", "close");
      res.status = 400;
      res.set_content("ambiguous framing", qm::shell::kTextType.data());
      return httplib::Server::HandlerResponse::Handled;
    }
    // Routing comes before the body is read: an oversized body is refused unread.
    if (qm::bridge::declared_body_too_large(req, limits.max_body)) {
      qm::bridge::GuardedServer::close_after_this_answer();
      res.set_header("Connection", "close");
      res.status = 413;
      res.set_content("payload too large", qm::shell::kTextType.data());
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that waits for "100 Continue" before sending a body hears the refusal instead.
  server.set_expect_100_continue_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (!qm::bridge::declared_body_too_large(req, limits.max_body)) return 100;
    res.status = 413;
    res.set_content("payload too large", qm::shell::kTextType.data());
    return 413;
  });
  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) { bridge.serve_file(req, res); });
  // The body is read here, piece by piece, so that one without a declared length (chunked) is
  // refused with 413 as soon as it passes the limit, not once it has been read whole.
  server.Post(R"(/invoke/(.*))", [&](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read_body) {
    std::string body;
    bool too_large = false;
    bool whole = read_body([&](const char* data, size_t length) {
      if (length > limits.max_body - body.size()) {
        too_large = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (too_large || !whole) {
      qm::bridge::GuardedServer::close_after_this_answer();
      res.set_header("Connection", "close");
      res.status = too_large ? 413 : 400;
      res.set_content(too_large ? "payload too large" : "incomplete body", qm::shell::kTextType.data());
      return;
    }
    // A connection cut meanwhile to make room for another: its client hears nothing, so its
    // request is not run.
    if (!qm::bridge::GuardedServer::mark_busy()) {
      qm::bridge::GuardedServer::close_after_this_answer();
      res.set_header("Connection", "close");
      res.status = 503;
      res.set_content("busy", qm::shell::kTextType.data());
      return;
    }
    auto name = qm::shell::invoke_name(req.path);
    send(res, bridge.invoke(name.value_or(""), body));
  });

  std::atomic<bool> loop_ended{false};
  std::thread loop([&] {
    server.listen_after_bind();
    loop_ended = true;
    kill(getpid(), SIGUSR1);
  });
  // The socket listens from its bind on; the loop takes its first connection within a few tens
  // of microseconds, which a poll of a millisecond would round up to a whole one.
  while (!server.is_running() && !loop_ended) std::this_thread::sleep_for(std::chrono::microseconds(20));
  if (loop_ended) {
    loop.join();
    std::fprintf(stderr, "quillmere-bridge: the server did not start\n");
    return 1;
  }
  std::printf("LISTENING http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stop_signals, &sig);
  // Slow or idle clients must not hold the end back: their connections fail at once.
  server.close_connections();
  // The clean end waits for the commands still running, within a grace: one waiting on something
  // that never comes does not keep the process alive (what was committed stays; a command cut
  // short wrote nothing). Jobs still posted to the command thread are not run.
  bool clean = qm::finished_within(
      [&] {
        server.stop();
        loop.join();
        // As at the desktop window's end, the database is closed cleanly: its log folded into the
        // file and the record of its check kept, so that the next start need not read it all.
        if (qm::AppState* st = qm::registered_state()) (void)qm::close_database(*st);
      },
      kEndGrace);
  if (!clean) std::fprintf(stderr, "quillmere-bridge: ended while commands were still running\n");
  std::fflush(nullptr);
  std::_Exit(clean ? 0 : 1);
}
