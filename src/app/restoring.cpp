#include "app/restoring.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/opening.h"
#include "restore/backup.h"
#include "restore/backup_check.h"
#include "restore/install.h"
#include "security/keyfile.h"
#include "security/repair.h"
#include "storage/migrations.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// One restore at a time: they share the staged file's name.
std::mutex& restore_mutex() {
  static std::mutex m;
  return m;
}

std::function<void(const fs::path&)>& copy_hook() {
  static std::function<void(const fs::path&)> hook;
  return hook;
}

// Steps 6 to 12: copy, compare, open and migrate, check, record, checkpoint. The staged
// connection is closed when this returns.
Status stage_backup(const fs::path& backup, const fs::path& staged, const BackupCheck& check,
                    const std::optional<std::string>& password, const BackupFile& safety) {
  if (auto r = copy_private_file(backup, staged); !r) return r;
  if (copy_hook()) copy_hook()(staged);
  auto digest = hash_file_sha256(staged);
  if (!digest) return fail(digest.error());
  if (*digest != check.sha256) return fail(invariant("BACKUP_CHANGED"));

  Result<std::unique_ptr<Db>> opened = fail(invariant("BACKUP_UNREADABLE"));
  if (check.encrypted) {
    auto sidecar = read_sidecar(backup);
    if (!sidecar) return fail(sidecar.error());
    if (!*sidecar) return fail(invariant("BACKUP_UNREADABLE"));
    if (auto r = write_sidecar(staged, **sidecar); !r) return r;
    if (!password) return fail(invariant("BACKUP_LOCKED"));
    opened = open_encrypted_database(staged, *password);
  } else {
    opened = open_plain_database(staged);
  }
  if (!opened) return fail(opened.error());
  std::unique_ptr<Db> db = std::move(*opened);
  auto conn = lock_connection(*db);
  if (!conn) return fail(conn.error());
  if (auto r = backup_integrity_check(conn->get()); !r) return r;
  nlohmann::json details = {{"checksum", check.checksum},
                            {"encrypted", check.encrypted},
                            {"path", check.path},
                            {"safetyBackup", safety.path},
                            {"schemaFrom", check.summary ? check.summary->schema_version : 0},
                            {"schemaTo", kSchemaVersion},
                            {"sha256", check.sha256}};
  if (auto r = insert_audit_event(conn->get(), "database", std::nullopt, "restored", details); !r) return r;
  if (auto r = sql::exec(conn->get(), "PRAGMA wal_checkpoint(TRUNCATE);"); !r) return r;
  return {};
}

}  // namespace

Result<RestoreOutcome> restore_backup(AppState& st, const fs::path& path, const std::optional<std::string>& password,
                                      bool acknowledged) {
  // 1. Nothing is read before the user has agreed to the replacement.
  if (!acknowledged) return fail(invariant("RESTORE_NOT_ACKNOWLEDGED"));
  std::lock_guard one_at_a_time(restore_mutex());

  // 2-3. The backup must pass every check.
  auto check = validate_backup(path, password);
  if (!check) return fail(check.error());
  if (auto refusal = backup_error_code(*check)) return fail(*refusal);
  if (!check->summary) return fail(invariant("BACKUP_UNREADABLE"));

  // 4. Safety copy of the current database.
  auto safety = with_db(st, [&](sqlite3* db) {
    return create_backup_copy(db, st.data_dir / "backups", st.db_path, "quillmere-avant-restauration");
  });
  if (!safety) return fail(safety.error());

  // 5-12. The staged copy, beside the database.
  const fs::path staged = staged_restore_path(st.db_path);
  remove_database_files(staged);
  if (auto r = stage_backup(path, staged, *check, password, *safety); !r) {
    remove_database_files(staged);
    return fail(r.error());
  }

  // 13-15. The swap: nothing else settles or opens the database file meanwhile.
  std::lock_guard swap(database_swap_mutex());
  if (auto r = close_database(st); !r) return fail(r.error());
  if (auto r = install_staged_database(st.db_path, {staged, check->encrypted}); !r) {
    if (!path_exists(sidecar_path(st.db_path))) (void)open_database(st, std::nullopt);
    return fail(r.error());
  }
  std::optional<std::string> reopen_with;
  if (check->encrypted) reopen_with = password;
  auto reopened = open_database(st, reopen_with);
  if (reopen_with) wipe_text(*reopen_with);
  if (!reopened) return fail(reopened.error());

  return RestoreOutcome{std::move(*safety), check->encrypted, check->summary->schema_version};
}

void set_restore_copy_hook(std::function<void(const fs::path&)> hook) { copy_hook() = std::move(hook); }

}  // namespace qm
