// The window, the web view, the private scheme and the close sequence.
//
// Threads: the main loop draws the window and takes requests off the web view; nothing of a
// command runs on it. A command call is handed over at once (`post_request`): its body is read,
// parsed, the command run and its answer's text written on the command thread (main-thread
// commands, one at a time in the order received) or a worker; the main loop only hands the
// finished answer back, and the web view reads it in pieces that let the window draw between
// them (answer_stream.h).
//
// Close sequence: the first close request (window manager, SIGTERM/SIGINT) is handed to the page
// as the event "quillmere:close-requested" and the close is stopped; the page flushes what it
// must and calls `window_destroy`. A second close request, or no `window_destroy` within 5 s,
// destroys the window anyway. The process ends with the event loop, when the window is gone.
//
// Test hooks, read from the environment (used by the window smoke test and the start-up bench):
//   QM_SMOKE_SCRIPT=<file>       after the first page load, run the file's text as the body of an
//                                async function in the page; its value (as JSON) is written to
//   QM_SMOKE_RESULT_FILE=<file>
//   QM_SMOKE_READY_FILE=<file>   created once the page has loaded (and the script has finished)
//   QM_SMOKE_CLOSE_AFTER_LOAD=1  issue a close request once ready
//   QM_SMOKE_CLOSE_FILE=<file>   receives what destroyed the window: "window_destroy", "grace"
//                                (no answer within 5 s), "second_request" or "undelivered"
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <climits>
#include <expected>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "commands/dispatch.h"
#include "shell/answer_stream.h"
#include "shell/dialogs.h"
#include "shell/protocol.h"
#include "shell/shell.h"

namespace qm::shell {
namespace {

constexpr guint kCloseGraceMs = 5000;

struct Shell {
  ShellContext ctx;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  GMainLoop* loop = nullptr;
  bool close_pending = false;
  bool destroying = false;
  guint close_timer = 0;
  bool first_load_done = false;
};

Shell& shell() {
  static Shell s;
  return s;
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// ---- responses ------------------------------------------------------------------------------

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Internal Server Error";
  }
}

// Hands `bytes` to the web view as the answer to `request`, on the main loop.
void finish_bytes(WebKitURISchemeRequest* request, int status, const std::string& content_type, GBytes* bytes,
                  bool page) {
  GInputStream* stream = answer_stream_new(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, reason_phrase(status));
  // With headers set WebKit ignores the separate content type, so it goes into the headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (page) soup_message_headers_append(headers, "Content-Security-Policy", shell().ctx.content_security_policy.c_str());
  else soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The text as bytes, without a copy: the bytes own it.
GBytes* bytes_of(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

void finish(WebKitURISchemeRequest* request, HttpAnswer a, bool page = false) {
  GBytes* bytes = bytes_of(std::move(a.body));
  finish_bytes(request, a.status, a.content_type, bytes, page);
  g_bytes_unref(bytes);
}

// Runs `fn` on the main loop (at once when called there).
void on_main(std::function<void()> fn) {
  auto* job = new std::function<void()>(std::move(fn));
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
        (*f)();
        return G_SOURCE_REMOVE;
      },
      job);
}

// One request on its way through a command's thread: the request and its body stream, each with
// one reference that is given back on the main loop (the web view's objects live there).
struct InFlight {
  WebKitURISchemeRequest* request;
  GInputStream* body;  // null: no body

