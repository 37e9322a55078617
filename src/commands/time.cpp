// Today's date in the organization's time zone.
#include "commands/time.h"
#include "domain/common.h"

namespace qm::commands {

// Asked by the page on its timer: answered from the state's clock, never waiting for a command
// that holds the database.
Answer cmd_current_date(const Call& call) {
  QM_TRY(state, call.state());
  if (state->db_poisoned) return answer(Result<std::string>(fail(AppError::poisoned())));
  BookClock clock = book_clock(*state);
  if (!clock.open) return answer(Result<std::string>(fail(no_database_error(*state))));
  return answer(Result<std::string>(today_in_time_zone(clock.time_zone)));
}

}  // namespace qm::commands
