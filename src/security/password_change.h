// What opens the data key, changed without touching the encrypted database: a new password
// wrap (password change, recovery with the recovery code) or a new recovery wrap (rotation).
// Each works on the key file of the live database and writes it whole; the caller records the
// change and reopens the database when needed.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "security/keyfile.h"

namespace qm {

// Replaces the password wrap of the record in memory with one for `new_password` (the password
// rule first, the record's own derivation parameters) and sets `updatedAt` to now.
Status rewrap_password(Sidecar& sidecar, const SecretKey& data_key, std::string_view new_password);

// "NOT_ENCRYPTED" without a key file; the current password proved ("WRONG_PASSWORD") before
// the new one is checked ("PASSWORD_TOO_SHORT"); then the key file is written.
Status change_password_in_key_file(const std::filesystem::path& db_path, std::string_view current_password,
                                   std::string_view new_password);
// "NOT_ENCRYPTED", "RECOVERY_CODE_UNAVAILABLE" (no recovery wrap), the typed code normalised and
// proved ("RECOVERY_CODE_INVALID"), then the new password wrap written. The recovery wrap stays.
Status recover_in_key_file(const std::filesystem::path& db_path, std::string_view typed_code,
                           std::string_view new_password);
// "NOT_ENCRYPTED", the password proved ("WRONG_PASSWORD"), a new recovery code drawn and its wrap
// written in place of the old one. Answers the new code in display form.
Result<std::string> rotate_recovery_in_key_file(const std::filesystem::path& db_path, std::string_view password);

}  // namespace qm
