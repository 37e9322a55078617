#include "app/reveal.h"

#include <gio/gio.h>

#include <filesystem>
#include <system_error>

#include "base/shared_library.h"
#include "storage/state.h"

namespace qm {

namespace {

// The desktop's file and bus library is loaded when a path is first revealed, not linked: a
// program that never reveals anything (the test bridge, most starts of the window) does not pay
// for loading it and the libraries it pulls in at every start. The window's toolkit has it
// loaded already, and then this finds it there.
struct Gio {
  decltype(&::g_object_unref) object_unref = nullptr;
  decltype(&::g_bus_get_sync) bus_get_sync = nullptr;
  decltype(&::g_dbus_connection_call_sync) dbus_connection_call_sync = nullptr;
  decltype(&::g_app_info_launch_default_for_uri) app_info_launch_default_for_uri = nullptr;
  decltype(&::g_file_new_for_path) file_new_for_path = nullptr;
  decltype(&::g_file_get_uri) file_get_uri = nullptr;
};

// The library's functions, or null when it cannot be loaded.
const Gio* gio() {
  static const Gio* loaded = []() -> const Gio* {
    static Gio g;
    SharedLibrary lib("libgio-2.0.so.0");
    lib.bind(g.object_unref, "g_object_unref")
        .bind(g.bus_get_sync, "g_bus_get_sync")
        .bind(g.dbus_connection_call_sync, "g_dbus_connection_call_sync")
        .bind(g.app_info_launch_default_for_uri, "g_app_info_launch_default_for_uri")
        .bind(g.file_new_for_path, "g_file_new_for_path")
        .bind(g.file_get_uri, "g_file_get_uri");
    return lib.complete() ? &g : nullptr;
  }();
  return loaded;
}

Status no_gio() { return fail(AppError::io("the desktop library libgio-2.0 cannot be loaded")); }

// Owns a GObject reference.
template <class T>
struct GRef {
  T* p = nullptr;
  ~GRef() {
    if (p) gio()->object_unref(p);
  }
};

Status gerror_to_status(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return fail(AppError::io(text));
}

Status dbus_show_item(const std::string& uri) {
  const Gio* lib = gio();
  if (!lib) return no_gio();
  GError* error = nullptr;
  GRef<GDBusConnection> bus{lib->bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)};
  if (!bus.p) return gerror_to_status(error, "no session bus");
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  GVariant* reply = lib->dbus_connection_call_sync(
      bus.p, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) return gerror_to_status(error, "the file manager did not answer");
  g_variant_unref(reply);
  return {};
}

Status launch_folder(const std::string& uri) {
  const Gio* lib = gio();
  if (!lib) return no_gio();
  GError* error = nullptr;
  if (!lib->app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
    return gerror_to_status(error, "no application opens folders");
  return {};
}

}  // namespace

const RevealDesktop& system_desktop() {
  static const RevealDesktop desktop{dbus_show_item, launch_folder};
  return desktop;
}

std::string file_uri(const std::string& path) {
  const Gio* lib = gio();
  if (!lib) return {};
  GRef<GFile> file{lib->file_new_for_path(path.c_str())};
  char* uri = lib->file_get_uri(file.p);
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
