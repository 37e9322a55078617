// A day's operations: the lists behind the daily cash report.
#include "commands/daybook.h"
#include "daybook/day_operations.h"
#include "domain/common.h"

namespace qm::commands {

Answer cmd_day_operations(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(date, call.required<std::string>("date"));
  QM_TRY(owner_id, call.optional<std::string>("ownerId"));
  return answer(with_db(*state, [&](sqlite3* db) -> Result<DayOperations> {
    // Checked inside the callback, so with no database open that error is answered instead of this
    // one.
    auto day = canonical_date_field(date, "date");
    if (!day) return fail(day.error());
    auto ops = load_day_operations(db, *day, owner_id);
    if (!ops) return fail(ops.error());
    // The lists are loaded for the canonical `day`, but the answer carries the date text as the
    // caller sent it.
    ops->date = date;
    return ops;
  }));
}

}  // namespace qm::commands
