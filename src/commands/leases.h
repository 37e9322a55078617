// The command bodies of leases: creation, listing and the change of an active lease's terms.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_create_lease(const Call& call);
Answer cmd_list_leases(const Call& call);
Answer cmd_update_lease(const Call& call);

}  // namespace qm::commands
