// The command bodies of backups, their inspection and restore (worker thread).
#pragma once
#include "commands/dispatch.h"

namespace qm::commands {

Answer cmd_backup_database(const Call& call);
Answer cmd_inspect_backup(const Call& call);
Answer cmd_restore_backup(const Call& call);

}  // namespace qm::commands
