/*
 * Lists audit events through `with_db`; an absent or null `filter` becomes a default
 * `AuditFilter`, a malformed one is refused first.
 */
#include "commands/audit.h"

#include "domain/audit.h"

namespace qm::commands {

Answer cmd_list_audit_events(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(filter, call.optional<AuditFilter>("filter"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_audit_events(db, filter.value_or(AuditFilter{})); }));
}

}  // namespace qm::commands
