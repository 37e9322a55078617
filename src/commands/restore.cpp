// Backups of the open database into the folder the user chose or the data folder's "backups".
#include "commands/restore.h"

#include <filesystem>

#include "restore/backup.h"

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

}  // namespace qm::commands
