// Backups of the open database into the folder the user chose or the data folder's "backups".
#include "commands/restore.h"

#include <filesystem>

#include "app/restoring.h"
#include "restore/backup.h"
#include "restore/backup_check.h"
#include "security/keyfile.h"

namespace qm::commands {

Answer cmd_backup_database(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(target, call.optional<std::string>("targetDir"));
  // A folder given by the interface comes from the folder dialog: a relative text would land
  // wherever the program happens to run, so it is refused.
  std::filesystem::path folder = state->data_dir / "backups";
  if (target) {
    folder = std::filesystem::u8path(*target);
    if (!folder.is_absolute()) return answer(Status(fail(invariant("BACKUP_TARGET_INVALID"))));
  }
  return answer(with_db(*state, [&](sqlite3* db) { return create_backup_copy(db, folder, state->db_path, "quillmere"); }));
}

Answer cmd_inspect_backup(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(path, call.required<std::string>("path"));
  QM_TRY(password, call.optional<std::string>("password"));
  // The backup is checked without any lock; only the current summary needs the database.
  auto check = validate_backup(std::filesystem::u8path(path), password);
  if (password) wipe_text(*password);
  if (!check) return answer(Result<BackupInspection>(fail(check.error())));
  return answer(with_db(*state, [&](sqlite3* db) -> Result<BackupInspection> {
    auto current = backup_summary(db);
    if (!current) return fail(current.error());
    return BackupInspection{std::move(*check), std::move(*current)};
  }));
}

Answer cmd_restore_backup(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(path, call.required<std::string>("path"));
  QM_TRY(acknowledged, call.required<bool>("acknowledged"));
  QM_TRY(password, call.optional<std::string>("password"));
  auto outcome = restore_backup(*state, std::filesystem::u8path(path), password, acknowledged);
  if (password) wipe_text(*password);
  return answer(std::move(outcome));
}

}  // namespace qm::commands
