// The command bodies of this module: today's date in the organization's time zone.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_current_date(const Call& call);

}  // namespace qm::commands
