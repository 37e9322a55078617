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

// Checks the backup, takes a safety copy of the current database into "backups", stages (from
// the connection that checked the backup) and migrates a copy of it beside the database, records
// the restore in it, and only then closes the current database, moves the copy into place and
// opens it. From the safety copy to the swap the current database is out of the slot, untouched:
// other commands answer "LOCKED", and a refusal puts it back as it was, with no staged file
// left. The live database (or one of its files) is refused as "BACKUP_IS_CURRENT_DATABASE".
Result<RestoreOutcome> restore_backup(AppState& st, const std::filesystem::path& path,
                                      const std::optional<std::string>& password, bool acknowledged);

// Test seam: called with the staged copy's path right after the backup has been copied, before
// its digest is compared with the one checked. An empty function removes it.
void set_restore_copy_hook(std::function<void(const std::filesystem::path&)> hook);

}  // namespace qm