  void release() const {
    if (body) g_object_unref(body);
    g_object_unref(request);
  }
};

// Answers a request from any thread: the answer's text is made into bytes here, and only the
// hand-over to the web view runs on the main loop.
void deliver(InFlight f, HttpAnswer a) {
  GBytes* bytes = bytes_of(std::move(a.body));
  on_main([f, status = a.status, type = std::move(a.content_type), bytes] {
    finish_bytes(f.request, status, type, bytes, false);
    g_bytes_unref(bytes);
    f.release();
  });
}

// A reply channel for one request, callable once from any thread.
commands::Reply reply_for(InFlight f) {
  return [f](commands::Answer a) { deliver(f, to_http(a)); };
}

// ---- requests -------------------------------------------------------------------------------

constexpr gsize kBodyPiece = 256 * 1024;

// The request body, read on the calling thread (a command's, never the main loop).
std::expected<std::string, std::string> read_body(GInputStream* in) {
  std::string body;
  if (!in) return body;  // no body: an empty argument object
  std::unique_ptr<char[]> buf(new char[kBodyPiece]);
  for (;;) {
    GError* err = nullptr;
    gssize got = g_input_stream_read(in, buf.get(), kBodyPiece, nullptr, &err);
    if (got < 0) {
      std::string text = err ? err->message : "unreadable request body";
      if (err) g_error_free(err);
      return std::unexpected(std::move(text));
    }
    if (got == 0) return body;
    body.append(buf.get(), static_cast<size_t>(got));
  }
}

void write_file(const std::string& path, const std::string& text);

void destroy_window(const char* reason) {
  Shell& s = shell();
  if (!s.window || s.destroying) return;
  s.destroying = true;
  if (auto f = env("QM_SMOKE_CLOSE_FILE")) write_file(*f, std::string(reason) + "\n");
  if (s.close_timer) {
    g_source_remove(s.close_timer);
    s.close_timer = 0;
  }
  gtk_window_destroy(s.window);
}

gboolean destroy_window_idle(gpointer) {
  destroy_window("window_destroy");
  return G_SOURCE_REMOVE;
}

// The shell's own commands, on the main loop once their arguments are read.
void run_shell_command(InFlight f, const std::string& name, const commands::Payload& payload) {
  if (name == kWindowDestroy) {
    finish(f.request, to_http(wire::Out(nullptr)));
    f.release();
    g_idle_add(destroy_window_idle, nullptr);
    return;
  }
  auto dialog = decode_dialog(name, payload);
  if (!dialog) {
    finish(f.request, error_answer(dialog.error()));
    f.release();
    return;
  }
  run_dialog(shell().window, std::move(*dialog), reply_for(f));
}

// Everything of a command call but taking the request off the web view and handing the answer
// back runs on the command's own thread (`post_request`): reading the body, parsing it, the
// command, and writing its answer's text.
void handle_invoke(WebKitURISchemeRequest* request, const std::string& method, const std::string& name) {
  if (method != "POST") return finish(request, {405, std::string(kTextType), "method not allowed"});
  InFlight f{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), webkit_uri_scheme_request_get_http_body(request)};
  commands::post_request(name, [f, name] {
    auto body = read_body(f.body);
    if (!body) return deliver(f, error_answer(body.error()));
    auto payload = commands::parse_payload(*body);
    if (!payload) return deliver(f, error_answer(payload.error()));
    if (is_shell_command(name)) {
      auto shared = std::make_shared<commands::Payload>(std::move(*payload));
      return on_main([f, name, shared] { run_shell_command(f, name, *shared); });
    }
    if (!commands::run_request(name, std::move(*payload), reply_for(f))) deliver(f, not_found_answer(name));
  });
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
  std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  std::string raw_path = parsed ? g_uri_get_path(parsed) : "";
  if (parsed) g_uri_unref(parsed);
  if (host != "localhost") return finish(request, {403, std::string(kTextType), "forbidden"});

  char* decoded = g_uri_unescape_string(raw_path.c_str(), nullptr);
  if (!decoded) return finish(request, {404, std::string(kTextType), "not found"});
  std::string path = decoded;
  g_free(decoded);

  const char* m = webkit_uri_scheme_request_get_http_method(request);
  std::string method = m ? m : "GET";
  if (auto name = invoke_name(path)) return handle_invoke(request, method, *name);

  if (method != "GET" && method != "HEAD") return finish(request, {405, std::string(kTextType), "method not allowed"});
  auto file = ui_file_answer(path);
  finish(request, std::move(file.answer), file.page);
}

