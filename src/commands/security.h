// The command bodies of the protection state: status, unlock (worker), lock and idle delay.
#pragma once
#include "commands/dispatch.h"

namespace qm::commands {

Answer cmd_security_status(const Call& call);
Answer cmd_unlock_database(const Call& call);
Answer cmd_lock_database(const Call& call);
Answer cmd_set_auto_lock(const Call& call);

// Password change, recovery with the recovery code and its rotation (workers): only the key file
// changes. Turning encryption on and off (workers), the plaintext safety copy, the recovery sheet.
Answer cmd_change_database_password(const Call& call);
Answer cmd_recover_database(const Call& call);
Answer cmd_rotate_recovery_code(const Call& call);
Answer cmd_confirm_recovery_code(const Call& call);
Answer cmd_enable_encryption(const Call& call);
Answer cmd_disable_encryption(const Call& call);
Answer cmd_delete_plaintext_backup(const Call& call);
Answer cmd_write_recovery_sheet(const Call& call);

}  // namespace qm::commands
