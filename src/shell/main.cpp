// Program entry of the desktop program: builds the context on a thread of its own, runs the
// setup hook before the window opens, then runs the window's event loop.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <shared_mutex>
#include <string>

#include <gtk/gtk.h>

#include "base/config.h"
#include "base/embedded.h"
#include "base/error.h"
#include "base/workers.h"
#include "app/opening.h"
#include "app/startup.h"
#include "domain/common.h"
#include "shell/shell.h"

namespace qm::shell {

ShellContext generate_context() {
  ShellContext c;
  c.title = std::string(config::kProductName);
  c.width = config::kWindowWidth;
  c.height = config::kWindowHeight;
  c.min_width = config::kWindowMinWidth;
  c.min_height = config::kWindowMinHeight;
  c.scheme = std::string(config::kScheme);
  c.origin = std::string(config::kOrigin);
  c.start_url = c.origin + "/" + std::string(config::kStartPage);
  c.content_security_policy = embedded::content_security_policy();
  return c;
}

namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;
// How long the end waits for the commands still running.
constexpr std::chrono::milliseconds kEndGrace{5000};

struct ContextJob {
  std::optional<ShellContext> context;
  std::string failure;
};

void* build_context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = generate_context();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

// The web view's language for the organization's locale: its native date fields take their
// order from the short date of that language's region, so they write dates as the screens do,
// dd/mm/yyyy in French and yyyy-mm-dd in English. English of Sweden is the English whose short
// date is the ISO one (Canadian English writes month/day/year). Empty while no organization can
// be read (no database open, a locked one): the system's language stays, as the start screens
// expect.
std::string interface_language() {
  AppState* st = registered_state();
  if (!st) return {};
  std::shared_lock read(st->db_lock);
  if (!st->db) return {};
  auto conn = lock_connection(*st->db);
  if (!conn) return {};
  auto org = load_organization(conn->get());
  if (!org || !*org) return {};
  return (*org)->locale.starts_with("en") ? "en-SE" : "fr-FR";
}

[[noreturn]] void stop_running(const std::string& description) {
  std::fprintf(stderr, "error while running Quillmere: %s\n", description.c_str());
  std::exit(1);
}

int run() {
  // The context is built on a thread with an 8 MiB stack, joined at once.
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    return 1;
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "building the application context failed: %s\n", job.failure.c_str());
    return 101;
  }

  g_set_prgname(std::string(config::kPackageName).c_str());
  g_set_application_name(job.context->title.c_str());
  if (!gtk_init_check()) stop_running("cannot open the display");

  // The setup hook runs before the window opens, so no command can arrive before the state exists.
  if (auto st = setup_app(StartupEnv::from_process()); !st) stop_running(app_error_text(st.error()));

  job.context->language = interface_language();
  int code = run_window(*job.context);
  // The window closed: the database is closed cleanly (its log folded into the file and, when
  // it is encrypted, the record of its damage check kept for the next start's unlock), once the
  // commands still running have finished, within a grace: one waiting on something that never
  // comes does not keep the process alive (what was committed stays; a command cut short wrote
  // nothing).
  bool clean = finished_within(
      [] {
        if (AppState* st = registered_state()) (void)close_database(*st);
      },
      kEndGrace);
  if (!clean) std::fprintf(stderr, "Quillmere: ended while commands were still running\n");
  return code;
}

}  // namespace
}  // namespace qm::shell

// The process ends here, without the destructors of the worker pool, which would wait for a task
// still running (see `run`).
int main() {
  int code = qm::shell::run();
  std::fflush(nullptr);
  std::_Exit(code);
}
