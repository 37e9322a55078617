#include "security/status.h"

#include <algorithm>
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
  s.previous_recovery_code_opens = s.encrypted && previous_recovery_code_opens(st.db_path);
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
  // Whatever the setting says, every plain copy of the encrypted book left in "backups" (by an
  // enabling cut short or an earlier one, a backup taken before the book was encrypted) is
  // reported until it is deleted.
  if (s.encrypted) {
    if (s.plaintext_backup_path) s.plaintext_copies.push_back(*s.plaintext_backup_path);
    for (const auto& copy : plain_copies_of_book(st.data_dir, true)) {
      std::string text = path_text(copy);
      if (std::find(s.plaintext_copies.begin(), s.plaintext_copies.end(), text) == s.plaintext_copies.end())
        s.plaintext_copies.push_back(std::move(text));
    }
    if (!s.plaintext_backup_path && !s.plaintext_copies.empty()) s.plaintext_backup_path = s.plaintext_copies.front();
  }
  return s;
}

}  // namespace qm
