// The command bodies of a lease's end, its cancellation and the settlement of its deposit.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_lease_end_preview(const Call& call);
Answer cmd_end_lease(const Call& call);
Answer cmd_cancel_lease(const Call& call);
Answer cmd_settle_deposit(const Call& call);
Answer cmd_list_deposit_settlements(const Call& call);

}  // namespace qm::commands
