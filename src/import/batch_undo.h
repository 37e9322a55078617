// The list of applied import batches and the undoing of a batch of owners, properties or
// tenants while nothing else in the database uses what it created.
#pragma once
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wire/records/import.h"

namespace qm {

// Why the batch cannot be undone: "IMPORT_UNDO_UNSUPPORTED:<entity>" for leases, history and
// expenses, "IMPORT_UNDO_IN_USE:<n>" with the number of uses of what it created; none when it
// can be undone.
Result<std::optional<std::string>> import_undo_blockers(sqlite3* db, std::string_view batch_id,
                                                        std::string_view entity);

// The 200 most recent batches, newest first, each with its report and blocker.
Result<std::vector<ImportBatchSummary>> list_import_batches(sqlite3* db);

// The summary of one batch as the list builds it; "NOT_FOUND:import_batch" when there is none.
Result<ImportBatchSummary> import_batch_summary(sqlite3* db, std::string_view batch_id);

// Checks the reason and the batch, then removes what the batch created, marks it undone and
// writes the "batch_undone" audit event, all in one transaction of its own; answers the batch's
// summary read after the commit.
Result<ImportBatchSummary> undo_import_batch(sqlite3* db, const UndoImportInput& input);

}  // namespace qm
