// The steps that turning encryption on and off share: the new key file, the verified safety
// copy, the encrypted export with its pending key file, the record of the change, the deletion
// of the plaintext safety copy, and the clearing of temporary files left by a change cut short.
#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "security/keyfile.h"
#include "security/plaintext_copies.h"
#include "storage/carry_over.h"
#include "storage/state.h"
#include "wire/records/restore.h"
#include "wire/records/security.h"

namespace qm {

inline constexpr std::string_view kEncryptedSafetyPrefix = "quillmere-chiffre-avant-dechiffrement";
inline constexpr std::string_view kEncryptingSuffix = ".encrypting";
inline constexpr std::string_view kDecryptingSuffix = ".decrypting";

// The derivation parameters of a new key file (131072 KiB, 4 passes, 1 lane).
KdfParams new_key_file_kdf();
// Test seam: lighter parameters for the key files that tests make.
void set_new_key_file_kdf(const KdfParams& params);

// A new record: both wraps of `data_key` (the recovery code normalised), times now, version 1,
// not pending. "PASSWORD_TOO_SHORT" first.
Result<Sidecar> build_sidecar(const SecretKey& data_key, std::string_view password, std::string_view recovery_code,
                              const KdfParams& kdf);

// A copy of the database into a new "<prefix>-<local time>.sqlite" of `folder` (created 0700; the copy 0600 and
// flushed), verified against the source's row counts (opened with `key` when given, else
// read-only), then its checksum file. The answer holds the copy's real size.
Result<BackupFile> take_safety_copy(sqlite3* source, const std::filesystem::path& folder, std::string_view prefix,
                                    const SecretKey* key);

// The two halves of `take_safety_copy`, so that the check can run beside the export: the copy
// (removed again when it fails; not yet flushed), then its check against the source's counts
// (answered by `source_counts` once the copy's integrity check has passed), beside which the
// copy is flushed and its digest read, and its checksum file (the caller removes the copy when
// the check fails).
Result<std::filesystem::path> make_safety_copy(sqlite3* source, const std::filesystem::path& folder,
                                               std::string_view prefix);
Result<BackupFile> check_safety_copy(const std::filesystem::path& copy,
                                     const std::function<Result<TableCounts>()>& source_counts, const SecretKey* key);

// The verified encrypted export of `source` into `temp_path`, then `sidecar` marked pending and
// written as the key file of `db_path`, then the source's log checkpointed.
Status encrypt_into_copy(sqlite3* source, const std::filesystem::path& temp_path, const SecretKey& data_key,
                         const Sidecar& sidecar, const std::filesystem::path& db_path);
// Its two halves: the verified export (flushed), then the pending key file and the checkpoint.
// `source_counts`, when given, answers the source's row counts for the export's verification
// (as `export_to_keyed_copy` takes them).
Status export_encrypted_copy(sqlite3* source, const std::filesystem::path& temp_path, const SecretKey& data_key,
                             const std::function<Result<TableCounts>()>& source_counts = {});
Status mark_encrypted_copy_pending(sqlite3* source, const Sidecar& sidecar, const std::filesystem::path& db_path);

// On the reopened database, in one transaction: the setting holding the plaintext safety copy's
// path and the audit event "encryption_enabled".
Status record_encryption_change(AppState& st, std::string_view backup_path, std::string_view backup_sha256);

// Deletes the plaintext safety copy named by the setting (only one of ours; any other path only
// clears the setting) with its checksum file, clears the setting and records the deletion.
Result<SecurityStatus> delete_plaintext_backup(AppState& st);

// Deletes a safety copy with its checksum file and key-file copy (failures ignored): the copy of
// a change that failed before the database file was replaced.
void remove_safety_copy(const std::filesystem::path& copy);

// Start-up: deletes the ".encrypting" and ".decrypting" files (with their side files) and the key
// file's temporary file that a change cut short may have left; none of them is needed once the
// repair has run and no change is in progress.
void remove_encryption_leftovers(const std::filesystem::path& db_path);

// Renames with the file flushed before and the folder entry after.
Status move_file_flushed(const std::filesystem::path& from, const std::filesystem::path& to);

// Test seam: the steps of the encryption changes. A hook, when set, runs before each step that
// the running change reaches; an error it returns makes that step fail as if the system had
// refused it.
enum class EncryptionStep {
  SafetyCopy,
  VerifySafetyCopy,
  Checksum,
  SafetyKeyFile,        // turning off: the key file beside the encrypted safety copy
  Export,
  WritePendingKeyFile,  // turning on
  Checkpoint,           // turning on
  RecordInExport,       // turning off: "encryption_disabled" in the plaintext export
  ClosePrivate,
  MoveIntoPlace,
  RemoveSideFiles,
  SettleKeyFile,        // turning on: pending cleared; turning off: the key file deleted
  Reopen,
  Record,
  Finished,
};
using EncryptionStepHook = std::function<Status(EncryptionStep)>;
void set_encryption_step_hook(EncryptionStepHook hook);
// Runs the hook for `step` (no hook: nothing).
Status before_encryption_step(EncryptionStep step);

}  // namespace qm
