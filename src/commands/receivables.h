// The command bodies of this module: inserting, listing and cancelling charges, and the overdue
// refresh.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_insert_charges(const Call& call);
Answer cmd_list_charges(const Call& call);
Answer cmd_cancel_charge(const Call& call);
Answer cmd_refresh_overdue_statuses(const Call& call);

}  // namespace qm::commands
