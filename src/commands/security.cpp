// Status, unlock, lock and the idle delay. None of them touches the key file except through the
// repair that unlocking runs first; no password reaches a log or an answer.
#include "commands/security.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/encryption_change.h"
#include "app/opening.h"
#include "security/database_key.h"
#include "restore/encryption_switch.h"
#include "security/password_change.h"
#include "security/recovery_sheet.h"
#include "security/repair.h"
#include "security/status.h"
#include "storage/records.h"

namespace qm::commands {

namespace {

Status audit_security_event(AppState& st, std::string_view action) {
  return with_db(st, [&](sqlite3* db) {
    return insert_audit_event(db, "security", std::nullopt, action, nlohmann::json::object());
  });
}

// Diagnostics of a step that does not change the answer; error texts carry no secret.
void note_failure(const char* what, const AppError& e) {
  std::fprintf(stderr, "quillmere: %s: %s\n", what, app_error_text(e).c_str());
}

// The status after a change that is done: a status that cannot be read is reported, not answered
// as a refusal of the change.
Answer status_after_change(AppState& st, const char* what) {
  auto status = load_security_status(st);
  if (status) return answer(std::move(status));
  note_failure(what, status.error());
  SecurityStatus open_status;
  open_status.encrypted = is_database_encrypted(st.db_path);
  {
    auto slot = read_db(st);
    open_status.locked = !(slot && slot->db());
  }
  return answer(Result<SecurityStatus>(std::move(open_status)));
}

// Read lock, an open database and its mutex, all released at once: "LOCKED" when none is open.
Status require_open_database(AppState& st) {
  return with_db(st, [](sqlite3*) -> Status { return {}; });
}

}  // namespace

Answer cmd_security_status(const Call& call) {
  QM_TRY(state, call.state());
  return answer(load_security_status(*state));
}

Answer cmd_unlock_database(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(password, call.required<std::string>("password"));
  // A restore may be moving a file into place: the repair and the opening wait for it.
  std::lock_guard swap(database_swap_mutex());
  auto encrypted = reconcile_encryption_swap(state->db_path);
  if (!encrypted) {
    wipe_text(password);
    return answer(Result<SecurityStatus>(fail(encrypted.error())));
  }
  if (*encrypted) {
    auto opened = open_encrypted(*state, password);
    wipe_text(password);
    if (!opened) return answer(opened);
    // The database is open: a missing audit line is reported, not turned into a refusal that
    // would make the user type the password again.
    if (auto r = audit_security_event(*state, "unlocked"); !r) note_failure("unlock: audit event not written", r.error());
  } else {
    wipe_text(password);
    if (auto r = open_database(*state, std::nullopt); !r) return answer(r);
  }
  return status_after_change(*state, "unlock: status not read");
}

Answer cmd_lock_database(const Call& call) {
  QM_TRY(state, call.state());
  if (!is_database_encrypted(state->db_path)) return answer(Status(fail(invariant("NOT_ENCRYPTED"))));
  // Best effort: no database open (already locked) or a failing insert writes no event.
  (void)audit_security_event(*state, "locked");
  if (auto r = close_database(*state); !r) return answer(r);
  return answer(load_security_status(*state));
}

Answer cmd_set_auto_lock(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(minutes, call.required<int64_t>("minutes"));
  int64_t stored = std::clamp<int64_t>(minutes, 0, kMaxAutoLockMinutes);
  auto saved = with_db(*state, [&](sqlite3* db) { return set_setting(db, kAutoLockSetting, std::to_string(stored)); });
  if (!saved) return answer(saved);
  return answer(load_security_status(*state));
}

Answer cmd_change_database_password(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(current, call.required<std::string>("currentPassword"));
  QM_TRY(fresh, call.required<std::string>("newPassword"));
  Status changed = require_open_database(*state);
  if (changed) {
    std::lock_guard swap(database_swap_mutex());
    changed = change_password_in_key_file(state->db_path, current, fresh);
  }
  wipe_text(current);
  wipe_text(fresh);
  if (!changed) return answer(changed);
  if (auto r = audit_security_event(*state, "password_changed"); !r)
    note_failure("password change: audit event not written", r.error());
  return status_after_change(*state, "password change: status not read");
}

Answer cmd_recover_database(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(code, call.required<std::string>("recoveryCode"));
  QM_TRY(fresh, call.required<std::string>("newPassword"));
  std::lock_guard swap(database_swap_mutex());
  Status recovered = recover_in_key_file(state->db_path, code, fresh);
  wipe_text(code);
  if (!recovered) {
    wipe_text(fresh);
    return answer(recovered);
  }
  auto opened = open_encrypted(*state, fresh);
  wipe_text(fresh);
  if (!opened) return answer(opened);
  if (auto r = audit_security_event(*state, "recovered_with_code"); !r)
    note_failure("recovery: audit event not written", r.error());
  return status_after_change(*state, "recovery: status not read");
}

Answer cmd_rotate_recovery_code(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(password, call.required<std::string>("password"));
  Result<std::string> code = fail(AppError::code("LOCKED"));
  if (auto open = require_open_database(*state); !open) {
    code = fail(open.error());
  } else {
    std::lock_guard swap(database_swap_mutex());
    code = rotate_recovery_in_key_file(state->db_path, password);
  }
  wipe_text(password);
  if (!code) return answer(std::move(code));
  // The new code is the only way to it: it is answered even when its event cannot be written.
  if (auto r = audit_security_event(*state, "recovery_code_rotated"); !r)
    note_failure("recovery code rotation: audit event not written", r.error());
  auto out = answer(Result<std::string>(*code));
  wipe_text(*code);
  return out;
}

// The user has the new recovery code (the panel showed it and the user said it is kept): the code
// is proved against the key file, and the one held before no longer recovers.
Answer cmd_confirm_recovery_code(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(code, call.required<std::string>("recoveryCode"));
  Status confirmed = [&]() -> Status {
    std::lock_guard swap(database_swap_mutex());
    return confirm_recovery_code(state->db_path, code);
  }();
  wipe_text(code);
  if (!confirmed) return answer(confirmed);
  return answer(load_security_status(*state));
}

Answer cmd_enable_encryption(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(password, call.required<std::string>("password"));
  QM_TRY(acknowledged, call.required<bool>("acknowledged"));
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
  wipe_text(code);
  return answer(std::move(written));
}

}  // namespace qm::commands
