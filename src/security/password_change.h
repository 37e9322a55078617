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
// written in place of the old one. Answers the new code in display form. Until the new code is
// confirmed as shown (`confirm_recovery_code`), the code the user held before still recovers:
// its wrap is kept in the record of the unconfirmed code, written before the key file.
Result<std::string> rotate_recovery_in_key_file(const std::filesystem::path& db_path, std::string_view password);

// The record of a recovery code not yet confirmed as shown to the user: beside the database, named
// like the key file of "<db>.recovery-unconfirmed", a copy of the key file whose password wrap is
// blanked and whose `recovery` is the code the user held before (null: none, as after turning
// encryption on). It exists from before the key file holding the new code is written until the
// user confirms the code; a change cut short in between leaves it, and the status reports it.
std::filesystem::path unconfirmed_code_record(const std::filesystem::path& db_path);
// Writes the record (flushed) unless one exists already: `held` is the key file whose recovery
// wrap the user holds, or none when the user holds no code.
Status note_unconfirmed_code(const std::filesystem::path& db_path, const Sidecar& key_file, bool user_holds_its_code);
// Whether the live key file's recovery code is still unconfirmed: the record exists and does not
// hold that very wrap (a rotation stopped before its key file was written changed nothing).
bool recovery_code_unconfirmed(const std::filesystem::path& db_path);
// Whether the code the user held before an unconfirmed rotation still opens the book: the record
// holds a recovery wrap other than the live key file's. It lasts until the new code is confirmed.
bool previous_recovery_code_opens(const std::filesystem::path& db_path);
// The code shown to the user proved against the key file ("NOT_ENCRYPTED", "RECOVERY_CODE_INVALID"),
// then the record deleted: from now on only that code recovers.
Status confirm_recovery_code(const std::filesystem::path& db_path, std::string_view typed_code);
// Deletes the record (the database is plain, or its key file was replaced by a restore).
void forget_unconfirmed_code(const std::filesystem::path& db_path);

}  // namespace qm
