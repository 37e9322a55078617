#include "app/reveal.h"

#include <gio/gio.h>

#include <filesystem>
#include <system_error>

#include "storage/state.h"

namespace qm {

namespace {

// Owns a GObject reference.
template <class T>
struct GRef {
  T* p = nullptr;
  ~GRef() {
    if (p) g_object_unref(p);
  }
};

Status gerror_to_status(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return fail(AppError::io(text));
}

Status dbus_show_item(const std::string& uri) {
  GError* error = nullptr;
  GRef<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)};
  if (!bus.p) return gerror_to_status(error, "no session bus");
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  GVariant* reply = g_dbus_connection_call_sync(
      bus.p, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) return gerror_to_status(error, "the file manager did not answer");
  g_variant_unref(reply);
  return {};
}

Status launch_folder(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
    return gerror_to_status(error, "no application opens folders");
  return {};
}

}  // namespace

const RevealDesktop& system_desktop() {
  static const RevealDesktop desktop{dbus_show_item, launch_folder};
  return desktop;
}

std::string file_uri(const std::string& path) {
  GRef<GFile> file{g_file_new_for_path(path.c_str())};
  char* uri = g_file_get_uri(file.p);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

Status reveal_path(const std::string& path, const RevealDesktop& desktop) {
  namespace fs = std::filesystem;
  if (path.empty() || !path_exists(path)) return fail(AppError::code("INVARIANT:REVEAL_NOT_FOUND"));
  // The path travels as one URI argument of a D-Bus call: no command line is ever built from it.
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) absolute = path;
  if (auto shown = desktop.show_item(file_uri(absolute.native())); shown) return {};
  fs::path folder = absolute.parent_path();
  if (folder.empty() || folder == absolute) folder = absolute;
  return desktop.open_folder(file_uri(folder.native()));
}

}  // namespace qm
