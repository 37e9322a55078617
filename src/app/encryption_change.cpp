#include "app/encryption_change.h"

#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

#include "app/checked_files.h"
#include "app/opening.h"
#include "app/security_actions.h"
#include "restore/backup.h"
#include "restore/copies.h"
#include "security/database_key.h"
#include "restore/encryption_switch.h"
#include "security/keyfile.h"
#include "security/password_change.h"
#include "security/repair.h"
#include "security/status.h"
#include "storage/carry_over.h"
#include "storage/files.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Wipes the password it holds however the change ends.
struct WipedText {
  std::string& text;
  ~WipedText() { wipe_text(text); }
};


// Read lock, an open database, its mutex taken and released: no command is using it now.
// The end of a switch either way: the private connection closed, the verified copy moved over
// the database, its old side files removed, each step behind its test hook. `moved` tells the
// caller's clean-up that the copy has taken the database's place.
Status move_copy_into_place(sql::Connection& conn, const fs::path& temp, const fs::path& db, bool& moved) {
  if (auto r = before_encryption_step(EncryptionStep::ClosePrivate); !r) return r;
  conn.close();
  if (auto r = before_encryption_step(EncryptionStep::MoveIntoPlace); !r) return r;
  if (auto r = move_file_flushed(temp, db); !r) return r;
  moved = true;
  if (auto r = before_encryption_step(EncryptionStep::RemoveSideFiles); !r) return r;
  remove_side_files(db);
  return before_encryption_step(EncryptionStep::SettleKeyFile);
}

// The recovery code of a new key file is not yet shown: recorded before the key file exists, so
// that an enabling cut short after its swap is reported and the user asked for a new code. A
// record left by an earlier encrypted period goes first.
Status note_code_not_yet_shown(const fs::path& db, const Sidecar& sidecar) {
  forget_unconfirmed_code(db);
  return note_unconfirmed_code(db, sidecar, false);
}

// The source's row counts, taken once, on the connection that `open` answers, on a thread of
// its own beside the safety copy and the export, and handed to the checks of both copies: both
// count the same file, which nothing changes while the database is closed, and each check needs
// them only once its copy has passed the integrity check. The last copy of the answer waits for
// the counting when it goes.
std::shared_future<Result<TableCounts>> count_source(std::function<Result<sql::Connection>()> open) {
  return std::async(std::launch::async, [open = std::move(open)]() -> Result<TableCounts> {
           auto conn = open();
           if (!conn) return fail(conn.error());
           if (auto r = conn->exec("PRAGMA busy_timeout = 5000;"); !r) return fail(r.error());
           return table_row_counts(conn->get());
         })
      .share();
}

// A plain source of the change is read through a mapping of its file (the export and the counts
// read each of its pages once), not through a copy of each page into the connection's cache.
Status map_plain_source(sqlite3* source) {
  auto bytes = sql::database_bytes(source);
  if (!bytes) return fail(bytes.error());
  return sql::exec(source, "PRAGMA mmap_size = " + std::to_string(*bytes + 65536));
}

Status wait_for_open_database(AppState& st) {
  return with_db(st, [](sqlite3*) -> Status { return {}; });
}

// Opens the database as the files now are; the opener's own failure is left to the next start
// or unlock.
void reopen(AppState& st, const std::string* password) {
  (void)(password ? open_encrypted(st, *password) : open_database(st, std::nullopt));
}


}  // namespace

