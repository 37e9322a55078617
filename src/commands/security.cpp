// Status, unlock, lock and the idle delay. None of them touches the key file except through the
// repair that unlocking runs first; no password reaches a log or an answer.
#include "commands/security.h"

#include <algorithm>

#include "app/encryption_change.h"
#include "app/security_actions.h"
#include "restore/encryption_switch.h"
#include "security/database_key.h"
#include "security/password_change.h"
#include "security/recovery_sheet.h"
#include "security/repair.h"
#include "security/status.h"
#include "storage/records.h"

namespace qm::commands {

// The same load_security_status call also ends cmd_set_auto_lock and cmd_confirm_recovery_code, so
// all three answer with the same kind of result on success.
Answer cmd_security_status(const Call& call) {
  QM_TRY(state, call.state());
  return answer(load_security_status(*state));
}

Answer cmd_unlock_database(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(password, call.required<std::string>("password"));
  return answer(unlock_database(*state, password));
}

Answer cmd_lock_database(const Call& call) {
  QM_TRY(state, call.state());
  return answer(lock_database(*state));
}

Answer cmd_set_auto_lock(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(minutes, call.required<int64_t>("minutes"));
  // Out-of-range values are pulled to the nearest limit instead of being refused: -5 is stored as
  // 0, and a number above kMaxAutoLockMinutes is stored as that maximum.
  int64_t stored = std::clamp<int64_t>(minutes, 0, kMaxAutoLockMinutes);
  auto saved = with_db(*state, [&](sqlite3* db) { return set_setting(db, kAutoLockSetting, std::to_string(stored)); });
  if (!saved) return answer(saved);
  // The status is loaded after the save rather than echoing the argument, which may have been
  // clamped.
  return answer(load_security_status(*state));
}

Answer cmd_change_database_password(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(current, call.required<std::string>("currentPassword"));
  QM_TRY(fresh, call.required<std::string>("newPassword"));
  return answer(change_database_password(*state, current, fresh));
}

// Here the recovery code takes the place that the current password has in
// cmd_change_database_password; both set the new password given.
Answer cmd_recover_database(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(code, call.required<std::string>("recoveryCode"));
  QM_TRY(fresh, call.required<std::string>("newPassword"));
  return answer(recover_database(*state, code, fresh));
}

Answer cmd_rotate_recovery_code(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(password, call.required<std::string>("password"));
  auto code = rotate_recovery_code(*state, password);
  if (!code) return answer(std::move(code));
  // The answer gets its own copy of the code, and must be built before the wipe below: in the
  // other order it would be made from text already wiped.
  auto out = answer(Result<std::string>(*code));
  wipe_text(*code);
  return out;
}

// The user has the new recovery code (the panel showed it and the user said it is kept): the code
// is proved against the key file, and the one held before no longer recovers.
Answer cmd_confirm_recovery_code(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(code, call.required<std::string>("recoveryCode"));
  // The lambda limits the lock to the confirmation itself: the mutex is released when it returns,
  // so it is not held while the status is loaded below.
  Status confirmed = [&]() -> Status {
    std::lock_guard swap(database_swap_mutex());
    return confirm_recovery_code(state->db_path, code);
  }();
  // Wiped before the result is looked at, so that a refused code is cleared as well as an accepted
  // one.
  wipe_text(code);
  if (!confirmed) return answer(confirmed);
  return answer(load_security_status(*state));
}

Answer cmd_enable_encryption(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(password, call.required<std::string>("password"));
  QM_TRY(acknowledged, call.required<bool>("acknowledged"));
  // The text is handed on to enable_encryption by move; neither `password` nor `secret` may be
  // read afterwards. The acknowledgement is passed along as given and is not judged here.
  std::string secret = std::move(password);
  return answer(enable_encryption(*state, std::move(secret), acknowledged));
}

Answer cmd_disable_encryption(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(password, call.required<std::string>("password"));
  std::string secret = std::move(password);
  return answer(disable_encryption(*state, std::move(secret)));
}

Answer cmd_delete_plaintext_backup(const Call& call) {
  QM_TRY(state, call.state());
  return answer(delete_plaintext_backup(*state));
}

Answer cmd_write_recovery_sheet(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(target, call.required<std::string>("targetPath"));
  QM_TRY(code, call.required<std::string>("recoveryCode"));
  auto written = write_recovery_sheet(*state, target, code);
  // The code is needed until the sheet is written, then wiped whether or not the writing
  // succeeded.
  wipe_text(code);
  return answer(std::move(written));
}

}  // namespace qm::commands
