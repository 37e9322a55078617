#include "security/status.h"

#include <filesystem>

#include "base/text.h"
#include "security/database_key.h"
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
  return s;
}

}  // namespace qm
