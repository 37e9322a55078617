// Backups of the open database: the copy, its checksum file and its key-file copy, and the
// small file helpers that restores and encryption changes share.
#pragma once
#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "storage/files.h"
#include "wire/records/restore.h"

namespace qm {

// The path's file name followed by `suffix`, in the same folder.
std::filesystem::path path_with_suffix(const std::filesystem::path& path, std::string_view suffix);
// Deletes the database file, its key file (with the key file's temporary file) and its side
// files; every failure is ignored.
void remove_database_files(const std::filesystem::path& db_path);
// SHA-256 of a whole file, 64 lower-case hexadecimal digits ("IO:" on a read failure).
Result<std::string> hash_file_sha256(const std::filesystem::path& path);
// `write_checksum_file` (the checksum file of a copy) is in storage/files.h.

// On the caller's locked connection: "VACUUM INTO" a new "<prefix>-<timestamp>.sqlite" of
// `folder` (created 0700 when missing; the copy 0600, written under a temporary name of that
// folder and given its own only when no file holds it, else "TARGET_EXISTS"), its checksum file,
// the key-file copy when the database has a key file (one that cannot be read stops the backup),
// then the audit event.
Result<BackupFile> create_backup_copy(sqlite3* db, const std::filesystem::path& folder,
                                      const std::filesystem::path& db_path, std::string_view prefix);

}  // namespace qm
