// The command bodies of backups (worker thread).
#pragma once
#include "commands/dispatch.h"

namespace qm::commands {

Answer cmd_backup_database(const Call& call);

}  // namespace qm::commands
