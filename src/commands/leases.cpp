// Leases: creation, listing and the change of an active lease's terms. Each writing command runs
// in one transaction with its audit events.
#include "commands/leases.h"

#include "storage/sqlite.h"
#include "tenants/leases.h"

namespace qm::commands {

Answer cmd_create_lease(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<LeaseInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return sql::in_transaction(db, [&] { return create_lease_tx(db, input); });
  }));
}

Answer cmd_list_leases(const Call& call) {
  QM_TRY(state, call.state());
  auto leases = with_db(*state, [&](sqlite3* db) { return list_leases(db); });
  if (!leases) return std::unexpected(app_error_to_wire(leases.error()));
  // Every lease of the book, thousands of records: written straight as text.
  std::string text;
  wire::write(*leases, text);
  return wire::prewritten(std::move(text));
}

Answer cmd_update_lease(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(lease_id, call.required<std::string>("leaseId"));
  QM_TRY(input, call.required<LeaseUpdateInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return sql::in_transaction(db, [&] { return update_lease_tx(db, lease_id, input); });
  }));
}

}  // namespace qm::commands
