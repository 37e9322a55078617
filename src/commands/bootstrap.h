// The command bodies of this module: the start-up payload.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_bootstrap(const Call& call);

}  // namespace qm::commands
