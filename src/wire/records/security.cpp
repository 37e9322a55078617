// The members of the wire records declared in security.h.
#include "wire/records/security.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

// Codec<SecurityStatus>::encode writes each of these keys on every answer and adds its conditional
// members itself, so a key that should appear only at times belongs there and not in this list.
const std::vector<Field<SecurityStatus>>& Record<SecurityStatus>::fields() {
  using R = SecurityStatus;
  static const std::vector<Field<R>> f = {
      out("encrypted", &R::encrypted),
      out("locked", &R::locked),
      out("autoLockMinutes", &R::auto_lock_minutes),
      opt("plaintextBackupPath", &R::plaintext_backup_path),
      out("minPasswordChars", &R::min_password_chars),
  };
  return f;
}

const std::vector<Field<EncryptionEnabled>>& Record<EncryptionEnabled>::fields() {
  using R = EncryptionEnabled;
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<Field<R>> f = {
      out("recoveryCode", &R::recovery_code),
      out("backupPath", &R::backup_path),
      out("backupSha256", &R::backup_sha256),
      out("status", &R::status),
  };
  return f;
}

}  // namespace qm::wire
