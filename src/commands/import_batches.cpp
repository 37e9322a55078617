#include "commands/import_batches.h"

#include "import/batch.h"
#include "import/batch_undo.h"
#include "import/snapshot.h"
#include "storage/sqlite.h"

namespace qm::commands {

Answer cmd_import_snapshot(const Call& call) {
  QM_TRY(state, call.state());
  auto snapshot = with_db(*state, [&](sqlite3* db) { return import_snapshot(db); });
  if (!snapshot) return std::unexpected(app_error_to_wire(snapshot.error()));
  return wire::Out(*snapshot);
}

Answer cmd_import_batch(const Call& call) {
  QM_TRY(batch, call.required<ImportBatch>("batch"));
  QM_TRY(state, call.state());
  return answer(with_db(*state, [&](sqlite3* db) -> Result<ImportReport> {
    if (auto s = check_import_batch(batch); !s) return fail(s.error());
    return sql::in_transaction(db, [&] { return apply_import_batch_tx(db, batch); });
  }));
}

Answer cmd_list_import_batches(const Call& call) {
  QM_TRY(state, call.state());
  return answer(with_db(*state, [&](sqlite3* db) { return list_import_batches(db); }));
}

Answer cmd_undo_import_batch(const Call& call) {
  QM_TRY(input, call.required<UndoImportInput>("input"));
  QM_TRY(state, call.state());
  return answer(with_db(*state, [&](sqlite3* db) { return undo_import_batch(db, input); }));
}

}  // namespace qm::commands