// ---- web view -------------------------------------------------------------------------------

bool own_page(const char* uri) {
  if (!uri) return false;
  std::string prefix = shell().ctx.origin + "/";
  return std::string_view(uri).starts_with(prefix);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // one window only
    return TRUE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  if (!own_page(webkit_uri_request_get_uri(req))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

void touch(const std::string& path) {
  std::ofstream(path, std::ios::app).flush();
}

void write_file(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename(tmp.c_str(), path.c_str());
}

gboolean close_after_load(gpointer) {
  if (shell().window) gtk_window_close(shell().window);
  return G_SOURCE_REMOVE;
}

void smoke_ready() {
  if (auto ready = env("QM_SMOKE_READY_FILE")) touch(*ready);
  if (env("QM_SMOKE_CLOSE_AFTER_LOAD") == std::optional<std::string>("1")) g_idle_add(close_after_load, nullptr);
}

void on_smoke_script_done(GObject* object, GAsyncResult* result, gpointer) {
  GError* err = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &err);
  std::string text;
  if (!value) {
    wire::Out e = {{"error", err ? err->message : "script failed"}};
    text = e.dump(-1, ' ', false, wire::Out::error_handler_t::replace);
    if (err) g_error_free(err);
  } else {
    char* json = jsc_value_to_json(value, 0);
    text = json ? json : "null";
    g_free(json);
    g_object_unref(value);
  }
  if (auto out = env("QM_SMOKE_RESULT_FILE")) write_file(*out, text + "\n");
  smoke_ready();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || shell().first_load_done) return;
  shell().first_load_done = true;
  if (auto script = env("QM_SMOKE_SCRIPT")) {
    std::ifstream in(*script, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, "quillmere-smoke.js", nullptr, on_smoke_script_done,
                                                   nullptr);
    return;
  }
  smoke_ready();
}

gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(stderr, "Quillmere: the web process ended (%s)\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated");
  return FALSE;
}

// ---- closing --------------------------------------------------------------------------------

gboolean close_grace_elapsed(gpointer) {
  shell().close_timer = 0;
  destroy_window("grace");
  return G_SOURCE_REMOVE;
}

void on_close_event_sent(GObject* object, GAsyncResult* result, gpointer) {
  GError* err = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &err);
  if (value) {
    g_object_unref(value);
    return;
  }
  // The page could not be told: nobody will call window_destroy, so close now.
  if (err) {
    std::fprintf(stderr, "Quillmere: close request not delivered to the page: %s\n", err->message);
    g_error_free(err);
  }
  destroy_window("undelivered");
}

gboolean on_close_request(GtkWindow*, gpointer) {
  Shell& s = shell();
  if (s.destroying) return FALSE;
  if (s.close_pending) {  // second request: close for real
    destroy_window("second_request");
    return TRUE;
  }
  s.close_pending = true;
  static constexpr char kScript[] = "window.dispatchEvent(new CustomEvent('quillmere:close-requested'));";
  webkit_web_view_call_async_javascript_function(s.view, kScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_close_event_sent, nullptr);
  s.close_timer = g_timeout_add(kCloseGraceMs, close_grace_elapsed, nullptr);
  return TRUE;
}

gboolean on_stop_signal(gpointer) {
  if (shell().window) gtk_window_close(shell().window);
  return G_SOURCE_CONTINUE;
}

void on_window_destroy(GtkWidget*, gpointer) {
  Shell& s = shell();
  s.window = nullptr;
  s.view = nullptr;
  if (s.close_timer) {
    g_source_remove(s.close_timer);
    s.close_timer = 0;
  }
  g_main_loop_quit(s.loop);
}

// The application icon, given to the window through the icon theme under the program's name:
// the embedded "/app-icon.png" and any quillmere*.png in resources/icons/ beside the build
// folder, each put in the hicolor size folder of its pixel size under the runtime folder.
// Skipped silently when there is none.
std::optional<int> png_square_size(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  uint32_t w = be32(16), h = be32(20);
  if (w != h || w == 0 || w > 1024) return std::nullopt;
  return static_cast<int>(w);
}

