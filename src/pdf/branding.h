// The organization's images (logo, signature, stamp) as the documents read them: only regular
// files that really lie inside the data folder's "branding" folder, and none larger than 64 MiB.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::pdf {

inline constexpr std::uintmax_t kMaxBrandingImageBytes = 64ull * 1024 * 1024;

// The file to read for a stored image path: the stored path itself when absolute, else joined to
// the data folder; when nothing is there, the file of the same name (after the last "/" or "\")
// in "<data>/branding". The answer is the resolved real path (links followed), and only when it
// is a regular file inside "<data>/branding".
std::optional<std::filesystem::path> resolve_branding_path(const std::filesystem::path& data_dir,
                                                           std::string_view stored);

// The whole content of the image: none when the path is unset, unresolved, too large or unreadable.
std::optional<std::string> load_branding_image(const std::filesystem::path& data_dir,
                                               const std::optional<std::string>& stored);

}  // namespace qm::pdf
