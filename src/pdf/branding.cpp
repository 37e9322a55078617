/*
 * Finds the image file a stored path refers to and reads its bytes, accepting only regular files
 * that really lie below the data directory's "branding" folder. Each failure gives an empty result
 * without a reason.
 */
#include "pdf/branding.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace qm::pdf {

namespace fs = std::filesystem;

namespace {

// Looks at the link itself, so a dangling link counts as existing; fs::canonical then rejects it.
bool exists_at(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

// True when `inner` is `outer` or lies below it, both already canonical.
bool lies_inside(const fs::path& inner, const fs::path& outer) {
  // Compares whole path components, so "branding-old/a.png" is not taken to be inside "branding".
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> resolve_branding_path(const fs::path& data_dir, std::string_view stored) {
  if (stored.empty()) return std::nullopt;
  fs::path stored_path{std::string(stored)};
  fs::path candidate = stored_path.is_absolute() ? stored_path : data_dir / stored_path;
  if (!exists_at(candidate)) {
    // The file name alone, whichever separator the system that stored the path used: a former
    // installation's "C:\…\logo-….png" finds its copy in "branding".
    std::string_view name = stored.substr(stored.find_last_of("/\\") + 1);
    // Without a separator the whole text is the name, as npos + 1 wraps to 0; a trailing separator
    // leaves it empty.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    candidate = data_dir / "branding" / fs::path(std::string(name));
    if (!exists_at(candidate)) return std::nullopt;
  }
  std::error_code ec;
  // Links and ".." are resolved on both sides before the comparison, which would otherwise judge
  // the spelling and not the real location.
  fs::path real = fs::canonical(candidate, ec);
  if (ec) return std::nullopt;
  fs::path branding = fs::canonical(data_dir / "branding", ec);
  if (ec) return std::nullopt;
  if (real == branding || !lies_inside(real, branding)) return std::nullopt;
  if (!fs::is_regular_file(real, ec) || ec) return std::nullopt;
  return real;
}

std::optional<std::string> load_branding_image(const fs::path& data_dir, const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  auto path = resolve_branding_path(data_dir, *stored);
  if (!path) return std::nullopt;
  std::error_code ec;
  auto size = fs::file_size(*path, ec);
  if (ec || size > kMaxBrandingImageBytes) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(size));
  char buf[65536];
  // The last short read sets failbit but still delivers bytes, hence gcount: 70,000 bytes arrive
  // as 65,536 and then 4,464.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxBrandingImageBytes) return std::nullopt;  // grew while being read
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace qm::pdf
