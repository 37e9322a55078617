// Showing a file in the system file manager (the folder opened with the file selected).
#pragma once
#include <functional>
#include <string>

#include "base/error.h"

namespace qm {

// The desktop services a reveal uses; each answers nothing or an Io error. Replaceable in tests.
struct RevealDesktop {
  // Asks the file manager to show and select the item at a file:// URI.
  std::function<Status(const std::string& uri)> show_item;
  // Opens a folder's file:// URI with the default application.
  std::function<Status(const std::string& uri)> open_folder;
};
// The session's file manager over D-Bus (org.freedesktop.FileManager1) and the default
// application for folders (GIO).
const RevealDesktop& system_desktop();

// The file:// URI of a path, every reserved byte escaped.
std::string file_uri(const std::string& path);

// Shows `path` selected in its folder; falls back to opening the folder itself. A path whose
// metadata cannot be read gives INVARIANT:REVEAL_NOT_FOUND and starts nothing.
Status reveal_path(const std::string& path, const RevealDesktop& desktop = system_desktop());

}  // namespace qm
