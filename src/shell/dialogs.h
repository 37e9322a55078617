// The file dialogs the page can open through the shell (`dialog_open`, `dialog_save`).
#pragma once
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "commands/dispatch.h"

namespace qm::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" accepts every file
};

struct DialogRequest {
  bool save = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  bool directory = false;  // open only
  bool multiple = false;   // open only
  std::vector<DialogFilter> filters;
};

// Decodes the argument object of `dialog_open` or `dialog_save` by the general rules of the
// command interface: title?, defaultPath?, directory? (open), multiple? (open), filters?.
std::expected<DialogRequest, std::string> decode_dialog(std::string_view command, const commands::Payload& payload);

// Shows the native file chooser over `parent` and answers once: the chosen path (a list of
// paths when `multiple`), or null when the user cancels.
void run_dialog(GtkWindow* parent, DialogRequest request, std::function<void(commands::Answer)> done);

}  // namespace qm::shell
