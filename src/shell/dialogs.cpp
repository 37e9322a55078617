/*
 * Opens a native GTK file chooser and turns the user's choice into a command answer. `run_dialog`
 * sets up the chooser and returns once it is shown; the result comes later, through the "response"
 * signal. A heap-allocated `Pending` carries the callback and the dialog reference across that
 * gap, and `on_response` frees it after a single answer.
 */
#include "shell/dialogs.h"

#include <filesystem>
#include <memory>

#include "storage/state.h"
#include "shell/protocol.h"

namespace qm::shell {

namespace {

struct Pending {
  // The reference from `gtk_file_chooser_native_new`, given back in `on_response`.
  GtkFileChooserNative* dialog = nullptr;
  bool multiple = false;
  std::function<void(commands::Answer)> done;
};

// A file without a local path, such as one on a remote mount, is given as its URI instead.
std::string file_path_text(GFile* f) {
  char* p = g_file_get_path(f);
  if (!p) {
    char* uri = g_file_get_uri(f);
    std::string s = uri ? uri : "";
    g_free(uri);
    return s;
  }
  std::string s = path_text(std::filesystem::path(p));
  g_free(p);
  return s;
}

// Takes ownership of `data`, so it must run only once per dialog. Any response other than accept
// leaves the answer null.
void on_response(GtkNativeDialog* native, int response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  wire::Out answer(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    if (pending->multiple) {
      answer = wire::Out::array();
      GListModel* files = gtk_file_chooser_get_files(chooser);
      guint n = g_list_model_get_n_items(files);
      for (guint i = 0; i < n; ++i) {
        GFile* f = G_FILE(g_list_model_get_item(files, i));
        answer.push_back(file_path_text(f));
        g_object_unref(f);
      }
      g_object_unref(files);
      // An accepted but empty selection answers null, like a cancel, not an empty list.
      if (n == 0) answer = nullptr;
    } else if (GFile* f = gtk_file_chooser_get_file(chooser)) {
      answer = file_path_text(f);
      g_object_unref(f);
    }
  }
  // Destroying a native dialog drops no reference, so the unref is still needed.
  gtk_native_dialog_destroy(native);
  g_object_unref(pending->dialog);
  pending->done(std::move(answer));
}

void apply_default_path(GtkFileChooser* chooser, const DialogRequest& r) {
  if (!r.default_path || r.default_path->empty()) return;
  std::filesystem::path p(*r.default_path);
  std::error_code ec;
  bool is_dir = std::filesystem::is_directory(p, ec);
  if (is_dir) {
    GFile* dir = g_file_new_for_path(p.c_str());
    gtk_file_chooser_set_current_folder(chooser, dir, nullptr);
    g_object_unref(dir);
    return;
  }
  // For a save to "/home/a/new.pdf", this opens "/home/a" and "new.pdf" becomes the suggested
  // name. An open preselects the file only if it exists.
  if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec)) {
    GFile* dir = g_file_new_for_path(p.parent_path().c_str());
    gtk_file_chooser_set_current_folder(chooser, dir, nullptr);
    g_object_unref(dir);
  }
  if (r.save) {
    std::string name = p.filename().string();
    if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
  } else if (std::filesystem::exists(p, ec)) {
    GFile* f = g_file_new_for_path(p.c_str());
    gtk_file_chooser_set_file(chooser, f, nullptr);
    g_object_unref(f);
  }
}

void apply_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& wanted : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const auto& ext : wanted.extensions) {
      // GTK wants suffixes without the dot, so ".pdf" is passed as "pdf"; "*" and an empty
      // extension match every file.
      if (ext == "*" || ext.empty()) gtk_file_filter_add_pattern(filter, "*");
      else gtk_file_filter_add_suffix(filter, (ext.front() == '.' ? ext.substr(1) : ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
  }
}

}  // namespace

void run_dialog(GtkWindow* parent, DialogRequest r, std::function<void(commands::Answer)> done) {
  // `save` wins over `directory`.
  GtkFileChooserAction action = r.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : r.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = r.title ? r.title->c_str() : nullptr;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (!r.save && r.multiple) gtk_file_chooser_set_select_multiple(chooser, TRUE);
  apply_default_path(chooser, r);
  if (!r.directory) apply_filters(chooser, r.filters);
  // `multiple` is masked as for the chooser above, so a save answers one path, never a list.
  auto* pending = new Pending{dialog, !r.save && r.multiple, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace qm::shell
