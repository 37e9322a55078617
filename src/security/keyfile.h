// What start-up needs of the key file kept beside an encrypted database.
#pragma once
#include <filesystem>

#include <memory>
#include <string>

#include "base/error.h"
#include "storage/state.h"

namespace qm {

// The key file of a database: its file name followed by ".security.json", in the same folder.
std::filesystem::path key_file_path(const std::filesystem::path& db_path);
// True when the key file's metadata can be read; never fails.
bool is_database_encrypted(const std::filesystem::path& db_path);
// Repairs an interrupted encryption change and answers whether the database is encrypted.
Result<bool> reconcile_encryption_swap(const std::filesystem::path& db_path);

// Opens the encrypted database at `db_path` with `password`; "NOT_ENCRYPTED" without a key file.
Result<std::unique_ptr<Db>> open_encrypted_database(const std::filesystem::path& db_path, const std::string& password);

}  // namespace qm
