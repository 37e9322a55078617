// Today's date in the organization's time zone.
#include "commands/time.h"
#include "domain/common.h"

namespace qm::commands {

Answer cmd_current_date(const Call& call) {
  QM_TRY(state, call.state());
  return answer(with_db(*state, [](sqlite3* db) -> Result<std::string> { return today_for_organization(db); }));
}

}  // namespace qm::commands
