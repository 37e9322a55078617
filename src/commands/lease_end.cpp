// A lease's end with its preview, its cancellation and the settlement of its deposit. Each
// writing command runs in one transaction with its charge cancellations, journal entries and
// audit event: any failure leaves every table as it was.
#include "commands/lease_end.h"

#include "storage/sqlite.h"
#include "tenants/deposits.h"
#include "tenants/lease_end.h"

namespace qm::commands {

Answer cmd_lease_end_preview(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(lease_id, call.required<std::string>("leaseId"));
  QM_TRY(ended_on, call.required<std::string>("endedOn"));
  return answer(with_db(*state, [&](sqlite3* db) { return lease_end_preview(db, lease_id, ended_on); }));
}

Answer cmd_end_lease(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<EndLeaseInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return sql::in_transaction(db, [&] { return end_lease_tx(db, input); });
  }));
}

Answer cmd_cancel_lease(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<CancelLeaseInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return sql::in_transaction(db, [&] { return cancel_lease_tx(db, input); });
  }));
}

Answer cmd_settle_deposit(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<SettleDepositInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return sql::in_transaction(db, [&] { return settle_deposit_tx(db, input); });
  }));
}

Answer cmd_list_deposit_settlements(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(lease_id, call.required<std::string>("leaseId"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_deposit_settlements(db, lease_id); }));
}

}  // namespace qm::commands
