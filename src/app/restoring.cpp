#include "app/restoring.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/opening.h"
#include "restore/backup.h"
#include "restore/backup_check.h"
#include "restore/install.h"
#include "security/database_key.h"
#include "restore/encryption_switch.h"
#include "security/keyfile.h"
#include "security/password_change.h"
#include "security/repair.h"
#include "security/status.h"
#include "storage/migrations.h"
#include "storage/records.h"
#include "storage/files.h"
#include "storage/query.h"
#include "storage/sqlite.h"
#include "storage/user_files.h"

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

bool same_summary(const BackupSummary& a, const BackupSummary& b) {
  return a.organization == b.organization && a.schema_version == b.schema_version && a.properties == b.properties &&
         a.units == b.units && a.tenants == b.tenants && a.active_leases == b.active_leases &&
         a.payments == b.payments && a.expenses == b.expenses && a.last_activity == b.last_activity;
}

// The staged file made from the connection that checked the backup ("VACUUM INTO": the pages it
// read, the write-ahead log beside the backup included), then compared with what was checked:
// the same summary, the backup file unchanged since its digest, the staged file unchanged since
// it was written.
Status copy_checked_backup(const fs::path& backup, const fs::path& staged, const CheckedBackup& checked) {
  if (auto r = create_private_empty_file(staged); !r) return r;
  if (auto r = sql::exec(checked.conn.get(), "VACUUM INTO ?1", staged.string()); !r) return fail(r.error());
  if (auto r = sync_file(staged); !r) return r;
  auto written = hash_file_sha256(staged);
  if (!written) return fail(written.error());
  {
    Result<sql::Connection> copy = checked.key ? verify_database_key(staged, *checked.key)
                                               : sql::Connection::open(staged.native(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!copy) return fail(copy.error());
    auto summary = backup_summary(copy->get());
    if (!summary) return fail(summary.error());
    if (!checked.check.summary || !same_summary(*summary, *checked.check.summary)) return fail(invariant("BACKUP_CHANGED"));
  }
  if (copy_hook()) copy_hook()(staged);
  auto source = hash_file_sha256(backup);
  if (!source) return fail(source.error());
  if (*source != checked.check.sha256) return fail(invariant("BACKUP_CHANGED"));
  auto now = hash_file_sha256(staged);
  if (!now) return fail(now.error());
  if (*now != *written) return fail(invariant("BACKUP_CHANGED"));
  return {};
}

// Steps 6 to 12: copy, compare, open and migrate, check, record, checkpoint. The staged
// connection is closed when this returns.
Status stage_backup(const fs::path& data_dir, const fs::path& backup, const fs::path& staged,
                    const CheckedBackup& checked, const std::optional<std::string>& password,
                    const BackupFile& safety) {
  const BackupCheck& check = checked.check;
  if (auto r = copy_checked_backup(backup, staged, checked); !r) return r;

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
  // The backup may come from another installation: a plaintext copy it names that is not one of
  // this data folder's is not brought back.
  auto named = get_setting(conn->get(), kPlaintextBackupSetting);
  if (!named) return fail(named.error());
  if (*named && !is_plaintext_safety_copy(data_dir, fs::u8path(**named))) {
    if (auto r = delete_setting(conn->get(), kPlaintextBackupSetting); !r) return r;
  }
  if (auto r = sql::exec(conn->get(), "PRAGMA wal_checkpoint(TRUNCATE);"); !r) return r;
  return {};
}

}  // namespace

Result<RestoreOutcome> restore_backup(AppState& st, const fs::path& path, const std::optional<std::string>& password,
                                      bool acknowledged) {
  // 1. Nothing is read before the user has agreed to the replacement.
  if (!acknowledged) return fail(invariant("RESTORE_NOT_ACKNOWLEDGED"));
  std::lock_guard one_at_a_time(restore_mutex());
  // The live database (or one of its files) is no backup of itself: copying it over itself
  // would install whatever its main file alone holds.
  if (is_database_family_file(st.db_path, path)) return fail(invariant("BACKUP_IS_CURRENT_DATABASE"));
  FileInUse in_use(path);

  // 2-3. The backup must pass every check; its connection stays open for the copy.
  auto checked = open_checked_backup(path, password);
  if (!checked) return fail(checked.error());
  if (auto refusal = backup_error_code(checked->check)) return fail(*refusal);
  if (!checked->check.summary) return fail(invariant("BACKUP_UNREADABLE"));
  const BackupCheck& check = checked->check;

  // From the safety copy to the swap the database is out of the slot: nothing else settles or
  // opens the file, and every other command answers "LOCKED", so no write answered meanwhile is
  // missing from both the safety copy and the restored database.
  std::lock_guard swap(database_swap_mutex());
  auto taken = take_database(st);
  if (!taken) return fail(taken.error());
  if (!*taken) return fail(AppError::code("LOCKED"));
  std::unique_ptr<Db> live = std::move(*taken);
  auto give_back = [&](const AppError& e) -> Result<RestoreOutcome> {
    (void)put_back_database(st, std::move(live));
    return fail(e);
  };

  // 4. Safety copy of the current database.
  Result<BackupFile> safety = [&]() -> Result<BackupFile> {
    auto conn = lock_connection(*live);
    if (!conn) return fail(conn.error());
    return create_backup_copy(conn->get(), st.data_dir / "backups", st.db_path, "quillmere-avant-restauration");
  }();
  if (!safety) return give_back(safety.error());

  // 5-12. The staged copy, beside the database.
  const fs::path staged = staged_restore_path(st.db_path);
  remove_database_files(staged);
  if (auto r = stage_backup(st.data_dir, path, staged, *checked, password, *safety); !r) {
    remove_database_files(staged);
    return give_back(r.error());
  }
  checked->conn.close();

  // 13-15. The swap.
  close_taken_database(std::move(live));
  if (auto r = install_staged_database(st.db_path, {staged, check.encrypted}); !r) {
    if (!path_exists(sidecar_path(st.db_path))) (void)open_database(st, std::nullopt);
    return fail(r.error());
  }
  // The replaced database's codes went with its key file.
  forget_unconfirmed_code(st.db_path);
  std::optional<std::string> reopen_with;
  if (check.encrypted) reopen_with = password;
  auto reopened = open_database(st, reopen_with);
  if (reopen_with) wipe_text(*reopen_with);
  if (!reopened) return fail(reopened.error());

  return RestoreOutcome{std::move(*safety), check.encrypted, check.summary->schema_version};
}

void set_restore_copy_hook(std::function<void(const fs::path&)> hook) { copy_hook() = std::move(hook); }

}  // namespace qm
