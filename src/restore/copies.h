// Whole-database copies that are verified before they are trusted: an export of the open
// database into a new file, encrypted under a given data key or plain.
#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <functional>

#include "base/error.h"
#include "security/keyfile.h"
#include "storage/carry_over.h"

namespace qm {

// Replaces `target` (created 0600) with an export of the database on `source`, keyed with
// `key` when given, then checks the copy's integrity and its row counts against the source's;
// the copy is flushed to the disk meanwhile.
Status export_to_keyed_copy(sqlite3* source, const std::filesystem::path& target, const SecretKey* key);
// The same, with the source's row counts answered by `source_counts` once the copy has passed its
// integrity check: a caller that counts the same unchanged file on a connection of its own
// meanwhile hands them over instead of having the source read once more.
Status export_to_keyed_copy(sqlite3* source, const std::filesystem::path& target, const SecretKey* key,
                            const std::function<Result<TableCounts>()>& source_counts);

}  // namespace qm
