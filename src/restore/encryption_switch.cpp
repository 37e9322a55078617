#include "restore/encryption_switch.h"

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "base/clock.h"
#include "restore/backup.h"
#include "restore/copies.h"
#include "security/database_key.h"
#include "security/plaintext_copies.h"
#include "security/status.h"
#include "storage/carry_over.h"
#include "storage/files.h"
#include "storage/records.h"
#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

struct Seams {
  std::mutex mutex;
  KdfParams kdf{131072, 4, 1};
  EncryptionStepHook hook;
};
Seams& seams() {
  static Seams s;
  return s;
}

}  // namespace

KdfParams new_key_file_kdf() {
  std::lock_guard g(seams().mutex);
  return seams().kdf;
}

void set_new_key_file_kdf(const KdfParams& params) {
  std::lock_guard g(seams().mutex);
  seams().kdf = params;
}

void set_encryption_step_hook(EncryptionStepHook hook) {
  std::lock_guard g(seams().mutex);
  seams().hook = std::move(hook);
}

Status before_encryption_step(EncryptionStep step) {
  EncryptionStepHook hook;
  {
    std::lock_guard g(seams().mutex);
    hook = seams().hook;
  }
  if (hook) return hook(step);
  return {};
}

Result<Sidecar> build_sidecar(const SecretKey& data_key, std::string_view password, std::string_view recovery_code,
                              const KdfParams& kdf) {
  if (auto r = check_password_length(password); !r) return fail(r.error());
  Sidecar s;
  s.version = 1;
  s.kdf = kdf;
  s.created_at = now_timestamp();
  s.updated_at = s.created_at;
  auto password_wrap = wrap_data_key(data_key, password, kdf);
  if (!password_wrap) return fail(password_wrap.error());
  s.password = std::move(*password_wrap);
  std::string normalized = normalize_recovery_code(recovery_code);
  auto recovery_wrap = wrap_data_key(data_key, normalized, kdf);
  wipe_text(normalized);
  if (!recovery_wrap) return fail(recovery_wrap.error());
  s.recovery = std::move(*recovery_wrap);
  s.pending = false;
  return s;
}

Result<fs::path> make_safety_copy(sqlite3* source, const fs::path& folder, std::string_view prefix) {
  if (auto r = create_private_folders(folder); !r) return fail(r.error());
  // Two changes within one second would want the same name: the second waits for the next one.
  fs::path copy = folder / (std::string(prefix) + "-" + compact_timestamp_now() + ".sqlite");
  for (int tries = 0; tries < 4 && path_exists(copy); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    copy = folder / (std::string(prefix) + "-" + compact_timestamp_now() + ".sqlite");
  }
  if (auto r = before_encryption_step(EncryptionStep::SafetyCopy); !r) return fail(r.error());
  // A plaintext copy is on the list of plaintext copies before it exists.
  if (prefix == kPlaintextSafetyPrefix) {
    if (auto r = note_plaintext_copy(folder, copy); !r) return fail(r.error());
  }
  // Into an empty file of the owner's alone, made here (a file that holds the name stays as it is).
  if (auto r = create_private_empty_file(copy); !r) return fail(r.error());
  Status written = [&]() -> Status {
    // The switches take the copy with the database out of use, nothing writing to it: when the
    // main file holds all of it, its bytes are the copy (the check below reads it whole), with no
    // page rewritten (and, encrypted, none decrypted and encrypted again).
    const char* main_file = sqlite3_db_filename(source, "main");
    if (main_file && *main_file && !wal_has_content(main_file)) {
      if (auto r = copy_into_empty_file(main_file, copy); !r) return r;
      // The bytes say write-ahead log, as the database's own; a copy keeps no log beside it. It is
      // attached under the source's key (none for a plain file) to leave that mode.
      // No flush of its own: the copy goes to the disk as a whole beside its check.
      if (auto r = sql::exec(source, "ATTACH DATABASE ?1 AS safety_copy", copy.string()); !r) return r;
      Status mode = sql::exec(source, "PRAGMA safety_copy.synchronous = OFF");
      if (mode) mode = sql::exec(source, "PRAGMA safety_copy.journal_mode = DELETE");
      Status detached = sql::exec(source, "DETACH DATABASE safety_copy");
      if (!mode) return mode;
      if (!detached) return detached;
    } else if (auto r = sql::exec(source, "VACUUM INTO ?1", copy.string()); !r) {
      return fail(r.error());
    }
    // Flushed to the disk beside its check (`check_safety_copy`).
    return {};
  }();
  if (!written) {
    remove_safety_copy(copy);
    return fail(written.error());
  }
  return copy;
}

