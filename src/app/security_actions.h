// Unlocking, locking, changing the password, recovering with the code and rotating the code, each
// with its "security" audit event. A change that is done is never answered as a refusal: an event
// or a status that cannot be written or read afterwards is reported on the error stream only.
// Every secret is wiped in place before these return.
#pragma once
#include <string>

#include "base/error.h"
#include "storage/state.h"
#include "wire/records/security.h"

namespace qm {

// Writes a diagnostic of a step that does not change the answer to the error stream; error texts
// carry no secret.
void note_security_failure(const char* what, const AppError& e);
// The status after a change that is done: a status that cannot be read is reported with
// `note_security_failure` and answered from the files and the database slot, never as a refusal.
Result<SecurityStatus> security_status_after_change(AppState& st, const char* what);

// Repairs an interrupted encryption switch first, then opens the database (under `password` when
// it is encrypted, with the event "unlocked"). Answers the status.
Result<SecurityStatus> unlock_database(AppState& st, std::string& password);
// NOT_ENCRYPTED for a plain database. Writes the event "locked" when it can (best effort), closes
// the database and answers the status.
Result<SecurityStatus> lock_database(AppState& st);
// LOCKED without an open database; the event "password_changed" once the key file holds the new one.
Result<SecurityStatus> change_database_password(AppState& st, std::string& current, std::string& fresh);
// Recovers the key file with the code, opens the database under the new password and writes
// the event "recovered_with_code".
Result<SecurityStatus> recover_database(AppState& st, std::string& code, std::string& fresh);
// LOCKED without an open database; answers the new recovery code, even when its event
// "recovery_code_rotated" cannot be written.
Result<std::string> rotate_recovery_code(AppState& st, std::string& password);

}  // namespace qm
