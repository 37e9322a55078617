// The command body of showing a file in the system file manager.
#pragma once
#include "commands/call.h"

namespace qm::commands {

// `path` (text); answers null.
Answer cmd_reveal_path(const Call& call);

}  // namespace qm::commands
