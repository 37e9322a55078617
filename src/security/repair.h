// Settling an encryption change or a restore cut short between its file steps.
#pragma once
#include <filesystem>
#include <mutex>

#include "base/error.h"

namespace qm {

// A restore writes the backup's key file under this name before it moves its staged copy
// ("<db>.restoring") over the database, and renames it over the key file after the move.
std::filesystem::path incoming_key_file_path(const std::filesystem::path& db_path);
std::filesystem::path staged_restore_path(const std::filesystem::path& db_path);

// Held by whatever replaces the database file or settles its key file while the program runs
// (installing a restore, unlocking), so that neither sees the other half done.
std::mutex& database_swap_mutex();

// Looks at the key file's `pending` flag and the first bytes of the database file, finishes or
// undoes the change, and answers whether the database is encrypted now. A key file without its
// database file changes nothing and answers "DATABASE_MISSING".
// First, a restore cut short: a new key file beside its staged copy means the move did not
// happen (both are deleted); a new key file alone means it did (the rename is finished).
Result<bool> reconcile_encryption_swap(const std::filesystem::path& db_path);

// True when the file begins with the 16 bytes of a plaintext SQLite header; a file that cannot
// be read or is shorter counts as not plaintext.
bool has_plaintext_header(const std::filesystem::path& db_path);

}  // namespace qm
