// Status, unlock, lock and the idle delay. None of them touches the key file except through the
// repair that unlocking runs first; no password reaches a log or an answer.
#include "commands/security.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/opening.h"
#include "security/database_key.h"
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
    // The opener takes an optional text: it is built in place so that no stray copy is left.
    std::optional<std::string> secret(std::in_place, password.size(), '\0');
    std::copy(password.begin(), password.end(), secret->begin());
    wipe_text(password);
    auto opened = open_database(*state, secret);
    wipe_text(*secret);
    if (!opened) return answer(opened);
    // The database is open: a missing audit line is reported, not turned into a refusal that
    // would make the user type the password again.
    if (auto r = audit_security_event(*state, "unlocked"); !r) note_failure("unlock: audit event not written", r.error());
  } else {
    wipe_text(password);
    if (auto r = open_database(*state, std::nullopt); !r) return answer(r);
  }
  auto status = load_security_status(*state);
  if (status) return answer(std::move(status));
  note_failure("unlock: status not read", status.error());
  SecurityStatus open_status;
  open_status.encrypted = is_database_encrypted(state->db_path);
  open_status.locked = false;
  return answer(Result<SecurityStatus>(std::move(open_status)));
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

}  // namespace qm::commands