Result<EncryptionEnabled> enable_encryption(AppState& st, std::string password, bool acknowledged) {
  WipedText wiped{password};
  if (!acknowledged) return fail(invariant("ENCRYPTION_NOT_ACKNOWLEDGED"));
  // One whole-database change at a time; unlocking waits for it too.
  std::lock_guard swap(database_swap_mutex());
  // Every refusal comes while the database is open.
  if (auto r = wait_for_open_database(st); !r) return fail(r.error());
  if (auto r = check_password_length(password); !r) return fail(r.error());
  if (is_database_encrypted(st.db_path)) return fail(invariant("ALREADY_ENCRYPTED"));
  if (auto r = close_database(st); !r) return fail(r.error());

  const fs::path db = st.db_path;
  const fs::path temp = path_with_suffix(db, kEncryptingSuffix);
  bool key_file_written = false;
  bool moved = false;
  std::string recovery_code;
  fs::path copy_path;
  BackupFile safety;
  Status changed = [&]() -> Status {
    if (is_database_encrypted(db)) return fail(invariant("ALREADY_ENCRYPTED"));
    if (auto r = check_password_length(password); !r) return r;
    auto conn = sql::Connection::open(db.native(), kOpenExistingFlags);
    if (!conn) return fail(conn.error());
    if (auto r = conn->exec("PRAGMA busy_timeout = 5000;"); !r) return r;
    if (auto r = map_plain_source(conn->get()); !r) return r;
    SecretKey key = SecretKey::random();
    recovery_code = generate_recovery_code();
    const KdfParams kdf = new_key_file_kdf();
    // The safety copy with its check (on a connection of its own) and the two key derivations
    // run beside the export; nothing is marked or moved until all three have succeeded, and a
    // failing safety copy is the answer before any other.
    const auto source_counts = count_source([&]() -> Result<sql::Connection> {
      auto counter = sql::Connection::open(db.native(), kOpenExistingFlags);
      if (counter) {
        if (auto r = map_plain_source(counter->get()); !r) return fail(r.error());
      }
      return counter;
    });
    auto checked = std::async(std::launch::async, [&]() -> Result<BackupFile> {
      auto reader = sql::Connection::open(db.native(), kOpenExistingFlags);
      if (!reader) return fail(reader.error());
      if (auto r = reader->exec("PRAGMA busy_timeout = 5000;"); !r) return fail(r.error());
      auto made = make_safety_copy(reader->get(), st.data_dir / "backups", kPlaintextSafetyPrefix);
      if (!made) return fail(made.error());
      copy_path = *made;
      return check_safety_copy(copy_path, [&] { return source_counts.get(); }, nullptr);
    });
    auto built = std::async(std::launch::async, [&] { return build_sidecar(key, password, recovery_code, kdf); });
    Status exported = export_encrypted_copy(conn->get(), temp, key, [&] { return source_counts.get(); });
    auto check = checked.get();
    auto sidecar = built.get();
    if (!check) return fail(check.error());
    safety = std::move(*check);
    if (!exported) return exported;
    if (!sidecar) return fail(sidecar.error());
    key_file_written = true;  // from here a failure may have left the pending key file
    if (auto r = note_code_not_yet_shown(db, *sidecar); !r) return r;
    if (auto r = mark_encrypted_copy_pending(conn->get(), *sidecar, db); !r) return r;
    if (auto r = move_copy_into_place(*conn, temp, db, moved); !r) return r;
    // The export's integrity check read the whole new file: the reopening does not read it again.
    remember_verified_file(db);
    sidecar->pending = false;
    return write_sidecar(db, *sidecar);
  }();
  if (!changed) {
    wipe_text(recovery_code);
    if (!moved) {
      // The database file was never replaced: it is plain as it was, and a pending key file
      // beside it would only lock the user out.
      remove_database_files(temp);
      if (!copy_path.empty()) remove_safety_copy(copy_path);
      if (key_file_written) {
        std::error_code ignored;
        fs::remove(sidecar_path(db), ignored);
        forget_unconfirmed_code(db);
      }
      reopen(st, nullptr);
    } else {
      (void)reconcile_encryption_swap(db);
      reopen(st, &password);
    }
    return fail(changed.error());
  }

  if (auto r = before_encryption_step(EncryptionStep::Reopen); !r) return fail(r.error());
  if (auto opened = open_encrypted(st, password); !opened) {
    wipe_text(recovery_code);
    return fail(opened.error());
  }
  // The change is done: the recovery code is answered even when its record cannot be written.
  Status recorded = before_encryption_step(EncryptionStep::Record);
  if (recorded) recorded = record_encryption_change(st, safety.path, safety.sha256);
  if (!recorded) note_security_failure("encryption enabled: change not recorded", recorded.error());
  if (auto r = before_encryption_step(EncryptionStep::Finished); !r) return fail(r.error());
  auto status = security_status_after_change(st, "encryption enabled: status not read");
  EncryptionEnabled out;
  out.recovery_code = std::move(recovery_code);
  out.backup_path = safety.path;
  out.backup_sha256 = safety.sha256;
  out.status = std::move(*status);
  return out;
}

