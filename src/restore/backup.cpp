#include "restore/backup.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/clock.h"
#include "security/keyfile.h"
#include "storage/carry_over.h"
#include "storage/files.h"
#include "storage/records.h"
#include "storage/query.h"
#include "storage/sqlite.h"
#include "storage/user_files.h"

namespace qm {

namespace fs = std::filesystem;

fs::path path_with_suffix(const fs::path& path, std::string_view suffix) {
  return sibling_path(path, path.filename().string() + std::string(suffix));
}

void remove_database_files(const fs::path& db_path) {
  std::error_code ec;
  fs::remove(db_path, ec);
  fs::remove(sidecar_path(db_path), ec);
  // The key file's temporary file, left when a write of it was cut short.
  fs::path key_temp = sidecar_path(db_path);
  key_temp += ".tmp";
  fs::remove(key_temp, ec);
  remove_side_files(db_path);
}

Result<std::string> hash_file_sha256(const fs::path& path) {
  auto h = sha256_file(path);
  if (!h) return fail(h.error());
  return h->first;
}

Result<BackupFile> create_backup_copy(sqlite3* db, const fs::path& folder, const fs::path& db_path,
                                      std::string_view prefix) {
  // The key file is read first: a copy of an encrypted database is never reported plain.
  auto sidecar = read_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());

  if (auto r = create_private_folders(folder); !r) return fail(r.error());
  const fs::path copy = folder / (std::string(prefix) + "-" + compact_timestamp_now() + ".sqlite");

  // The copy is written whole into a new file of the owner's alone under a temporary name of that
  // folder, then given its name only if no file holds it: a file already there (a second backup
  // within the same second, an older file on a key) is never read, written or replaced, and no
  // error of another file is ever taken for damage of the book.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(copy, ec))) return fail(invariant(std::string(kTargetExists)));
  const fs::path target = fs::absolute(copy, ec);
  if (ec) return fail(AppError::io(ec.message()));
  auto staged = StagedUserFile::stage_with(
      target, [&](const fs::path& temp) { return sql::exec(db, "VACUUM INTO ?1", temp.string()); }, 0600);
  if (!staged) return fail(staged.error());
  if (auto r = staged->commit_as_new(); !r) return fail(r.error());

  auto digest = sha256_file(copy);
  if (!digest) return fail(digest.error());
  BackupFile out;
  out.path = path_text(copy);
  out.sha256 = digest->first;
  out.bytes = digest->second;
  if (auto r = write_checksum_file(copy, out.sha256); !r) return fail(r.error());

  if (*sidecar) {
    if (auto r = write_sidecar(copy, **sidecar); !r) return fail(r.error());
    out.encrypted = true;
  }

  nlohmann::json details = {{"encrypted", out.encrypted}, {"path", out.path}, {"sha256", out.sha256}};
  if (auto r = insert_audit_event(db, "database", std::nullopt, "backup", details); !r) return fail(r.error());
  return out;
}

}  // namespace qm
