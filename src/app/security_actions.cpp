#include "app/security_actions.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/opening.h"
#include "restore/encryption_switch.h"
#include "security/database_key.h"
#include "security/password_change.h"
#include "security/repair.h"
#include "security/status.h"
#include "storage/records.h"

namespace qm {

namespace {

Status audit_security_event(AppState& st, std::string_view action) {
  return with_db(st, [&](sqlite3* db) {
    return insert_audit_event(db, "security", std::nullopt, action, nlohmann::json::object());
  });
}

// Read lock, an open database and its mutex, all released at once: "LOCKED" when none is open.
Status require_open_database(AppState& st) {
  return with_db(st, [](sqlite3*) -> Status { return {}; });
}

}  // namespace

// Diagnostics of a step that does not change the answer; error texts carry no secret.
void note_security_failure(const char* what, const AppError& e) {
  std::fprintf(stderr, "quillmere: %s: %s\n", what, app_error_text(e).c_str());
}

namespace {
// The event `action` written once the database is open: a missing audit line is reported (as
// `step`'s), not turned into a refusal that would make the user type the password again.
std::function<void(AppState&)> audited(std::string action, std::string step) {
  return [action = std::move(action), step = std::move(step)](AppState& st) {
    if (auto r = audit_security_event(st, action); !r)
      note_security_failure((step + ": audit event not written").c_str(), r.error());
  };
}
}  // namespace

// The status after a change that is done: a status that cannot be read is reported, not answered
// as a refusal of the change.
Result<SecurityStatus> security_status_after_change(AppState& st, const char* what) {
  auto status = load_security_status(st);
  if (status) return status;
  note_security_failure(what, status.error());
  SecurityStatus open_status;
  open_status.encrypted = is_database_encrypted(st.db_path);
  {
    auto slot = read_db(st);
    open_status.locked = !(slot && slot->db());
  }
  return open_status;
}

Result<SecurityStatus> unlock_database(AppState& st, std::string& password) {
  // A restore may be moving a file into place: the repair and the opening wait for it.
  std::lock_guard swap(database_swap_mutex());
  auto encrypted = reconcile_encryption_swap(st.db_path);
  if (!encrypted) {
    wipe_text(password);
    return fail(encrypted.error());
  }
  if (*encrypted) {
    auto opened = open_encrypted_deferring_check(st, password, audited("unlocked", "unlock"));
    wipe_text(password);
    if (!opened) return fail(opened.error());
  } else {
    wipe_text(password);
    if (auto r = open_database(st, std::nullopt); !r) return fail(r.error());
  }
  return security_status_after_change(st, "unlock: status not read");
}

Result<SecurityStatus> lock_database(AppState& st) {
  if (!is_database_encrypted(st.db_path)) return fail(invariant("NOT_ENCRYPTED"));
  // Best effort: no database open (already locked) or a failing insert writes no event.
  (void)audit_security_event(st, "locked");
  if (auto r = close_database(st); !r) return fail(r.error());
  return load_security_status(st);
}

Result<SecurityStatus> change_database_password(AppState& st, std::string& current, std::string& fresh) {
  Status changed = require_open_database(st);
  if (changed) {
    std::lock_guard swap(database_swap_mutex());
    changed = change_password_in_key_file(st.db_path, current, fresh);
  }
  wipe_text(current);
  wipe_text(fresh);
  if (!changed) return fail(changed.error());
  if (auto r = audit_security_event(st, "password_changed"); !r)
    note_security_failure("password change: audit event not written", r.error());
  return security_status_after_change(st, "password change: status not read");
}

Result<SecurityStatus> recover_database(AppState& st, std::string& code, std::string& fresh) {
  std::lock_guard swap(database_swap_mutex());
  Status recovered = recover_in_key_file(st.db_path, code, fresh);
  wipe_text(code);
  if (!recovered) {
    wipe_text(fresh);
    return fail(recovered.error());
  }
  auto opened = open_encrypted_deferring_check(st, fresh, audited("recovered_with_code", "recovery"));
  wipe_text(fresh);
  if (!opened) return fail(opened.error());
  return security_status_after_change(st, "recovery: status not read");
}

Result<std::string> rotate_recovery_code(AppState& st, std::string& password) {
  Result<std::string> code = fail(AppError::code("LOCKED"));
  if (auto open = require_open_database(st); !open) {
    code = fail(open.error());
  } else {
    std::lock_guard swap(database_swap_mutex());
    code = rotate_recovery_in_key_file(st.db_path, password);
  }
  wipe_text(password);
  if (!code) return code;
  // The new code is the only way to it: it is answered even when its event cannot be written.
  if (auto r = audit_security_event(st, "recovery_code_rotated"); !r)
    note_security_failure("recovery code rotation: audit event not written", r.error());
  return code;
}

}  // namespace qm
