// Replacing the current database with a chosen backup.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "storage/state.h"
#include "wire/records/restore.h"

namespace qm {

// Checks the backup, takes a safety copy of the current database into "backups", stages and
// migrates a copy of the backup beside the database, records the restore in it, and only then
// closes the current database, moves the copy into place and opens it. Until the move the
// current database stays open and untouched; a refusal leaves no staged file behind.
Result<RestoreOutcome> restore_backup(AppState& st, const std::filesystem::path& path,
                                      const std::optional<std::string>& password, bool acknowledged);

// Test seam: called with the staged copy's path right after the backup has been copied, before
// its digest is compared with the one checked. An empty function removes it.
void set_restore_copy_hook(std::function<void(const std::filesystem::path&)> hook);

}  // namespace qm
