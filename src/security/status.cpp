#include "security/status.h"

#include <filesystem>

#include "base/text.h"
#include "security/database_key.h"
#include "security/password_change.h"
#include "security/plaintext_copies.h"
#include "storage/records.h"

namespace qm {

int64_t parse_auto_lock_minutes(const std::optional<std::string>& text) {
  if (!text) return kDefaultAutoLockMinutes;
  return parse_int64(*text).value_or(kDefaultAutoLockMinutes);
}

Result<SecurityStatus> load_security_status(AppState& st) {
  auto slot = read_db(st);
  if (!slot) return fail(slot.error());
  SecurityStatus s;
  s.encrypted = is_database_encrypted(st.db_path);
  s.recovery_code_unconfirmed = s.encrypted && recovery_code_unconfirmed(st.db_path);
  if (!slot->db()) return s;
  s.locked = false;
  auto conn = lock_connection(*slot->db());
  if (!conn) return fail(conn.error());
  auto minutes = get_setting(conn->get(), kAutoLockSetting);
  if (!minutes) return fail(minutes.error());
  auto backup = get_setting(conn->get(), kPlaintextBackupSetting);
  if (!backup) return fail(backup.error());
  s.auto_lock_minutes = parse_auto_lock_minutes(*minutes);
  if (*backup && path_exists(std::filesystem::u8path(**backup))) s.plaintext_backup_path = *backup;
  // Whatever the setting says, a plaintext copy of the encrypted book left in "backups" (by an
  // enabling cut short, or by an earlier one) is reported until it is deleted.
  if (!s.plaintext_backup_path && s.encrypted) {
    auto copies = known_plaintext_copies(st.data_dir);
    if (!copies.empty()) s.plaintext_backup_path = path_text(copies.front());
  }
  return s;
}

}  // namespace qm