void install_window_icon() {
  std::vector<std::string> pngs;
  if (auto f = embedded::ui_file("/app-icon.png")) pngs.push_back(std::move(f->body));
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::path(exe).parent_path().parent_path() / "resources" / "icons";
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      std::string name = entry.path().filename().string();
      if (!name.starts_with("quillmere") || !name.ends_with(".png")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      pngs.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  std::filesystem::path base = std::filesystem::path(g_get_user_runtime_dir()) / "quillmere-icons";
  std::string dirs, sections;
  for (const auto& png : pngs) {
    auto size = png_square_size(png);
    if (!size) continue;
    std::string sub = std::to_string(*size) + "x" + std::to_string(*size) + "/apps";
    std::error_code ec;
    std::filesystem::create_directories(base / "hicolor" / sub, ec);
    if (ec) continue;
    write_file((base / "hicolor" / sub / "quillmere.png").string(), png);
    dirs += (dirs.empty() ? "" : ",") + sub;
    sections += "\n[" + sub + "]\nSize=" + std::to_string(*size) + "\nType=Fixed\n";
  }
  if (dirs.empty()) return;
  // Used only where the system has no hicolor theme of its own.
  write_file((base / "hicolor" / "index.theme").string(), "[Icon Theme]\nName=Hicolor\nDirectories=" + dirs + "\n" + sections);
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  gtk_icon_theme_add_search_path(theme, base.c_str());
  gtk_window_set_default_icon_name("quillmere");
}

// Without a DRM render node (no GPU, a virtual machine, Xvfb) WebKit's GBM buffers cannot be
// shared with the web process and the view stays blank; shared-memory buffers work everywhere.
// GTK's GL renderer would then run on a software rasteriser, which costs about 110 MiB of
// resident memory and a slower start for nothing: the cairo renderer draws the same window.
void choose_frame_buffers() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD")) return;
  setenv("WEBKIT_DMABUF_RENDERER_FORCE_SHM", "1", 0);
  setenv("GSK_RENDERER", "cairo", 0);
}

}  // namespace

int run_window(const ShellContext& context) {
  Shell& s = shell();
  s.ctx = context;
  s.loop = g_main_loop_new(nullptr, FALSE);
  choose_frame_buffers();

  WebKitWebContext* web = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(web, s.ctx.scheme.c_str(), on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, s.ctx.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.ctx.scheme.c_str());
  if (!s.ctx.language.empty()) {
    const gchar* languages[] = {s.ctx.language.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(web, languages);
  }

  install_window_icon();

  s.window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(s.window, s.ctx.title.c_str());
  gtk_window_set_default_size(s.window, s.ctx.width, s.ctx.height);
  gtk_widget_set_size_request(GTK_WIDGET(s.window), s.ctx.min_width, s.ctx.min_height);
  gtk_window_set_resizable(s.window, TRUE);
  g_signal_connect(s.window, "close-request", G_CALLBACK(on_close_request), nullptr);
  g_signal_connect(s.window, "destroy", G_CALLBACK(on_window_destroy), nullptr);

  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(s.view);
#ifdef QM_DEVTOOLS
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(s.view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(s.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);

  gtk_window_set_child(s.window, GTK_WIDGET(s.view));
  g_unix_signal_add(SIGTERM, on_stop_signal, nullptr);
  g_unix_signal_add(SIGINT, on_stop_signal, nullptr);

  webkit_web_view_load_uri(s.view, s.ctx.start_url.c_str());
  gtk_window_present(s.window);
  gtk_widget_grab_focus(GTK_WIDGET(s.view));

  g_main_loop_run(s.loop);
  g_main_loop_unref(s.loop);
  s.loop = nullptr;
  return 0;
}

}  // namespace qm::shell
