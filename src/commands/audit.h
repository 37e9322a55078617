// The command body of the audit-log listing.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_list_audit_events(const Call& call);

}  // namespace qm::commands
