// The command bodies of this module: owner records, ownership periods and the end of a mandate.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_create_owner(const Call& call);
Answer cmd_update_owner(const Call& call);
Answer cmd_archive_owner(const Call& call);
Answer cmd_property_ownerships(const Call& call);
Answer cmd_end_mandate(const Call& call);

}  // namespace qm::commands
