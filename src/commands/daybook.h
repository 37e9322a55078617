// The command bodies of this module: a day's operations.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_day_operations(const Call& call);

}  // namespace qm::commands
