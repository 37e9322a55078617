// The desktop shell: one GTK window holding one WebKit web view that shows the embedded pages
// from the private scheme and carries the page's command calls to the dispatcher.
#pragma once
#include <string>

namespace qm::shell {

// What the shell needs to know before the first window opens, fixed when the program is built.
struct ShellContext {
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  std::string scheme;             // "quillmere"
  std::string origin;             // "quillmere://localhost"
  std::string start_url;          // the start page on the private scheme
  std::string content_security_policy;
  // The web view's language (its date fields follow it), from the organization's locale once
  // start-up has read it; empty: the system's own.
  std::string language;
};

ShellContext generate_context();

// Opens the window and runs the event loop until the window is destroyed. The state must be
// registered (setup_app) before this is called. Returns the process exit status.
int run_window(const ShellContext& context);

}  // namespace qm::shell
