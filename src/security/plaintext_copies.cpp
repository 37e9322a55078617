#include "security/plaintext_copies.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "security/repair.h"
#include "storage/files.h"
#include "storage/state.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

std::mutex& list_mutex() {
  static std::mutex m;
  return m;
}

// The names of the list that are names of plaintext copies of `folder`, in file order.
std::vector<std::string> read_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::ifstream in(plaintext_copies_list(folder), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.find('/') != std::string::npos) continue;
    if (std::find(names.begin(), names.end(), line) == names.end()) names.push_back(line);
  }
  return names;
}

Status write_names(const fs::path& folder, const std::vector<std::string>& names) {
  std::string text;
  for (const auto& n : names) text += n + "\n";
  return write_file_replacing(plaintext_copies_list(folder), text, 0600);
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "<8 digits>-<6 digits>", the compact time in the names of copies.
bool is_compact_stamp(std::string_view stamp) {
  return stamp.size() == 15 && all_digits(stamp.substr(0, 8)) && stamp[8] == '-' && all_digits(stamp.substr(9, 6));
}

// The names the program gives its copies in "backups": a prefix of its own, "-", the compact time,
// ".sqlite".
bool is_copy_name(std::string_view name) {
  constexpr std::string_view tail = ".sqlite";
  constexpr size_t stamp = 15;
  if (name.size() < 1 + stamp + tail.size() || !name.ends_with(tail)) return false;
  const size_t at = name.size() - tail.size() - stamp;
  if (name[at - 1] != '-' || !is_compact_stamp(name.substr(at, stamp))) return false;
  const std::string_view head = name.substr(0, at - 1);
  for (std::string_view prefix : {std::string_view("quillmere"), std::string_view("quillmere-avant-restauration"),
                                  kPlaintextSafetyPrefix, std::string_view("wrenfold-finance-avant-migration")})
    if (head == prefix) return true;
  return false;
}

}  // namespace

bool is_plaintext_safety_copy(const fs::path& data_dir, const fs::path& path) {
  // No "." or ".." steps; a relative path (as written for a relative data folder) is read
  // against the working folder, as the data folder itself is.
  if (path.empty() || path.lexically_normal() != path) return false;
  std::error_code ec;
  const fs::path full = fs::absolute(path, ec);
  if (ec) return false;
  const fs::path folder = fs::absolute(data_dir / "backups", ec).lexically_normal();
  if (ec || full.parent_path() != folder) return false;
  // "<prefix>-" 8 digits "-" 6 digits ".sqlite"
  const std::string name = path.filename().string();
  const std::string head = std::string(kPlaintextSafetyPrefix) + "-";
  const std::string tail = ".sqlite";
  if (name.size() != head.size() + 15 + tail.size()) return false;
  if (!name.starts_with(head) || !name.ends_with(tail)) return false;
  return is_compact_stamp(std::string_view(name).substr(head.size(), 15));
}

fs::path plaintext_copies_list(const fs::path& backups_folder) { return backups_folder / "plaintext-copies.txt"; }

Status note_plaintext_copy(const fs::path& backups_folder, const fs::path& copy) {
  std::lock_guard g(list_mutex());
  auto names = read_names(backups_folder);
  const std::string name = copy.filename().string();
  if (std::find(names.begin(), names.end(), name) != names.end()) return {};
  names.push_back(name);
  return write_names(backups_folder, names);
}

std::vector<fs::path> known_plaintext_copies(const fs::path& data_dir) {
  const fs::path folder = data_dir / "backups";
  std::vector<std::string> names;
  {
    std::lock_guard g(list_mutex());
    names = read_names(folder);
  }
  std::vector<fs::path> out;
  for (const auto& n : names) {
    const fs::path p = folder / n;
    if (is_plaintext_safety_copy(data_dir, p) && path_exists(p)) out.push_back(p);
  }
  // The names carry their time: the newest sorts last.
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.filename() > b.filename(); });
  return out;
}

std::vector<fs::path> plain_copies_of_book(const fs::path& data_dir, bool every_plain_copy) {
  std::vector<fs::path> out = known_plaintext_copies(data_dir);
  if (every_plain_copy) {
    std::error_code ec;
    for (fs::directory_iterator it(data_dir / "backups", ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path p = it->path();
      // A regular file only (a link is not followed, a pipe never opened).
      std::error_code kind_ec;
      const auto kind = fs::symlink_status(p, kind_ec);
      if (!is_copy_name(p.filename().string()) || kind_ec || !fs::is_regular_file(kind)) continue;
      if (!has_plaintext_header(p)) continue;
      if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
  }
  // The names end with their time: the newest first, whatever the prefix.
  auto stamp = [](const fs::path& p) {
    const std::string n = p.filename().string();
    return n.substr(n.size() - std::string_view(".sqlite").size() - 15);
  };
  std::stable_sort(out.begin(), out.end(), [&](const fs::path& a, const fs::path& b) { return stamp(a) > stamp(b); });
  return out;
}

Status prune_plaintext_copies(const fs::path& data_dir) {
  const fs::path folder = data_dir / "backups";
  std::lock_guard g(list_mutex());
  auto names = read_names(folder);
  std::vector<std::string> kept;
  for (const auto& n : names)
    if (path_exists(folder / n)) kept.push_back(n);
  if (kept == names) return {};
  if (kept.empty()) {
    std::error_code ignored;
    fs::remove(plaintext_copies_list(folder), ignored);
    return {};
  }
  return write_names(folder, kept);
}

}  // namespace qm
