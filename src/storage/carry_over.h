// Carry-over of a former installation's database into the new data directory.
#pragma once
#include <filesystem>

#include "app/error.h"
#include "app/state.h"

namespace qm {

// Copies the former database at `legacy_db` to `db_path` through a verified backup and
// staging file, then renames the former files (never deletes them).
Result<MigrationReport> carry_over_legacy_database(const std::filesystem::path& legacy_db,
                                                    const std::filesystem::path& db_path);

}  // namespace qm
