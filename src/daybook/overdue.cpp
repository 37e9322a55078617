/*
 * Moves charges between the open statuses and "overdue" with two updates that share one date and
 * one timestamp.
 */
#include "daybook/overdue.h"

#include "base/clock.h"
#include "domain/common.h"
#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

Result<int64_t> refresh_overdue_charges(sqlite3* db, std::string_view as_of) {
  auto date = canonical_date_field(as_of, "asOf");
  if (!date) return fail(date.error());
  std::string now = now_timestamp();
  int64_t changed = 0;
  // The due-date conditions exclude each other, so no charge is counted twice: as of 2024-05-10,
  // one due 2024-05-09 turns overdue and one due 2024-05-10 reopens.
  for (const char* sql :
       {"UPDATE charges SET status = 'overdue', updated_at = ?2 "
        "WHERE status IN ('due', 'partially_paid') AND due_date < ?1",
        "UPDATE charges SET status = CASE WHEN amount_paid_minor > 0 THEN 'partially_paid' ELSE 'due' END, "
        "updated_at = ?2 WHERE status = 'overdue' AND due_date >= ?1"}) {
    if (auto r = sql::exec(db, sql, *date, now); !r) return fail(r.error());
    changed += sqlite3_changes64(db);
  }
  return changed;
}

}  // namespace qm
