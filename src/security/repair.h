// Settling an encryption change or a restore cut short between its file steps.
#pragma once
#include <filesystem>

#include "base/error.h"

namespace qm {

// Looks at the key file's `pending` flag and the first bytes of the database file, finishes or
// undoes the change, and answers whether the database is encrypted now. A key file without its
// database file changes nothing and answers "DATABASE_MISSING".
Result<bool> reconcile_encryption_swap(const std::filesystem::path& db_path);

// True when the file begins with the 16 bytes of a plaintext SQLite header; a file that cannot
// be read or is shorter counts as not plaintext.
bool has_plaintext_header(const std::filesystem::path& db_path);

}  // namespace qm
