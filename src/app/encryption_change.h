// Turning encryption on and off: the whole database is rebuilt beside itself through a verified
// safety copy and a verified export, then moved over the database file. Every refusal is answered
// while the database is still open; a failure after the database was closed reopens it as it is.
#pragma once
#include <string>

#include "base/error.h"
#include "storage/state.h"
#include "wire/records/restore.h"
#include "wire/records/security.h"

namespace qm {

// Plain and open → encrypted and unlocked under `password`, with a new recovery code. The
// password is wiped before this returns.
Result<EncryptionEnabled> enable_encryption(AppState& st, std::string password, bool acknowledged);
// Encrypted and unlocked → plain and open; answers the encrypted safety copy (real size). The
// password is wiped before this returns.
Result<BackupFile> disable_encryption(AppState& st, std::string password);

}  // namespace qm
