// Charges as the interface writes and reads them: a batch inserted with its entries in one
// transaction, the listing, the cancellation of one charge and the date-driven overdue refresh.
#include "commands/receivables.h"

#include "daybook/overdue.h"
#include "receivables/charges.h"
#include "storage/sqlite.h"

namespace qm::commands {

Answer cmd_insert_charges(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(items, call.required<std::vector<ChargeWithEntry>>("items"));
  QM_TRY(as_of, call.required<std::string>("asOf"));
  return answer(with_db(*state, [&](sqlite3* db) -> Result<ChargeInsertOutcome> {
    auto tx = sql::Transaction::begin(db);
    if (!tx) return fail(tx.error());
    auto outcome = insert_charges_tx(db, items, as_of);
    if (!outcome) return fail(outcome.error());
    if (auto r = tx->commit(); !r) return fail(r.error());
    return outcome;
  }));
}

Answer cmd_list_charges(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(filter, call.optional<ChargeFilter>("filter"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_charges(db, filter.value_or(ChargeFilter{})); }));
}

Answer cmd_cancel_charge(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<CancelChargeInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return cancel_charge(db, input); }));
}

Answer cmd_refresh_overdue_statuses(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(as_of, call.required<std::string>("asOf"));
  return answer(with_db(*state, [&](sqlite3* db) { return refresh_overdue_charges(db, as_of); }));
}

}  // namespace qm::commands
