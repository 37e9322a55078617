// The command bodies of updates: the settings of the check, the check itself and the
// installation of the update it offered.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_update_settings(const Call& call);
Answer cmd_set_update_settings(const Call& call);
Answer cmd_check_for_updates(const Call& call);
Answer cmd_install_update(const Call& call);

}  // namespace qm::commands