Result<BackupFile> check_safety_copy(const fs::path& copy, const std::function<Result<TableCounts>()>& source_counts,
                                     const SecretKey* key) {
  if (auto r = before_encryption_step(EncryptionStep::VerifySafetyCopy); !r) return fail(r.error());
  // The copy is flushed to the disk with its folder entry, then its digest read, beside its
  // check, on a core of its own: nothing writes to the copy meanwhile (the check only reads it),
  // and the digest is used, its checksum file written, only once the check has passed and the
  // copy is on the disk. Every way out of here waits for that work to end.
  auto digest = std::async(std::launch::async, [&copy]() -> Result<std::pair<std::string, uint64_t>> {
    if (auto r = sync_file(copy); !r) return fail(r.error());
    if (auto r = sync_folder(copy.parent_path()); !r) return fail(r.error());
    return sha256_file(copy);
  });
  {
    Result<sql::Connection> opened =
        key ? verify_database_key(copy, *key)
            : sql::Connection::open(copy.native(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!opened) return fail(opened.error());
    if (auto r = verify_copy_against(opened->get(), source_counts); !r) return fail(r.error());
  }
  if (auto r = before_encryption_step(EncryptionStep::Checksum); !r) return fail(r.error());
  auto hashed = digest.get();
  if (!hashed) return fail(hashed.error());
  if (auto r = write_checksum_file(copy, hashed->first); !r) return fail(r.error());
  BackupFile out;
  out.path = path_text(copy);
  out.sha256 = hashed->first;
  out.bytes = hashed->second;
  out.encrypted = key != nullptr;
  return out;
}

Result<BackupFile> take_safety_copy(sqlite3* source, const fs::path& folder, std::string_view prefix,
                                    const SecretKey* key) {
  auto copy = make_safety_copy(source, folder, prefix);
  if (!copy) return fail(copy.error());
  auto counts = table_row_counts(source);
  Result<BackupFile> checked =
      counts ? check_safety_copy(*copy, [&counts]() -> Result<TableCounts> { return *counts; }, key)
             : fail(counts.error());
  if (!checked) remove_safety_copy(*copy);
  return checked;
}

Status export_encrypted_copy(sqlite3* source, const fs::path& temp_path, const SecretKey& data_key,
                             const std::function<Result<TableCounts>()>& source_counts) {
  if (auto r = before_encryption_step(EncryptionStep::Export); !r) return r;
  Status exported = source_counts ? export_to_keyed_copy(source, temp_path, &data_key, source_counts)
                                  : export_to_keyed_copy(source, temp_path, &data_key);
  // The export flushed the file while it was checked.
  return exported;
}

Status mark_encrypted_copy_pending(sqlite3* source, const Sidecar& sidecar, const fs::path& db_path) {
  if (auto r = before_encryption_step(EncryptionStep::WritePendingKeyFile); !r) return r;
  Sidecar pending = sidecar;
  pending.pending = true;
  if (auto r = write_sidecar(db_path, pending); !r) return r;
  if (auto r = before_encryption_step(EncryptionStep::Checkpoint); !r) return r;
  return sql::exec(source, "PRAGMA wal_checkpoint(TRUNCATE);");
}

Status encrypt_into_copy(sqlite3* source, const fs::path& temp_path, const SecretKey& data_key, const Sidecar& sidecar,
                         const fs::path& db_path) {
  if (auto r = export_encrypted_copy(source, temp_path, data_key); !r) return r;
  return mark_encrypted_copy_pending(source, sidecar, db_path);
}

Status record_encryption_change(AppState& st, std::string_view backup_path, std::string_view backup_sha256) {
  return with_db(st, [&](sqlite3* db) -> Status {
    return sql::in_transaction(db, [&]() -> Status {
      if (auto r = set_setting(db, kPlaintextBackupSetting, backup_path); !r) return r;
      nlohmann::json details = {
          {"backupPath", std::string(backup_path)}, {"backupSha256", std::string(backup_sha256)}, {"kdf", "argon2id"}};
      return insert_audit_event(db, "security", std::nullopt, "encryption_enabled", details);
    });
  });
}


namespace {
// Deletes a plaintext copy and its checksum file; true when the copy was there.
Result<bool> delete_plaintext_copy(const fs::path& path) {
  std::error_code ec;
  auto kind = fs::symlink_status(path, ec);
  if (ec || !fs::exists(kind)) return false;
  fs::remove(path, ec);
  if (ec) return fail(AppError::io(ec.message()));
  fs::path checksum = path;
  checksum += ".sha256";
  fs::remove(checksum, ec);
  (void)sync_folder(path.parent_path());
  return true;
}

Status record_plaintext_deletion(AppState& st, const std::string& path) {
  return with_db(st, [&](sqlite3* db) {
    return insert_audit_event(db, "security", std::nullopt, "plaintext_backup_deleted", nlohmann::json{{"path", path}});
  });
}
}  // namespace

Result<SecurityStatus> delete_plaintext_backup(AppState& st) {
  auto stored = with_db(st, [&](sqlite3* db) { return get_setting(db, kPlaintextBackupSetting); });
  if (!stored) return fail(stored.error());
  if (*stored) {
    const std::string text = **stored;
    const fs::path path = fs::u8path(text);
    const bool ours = is_plaintext_safety_copy(st.data_dir, path);
    if (ours) {
      if (auto r = delete_plaintext_copy(path); !r) return fail(r.error());
    }
    auto recorded = with_db(st, [&](sqlite3* db) -> Status {
      return sql::in_transaction(db, [&]() -> Status {
        if (auto r = delete_setting(db, kPlaintextBackupSetting); !r) return r;
        // A path that is none of our copies was only forgotten, not deleted.
        if (!ours) return {};
        return insert_audit_event(db, "security", std::nullopt, "plaintext_backup_deleted", nlohmann::json{{"path", text}});
      });
    });
    if (!recorded) return fail(recorded.error());
  }
  // Every other plain copy made of the book, whatever the setting says: once it is encrypted,
  // the backups taken before too.
  for (const fs::path& copy : plain_copies_of_book(st.data_dir, is_database_encrypted(st.db_path))) {
    auto deleted = delete_plaintext_copy(copy);
    if (!deleted) return fail(deleted.error());
    if (*deleted) {
      if (auto r = record_plaintext_deletion(st, path_text(copy)); !r) return fail(r.error());
    }
  }
  if (auto r = prune_plaintext_copies(st.data_dir); !r) return fail(r.error());
  return load_security_status(st);
}

void remove_safety_copy(const fs::path& copy) {
  std::error_code ignored;
  fs::remove(copy, ignored);
  fs::path checksum = copy;
  checksum += ".sha256";
  fs::remove(checksum, ignored);
  fs::remove(sidecar_path(copy), ignored);
}

void remove_encryption_leftovers(const fs::path& db_path) {
  remove_database_files(path_with_suffix(db_path, kEncryptingSuffix));
  remove_database_files(path_with_suffix(db_path, kDecryptingSuffix));
  std::error_code ec;
  fs::path temp = sidecar_path(db_path);
  temp += ".tmp";
  fs::remove(temp, ec);
}

Status move_file_flushed(const fs::path& from, const fs::path& to) {
  if (auto r = sync_file(from); !r) return r;
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return fail(AppError::io(ec.message()));
  return sync_folder(to.parent_path());
}

}  // namespace qm
