// The record of database files whose every page was just read by a check.
#pragma once
#include <filesystem>

namespace qm {

// Records the database file at `path`, closed, whose every page an integrity check has just read
// (a copy written whole and verified, moved into place) as checked: its next opening, in this
// process or after a clean end, is spared the damage check as after a checked session.
void remember_verified_file(const std::filesystem::path& path);

}  // namespace qm
