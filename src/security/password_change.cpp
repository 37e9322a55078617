#include "security/password_change.h"

#include <mutex>
#include <set>
#include <system_error>

#include "base/clock.h"
#include "security/database_key.h"
#include "storage/files.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

fs::path record_base(const fs::path& db_path);

// The key file of this name is the record of an unconfirmed code.
fs::path record_base(const fs::path& db_path) {
  fs::path p = db_path;
  p += ".recovery-unconfirmed";
  return p;
}

Result<std::optional<Sidecar>> read_record(const fs::path& db_path) { return read_sidecar(record_base(db_path)); }

// The records written by this run of the program: the code they stand for was answered by this
// run and is on its way to the panel. A record left by an earlier run was never confirmed.
struct MadeThisRun {
  std::mutex mutex;
  std::set<std::string> paths;
};
MadeThisRun& made_this_run() {
  static MadeThisRun m;
  return m;
}
void mark_made_this_run(const fs::path& db_path, bool made) {
  std::lock_guard g(made_this_run().mutex);
  if (made) made_this_run().paths.insert(unconfirmed_code_record(db_path).string());
  else made_this_run().paths.erase(unconfirmed_code_record(db_path).string());
}
bool was_made_this_run(const fs::path& db_path) {
  std::lock_guard g(made_this_run().mutex);
  return made_this_run().paths.count(unconfirmed_code_record(db_path).string()) > 0;
}

// The recovery wrap the user held before an unconfirmed rotation, when it differs from the live one.
std::optional<Wrapped> held_recovery(const fs::path& db_path, const Sidecar& live) {
  auto record = read_record(db_path);
  if (!record || !*record || !(*record)->recovery) return std::nullopt;
  if (live.recovery && *live.recovery == *(*record)->recovery) return std::nullopt;
  return (*record)->recovery;
}

Result<Sidecar> read_live_sidecar(const fs::path& db_path) {
  auto sidecar = read_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  if (!*sidecar) return fail(invariant("NOT_ENCRYPTED"));
  return std::move(**sidecar);
}

}  // namespace

Status rewrap_password(Sidecar& sidecar, const SecretKey& data_key, std::string_view new_password) {
  if (auto r = check_password_length(new_password); !r) return r;
  auto wrapped = wrap_data_key(data_key, new_password, sidecar.kdf);
  if (!wrapped) return fail(wrapped.error());
  sidecar.password = std::move(*wrapped);
  sidecar.updated_at = now_timestamp();
  return {};
}

Status change_password_in_key_file(const fs::path& db_path, std::string_view current_password,
                                   std::string_view new_password) {
  auto sidecar = read_live_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  // The data key lives in `key` alone and is wiped when it goes, on every path.
  auto key = unwrap_data_key(sidecar->password, current_password, sidecar->kdf, "WRONG_PASSWORD");
  if (!key) return fail(key.error());
  if (auto r = rewrap_password(*sidecar, *key, new_password); !r) return r;
  return write_sidecar(db_path, *sidecar);
}

Status recover_in_key_file(const fs::path& db_path, std::string_view typed_code, std::string_view new_password) {
  auto sidecar = read_live_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  if (!sidecar->recovery) return fail(invariant("RECOVERY_CODE_UNAVAILABLE"));
  std::string code = normalize_recovery_code(typed_code);
  auto key = unwrap_data_key(*sidecar->recovery, code, sidecar->kdf, "RECOVERY_CODE_INVALID");
  // A rotation not yet confirmed: the code the user held before still recovers.
  if (!key && key.error().text == "RECOVERY_CODE_INVALID") {
    if (auto held = held_recovery(db_path, *sidecar)) {
      auto older = unwrap_data_key(*held, code, sidecar->kdf, "RECOVERY_CODE_INVALID");
      // Only a key that opens this database is ever sealed under a new password.
      if (older && verify_database_key(db_path, *older)) key = std::move(older);
    }
  }
  wipe_text(code);
  if (!key) return fail(key.error());
  if (auto r = rewrap_password(*sidecar, *key, new_password); !r) return r;
  return write_sidecar(db_path, *sidecar);
}

Result<std::string> rotate_recovery_in_key_file(const fs::path& db_path, std::string_view password) {
  auto sidecar = read_live_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  auto key = unwrap_data_key(sidecar->password, password, sidecar->kdf, "WRONG_PASSWORD");
  if (!key) return fail(key.error());
  std::string code = generate_recovery_code();
  std::string normalized = normalize_recovery_code(code);
  auto wrapped = wrap_data_key(*key, normalized, sidecar->kdf);
  wipe_text(normalized);
  if (!wrapped) {
    wipe_text(code);
    return fail(wrapped.error());
  }
  // The code the user holds stays usable until the new one is confirmed: recorded before the key
  // file changes (a record already there keeps the code held since).
  if (auto r = note_unconfirmed_code(db_path, *sidecar, true); !r) {
    wipe_text(code);
    return fail(r.error());
  }
  sidecar->recovery = std::move(*wrapped);
  sidecar->updated_at = now_timestamp();
  if (auto r = write_sidecar(db_path, *sidecar); !r) {
    wipe_text(code);
    return fail(r.error());
  }
  return code;
}

fs::path unconfirmed_code_record(const fs::path& db_path) { return sidecar_path(record_base(db_path)); }

Status note_unconfirmed_code(const fs::path& db_path, const Sidecar& key_file, bool user_holds_its_code) {
  auto existing = read_record(db_path);
  if (existing && *existing) return {};
  Sidecar record = key_file;
  record.password = Wrapped{};  // only the recovery wrap is ever read from it
  record.pending = false;
  if (!user_holds_its_code) record.recovery.reset();
  if (auto r = write_sidecar(record_base(db_path), record); !r) return r;
  mark_made_this_run(db_path, true);
  return {};
}

bool recovery_code_unconfirmed(const fs::path& db_path) {
  if (was_made_this_run(db_path)) return false;
  auto record = read_record(db_path);
  if (!record) return true;  // a record that cannot be read still says a change was cut short
  if (!*record) return false;
  auto live = read_sidecar(db_path);
  if (!live || !*live) return false;
  return !((*record)->recovery && (*live)->recovery && *(*record)->recovery == *(*live)->recovery);
}

bool previous_recovery_code_opens(const fs::path& db_path) {
  auto live = read_sidecar(db_path);
  if (!live || !*live) return false;
  return held_recovery(db_path, **live).has_value();
}

Status confirm_recovery_code(const fs::path& db_path, std::string_view typed_code) {
  auto sidecar = read_live_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  if (!sidecar->recovery) return fail(invariant("RECOVERY_CODE_UNAVAILABLE"));
  std::string code = normalize_recovery_code(typed_code);
  auto key = unwrap_data_key(*sidecar->recovery, code, sidecar->kdf, "RECOVERY_CODE_INVALID");
  wipe_text(code);
  if (!key) return fail(key.error());
  if (auto r = remove_file_flushed(unconfirmed_code_record(db_path)); !r) return r;
  mark_made_this_run(db_path, false);
  return {};
}

void forget_unconfirmed_code(const fs::path& db_path) {
  mark_made_this_run(db_path, false);
  std::error_code ignored;
  fs::remove(unconfirmed_code_record(db_path), ignored);
  fs::path temp = unconfirmed_code_record(db_path);
  temp += ".tmp";
  fs::remove(temp, ignored);
}

}  // namespace qm
