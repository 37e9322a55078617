// Carry-over of a former installation's database (Wrenfold Vodedud) into the new data directory,
// and two helpers for the files that sit beside a database.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "storage/files.h"
#include "storage/state.h"

namespace qm {

// Row counts of the thirteen core tables, in their fixed order.
using TableCounts = std::vector<std::pair<std::string, int64_t>>;

// "SELECT count(*)" of each core table; the first failing query (a missing table) is the error.
Result<TableCounts> table_row_counts(sqlite3* db);
// integrity_check must answer "ok" and the copy's counts must equal `source`'s.
Status verify_copy_against(sqlite3* copy, const TableCounts& source);
// The same, with the source's counts answered by `source_counts` once the integrity check has
// passed: a caller that counts the source meanwhile, elsewhere, waits for its counts only then.
Status verify_copy_against(sqlite3* copy, const std::function<Result<TableCounts>()>& source_counts);
// Opens the copy read-only, verifies it against `source`, closes it.
Status verify_copy(const std::filesystem::path& copy, const TableCounts& source);
// The French notice left in the former folder.
std::string legacy_notice_text(const MigrationReport& report);
// A file called `name` in the same folder as `file`; `name` appended when `file` has no file name.
std::filesystem::path sibling_path(const std::filesystem::path& file, const std::string& name);
// Deletes the database's "-wal", "-shm" and "-journal" files and the record of its last damage
// check; every failure is ignored.
void remove_side_files(const std::filesystem::path& db_file);

// Takes a verified backup of the former database, builds the new database as a second verified
// copy, moves it into place, renames the former files (never deletes them) and leaves a notice
// beside them. Any failure leaves the former database's content as it was.
Result<MigrationReport> carry_over_legacy_database(const std::filesystem::path& data_dir,
                                                    const std::filesystem::path& db_path,
                                                    const std::filesystem::path& legacy_dir,
                                                    const std::filesystem::path& legacy_db);

// Test seam: the steps of a carry-over, in order. When a fault hook is set, it is called before
// each step and an error it returns makes that step fail as if the system had refused it.
enum class CarryOverStep {
  CreateDataDir,     // 1
  OpenFormer,        // 3
  CountRows,         // 4
  CreateBackupDir,   // 5
  BackupCopy,        // 6
  VerifyBackup,      // 7
  Checksum,          // 8
  RemoveStaging,     // 9
  LockFormer,        // the former database's write lock, held from 10 to 15
  StagingCopy,       // 10
  VerifyStaging,     // 11
  Checkpoint,        // 12
  MoveIntoPlace,     // 13
  RenameFormer,      // 14
  RenameSideFiles,   // 15 (its failures are tolerated)
  WriteNotice,       // 17
};
using CarryOverFaultHook = std::function<Status(CarryOverStep)>;
// Sets (or, with an empty function, clears) the hook. Tests only.
void set_carry_over_fault_hook(CarryOverFaultHook hook);

}  // namespace qm
