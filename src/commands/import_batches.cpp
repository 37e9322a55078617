/*
 * Carries import calls to the database code: arguments are decoded first, then the work runs on
 * the connection with_db lends. Progress is the state two commands share: cmd_import_batch opens a
 * progress scope around its transaction, and cmd_import_batch_progress reads the count from
 * outside the connection.
 */
#include "commands/import_batches.h"

#include "import/batch.h"
#include "import/batch_undo.h"
#include "import/progress.h"
#include "import/snapshot.h"
#include "storage/sqlite.h"

namespace qm::commands {

Answer cmd_import_snapshot(const Call& call) {
  QM_TRY(entity, call.optional<std::string>("entity"));
  // An absent entity passes and leaves `kind` empty below; an unknown one fails before the state
  // is fetched.
  if (entity && !is_import_entity(*entity))
    return std::unexpected(app_error_to_wire(invariant("IMPORT_ENTITY_UNKNOWN")));
  QM_TRY(state, call.state());
  // A view into the text `entity` holds, so `entity` has to stay alive until with_db returns.
  std::optional<std::string_view> kind;
  if (entity) kind = *entity;
  auto snapshot = with_db(*state, [&](sqlite3* db) { return import_snapshot(db, kind); });
  if (!snapshot) return std::unexpected(app_error_to_wire(snapshot.error()));
  return wire::prewritten(std::move(*snapshot));
}

Answer cmd_import_batch(const Call& call) {
  QM_TRY(batch, call.required<ImportBatch>("batch"));
  QM_TRY(state, call.state());
  // Progress is measured in records across the eight lists: 2 owners, 3 units and 5 charges make
  // 10.
  const auto rows = static_cast<int64_t>(batch.owners.size() + batch.properties.size() + batch.units.size() +
                                         batch.tenants.size() + batch.leases.size() + batch.charges.size() +
                                         batch.payments.size() + batch.expenses.size());
  return answer(with_db(*state, [&](sqlite3* db) -> Result<ImportReport> {
    // Comes before the progress scope and the transaction, so a refused batch starts neither.
    if (auto s = check_import_batch(batch); !s) return fail(s.error());
    // Counted once the connection is held, so that a batch waiting for it leaves the count alone.
    ImportProgressScope progress(rows);
    return sql::in_transaction(db, [&] { return apply_import_batch_tx(db, batch); });
  }));
}

Answer cmd_import_batch_progress(const Call&) {
  // Read without the database: the batch under way holds the connection.
  return wire::encode(import_progress().read());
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
