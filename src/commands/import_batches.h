// The command bodies of import batches: the snapshot of existing records, applying a batch, the
// list of batches and the undoing of one.
#pragma once
#include "commands/call.h"

namespace qm::commands {

// No arguments; answers the ImportSnapshot object.
Answer cmd_import_snapshot(const Call& call);
// Argument `batch` (ImportBatch); answers the ImportReport.
Answer cmd_import_batch(const Call& call);
// No arguments; answers the ImportBatchProgress of the batch under way ({0, 0} when none is).
Answer cmd_import_batch_progress(const Call& call);
// No arguments; answers the list of ImportBatchSummary, newest first, at most 200.
Answer cmd_list_import_batches(const Call& call);
// Argument `input` (UndoImportInput); answers the undone batch's ImportBatchSummary.
Answer cmd_undo_import_batch(const Call& call);

}  // namespace qm::commands
