// The file dialogs the page can open through the shell (`dialog_open`, `dialog_save`).
#pragma once
#include <functional>

#include <gtk/gtk.h>

#include "commands/dispatch.h"
#include "shell/dialog_args.h"

namespace qm::shell {

// Shows the native file chooser over `parent` and answers once: the chosen path (a list of
// paths when `multiple`), or null when the user cancels.
void run_dialog(GtkWindow* parent, DialogRequest request, std::function<void(commands::Answer)> done);

}  // namespace qm::shell
