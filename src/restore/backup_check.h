// Checking a chosen backup file without touching the current database, and the summary of a
// database's content shown beside it.
#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "security/keyfile.h"
#include "storage/sqlite.h"
#include "wire/records/restore.h"

namespace qm {

// Opens its own read-only connection (no URI names, defensive, untrusted schema); see the steps
// in the source. Only reads the file and its neighbours.
Result<BackupCheck> validate_backup(const std::filesystem::path& path, const std::optional<std::string>& password);

// The same, keeping what read the backup: its connection (none when locked) and, encrypted, the
// data key that opened it. A restore copies from that connection, so that what it installs is
// what was checked, the write-ahead log beside the file included.
struct CheckedBackup {
  BackupCheck check;
  sql::Connection conn;
  std::optional<SecretKey> key;
};
Result<CheckedBackup> open_checked_backup(const std::filesystem::path& path, const std::optional<std::string>& password);
// None when the checked backup may be restored, else the refusal.
std::optional<AppError> backup_error_code(const BackupCheck& check);
Result<BackupSummary> backup_summary(sqlite3* db);
Result<bool> backup_has_core_tables(sqlite3* db);
Result<int64_t> backup_table_count(sqlite3* db);
// "PRAGMA integrity_check" must answer exactly "ok", else "BACKUP_CORRUPT".
Status backup_integrity_check(sqlite3* db);

}  // namespace qm
