// The command bodies of the protection state: status, unlock (worker), lock and idle delay.
#pragma once
#include "commands/dispatch.h"

namespace qm::commands {

Answer cmd_security_status(const Call& call);
Answer cmd_unlock_database(const Call& call);
Answer cmd_lock_database(const Call& call);
Answer cmd_set_auto_lock(const Call& call);

}  // namespace qm::commands