Result<BackupFile> disable_encryption(AppState& st, std::string password) {
  WipedText wiped{password};
  std::lock_guard swap(database_swap_mutex());
  if (auto r = wait_for_open_database(st); !r) return fail(r.error());
  const fs::path db = st.db_path;
  auto read = read_sidecar(db);
  if (!read) return fail(read.error());
  if (!*read) return fail(invariant("NOT_ENCRYPTED"));
  const Sidecar sidecar = **read;
  auto key = unwrap_data_key(sidecar.password, password, sidecar.kdf, "WRONG_PASSWORD");
  if (!key) return fail(key.error());
  if (auto r = close_database(st); !r) return fail(r.error());

  const fs::path temp = path_with_suffix(db, kDecryptingSuffix);
  bool moved = false;
  fs::path copy_path;
  BackupFile safety;
  Status changed = [&]() -> Status {
    auto conn = verify_database_key(db, *key);
    if (!conn) return fail(conn.error());
    if (auto r = conn->exec("PRAGMA busy_timeout = 5000;"); !r) return r;
    // The safety copy with its check and its key-file copy runs beside the export, on a
    // connection of its own; nothing is moved until both have succeeded.
    const auto source_counts = count_source([&] { return verify_database_key(db, *key); });
    auto checked = std::async(std::launch::async, [&]() -> Result<BackupFile> {
      auto reader = verify_database_key(db, *key);
      if (!reader) return fail(reader.error());
      if (auto r = reader->exec("PRAGMA busy_timeout = 5000;"); !r) return fail(r.error());
      auto made = make_safety_copy(reader->get(), st.data_dir / "backups", kEncryptedSafetyPrefix);
      if (!made) return fail(made.error());
      copy_path = *made;
      auto c = check_safety_copy(copy_path, [&] { return source_counts.get(); }, &*key);
      if (!c) return c;
      if (auto r = before_encryption_step(EncryptionStep::SafetyKeyFile); !r) return fail(r.error());
      if (auto r = write_sidecar(copy_path, sidecar); !r) return fail(r.error());
      return c;
    });
    Status exported = [&]() -> Status {
      if (auto r = before_encryption_step(EncryptionStep::Export); !r) return r;
      if (auto r = export_to_keyed_copy(conn->get(), temp, nullptr, [&] { return source_counts.get(); }); !r) return r;
      // The event goes into the verified plaintext file itself: it is there exactly when the
      // change happens.
      if (auto r = before_encryption_step(EncryptionStep::RecordInExport); !r) return r;
      auto plain = sql::Connection::open(temp.native(), kOpenExistingFlags);
      if (!plain) return fail(plain.error());
      if (auto r = insert_audit_event(plain->get(), "security", std::nullopt, "encryption_disabled",
                                      nlohmann::json::object());
          !r)
        return r;
      plain->close();
      return sync_file(temp);
    }();
    auto check = checked.get();
    if (!check) return fail(check.error());
    safety = std::move(*check);
    if (!exported) return exported;
    if (auto r = move_copy_into_place(*conn, temp, db, moved); !r) return r;
    remember_verified_file(db);  // as at the enabling
    std::error_code ec;
    fs::remove(sidecar_path(db), ec);
    if (ec) return fail(AppError::io(ec.message()));
    forget_unconfirmed_code(db);
    return sync_folder(db.parent_path());
  }();
  *key = SecretKey();
  if (!changed) {
    if (!moved) {
      remove_database_files(temp);
      if (!copy_path.empty()) remove_safety_copy(copy_path);
      reopen(st, &password);
    } else {
      (void)reconcile_encryption_swap(db);
      reopen(st, nullptr);
    }
    return fail(changed.error());
  }

  if (auto r = before_encryption_step(EncryptionStep::Reopen); !r) return fail(r.error());
  if (auto r = open_database(st, std::nullopt); !r) return fail(r.error());
  Status recorded = before_encryption_step(EncryptionStep::Record);
  if (recorded) recorded = with_db(st, [](sqlite3* c) { return delete_setting(c, kPlaintextBackupSetting); });
  if (!recorded) note_security_failure("encryption disabled: setting not cleared", recorded.error());
  if (auto r = before_encryption_step(EncryptionStep::Finished); !r) return fail(r.error());
  return safety;
}

}  // namespace qm
