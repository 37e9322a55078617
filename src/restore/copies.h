// Whole-database copies that are verified before they are trusted: an export of the open
// database into a new file, encrypted under a given data key or plain.
#pragma once
#include <sqlite3.h>

#include <filesystem>

#include "base/error.h"
#include "security/keyfile.h"

namespace qm {

// Replaces `target` (created 0600) with an export of the database on `source`, keyed with
// `key` when given, then checks the copy's integrity and its row counts against the source's.
Status export_to_keyed_copy(sqlite3* source, const std::filesystem::path& target, const SecretKey* key);

}  // namespace qm
