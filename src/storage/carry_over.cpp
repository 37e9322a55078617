#include "storage/carry_over.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <system_error>

#include "storage/files.h"
#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCountedTables[] = {
    "organizations", "properties", "property_units",  "tenants",      "leases",
    "charges",       "payments",   "payment_allocations", "expenses", "journal_entries",
    "journal_lines", "audit_events", "settings",
};

constexpr const char* kLegacyFileName = "wrenfold-vodedud.db";
constexpr const char* kNoticeFileName = "DONNEES_DEPLACEES_VERS_QUILLMERE.txt";

CarryOverFaultHook& fault_hook() {
  static CarryOverFaultHook hook;
  return hook;
}

// The test seam before each step; succeeds at once in the program.
Status before(CarryOverStep step) {
  if (auto& hook = fault_hook()) return hook(step);
  return {};
}

std::string local_time(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char out[64];
  size_t n = std::strftime(out, sizeof out, format, &tm);
  return std::string(out, n);
}

bool metadata_readable(const fs::path& p) {
  std::error_code ec;
  (void)fs::symlink_status(p, ec);
  return !ec;
}

std::string counts_text(const TableCounts& counts) {
  std::string out = "[";
  for (size_t i = 0; i < counts.size(); ++i) {
    if (i) out += ", ";
    out += "(\"" + counts[i].first + "\", " + std::to_string(counts[i].second) + ")";
  }
  return out + "]";
}

// Writes `text` as the whole content of `path` with `mode`, replacing any earlier file, and
// flushes it to the disk together with its folder entry.
Status write_whole_file(const fs::path& path, const std::string& text, mode_t mode) {
  if (auto r = write_file_flushed(path, text, mode); !r) return r;
  return sync_folder(path.parent_path());
}

// The first time stamp, from `stamp` on, whose names are all free: `stamp`, then `stamp` + "-2",
// "-3", … A retry in the same second as an interrupted attempt never meets that attempt's files.
std::string free_stamp(const std::string& stamp, const std::function<std::vector<fs::path>(const std::string&)>& names) {
  for (int n = 1;; ++n) {
    std::string candidate = n == 1 ? stamp : stamp + "-" + std::to_string(n);
    bool taken = false;
    for (const auto& p : names(candidate)) {
      std::error_code ec;
      (void)fs::symlink_status(p, ec);
      taken = taken || !ec;
    }
    if (!taken) return candidate;
  }
}

Status vacuum_into(sqlite3* db, const fs::path& target) {
  return sql::exec(db, "VACUUM INTO ?1", target.native());
}

// Renames, then flushes the folders of both names, so that the move survives a power cut.
Status rename_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return fail(AppError::io(ec.message()));
  if (auto r = sync_folder(to.parent_path()); !r) return r;
  if (from.parent_path() != to.parent_path()) return sync_folder(from.parent_path());
  return {};
}

Status create_folder(const fs::path& dir) { return create_private_folders(dir); }

}  // namespace

void set_carry_over_fault_hook(CarryOverFaultHook hook) { fault_hook() = std::move(hook); }

Result<TableCounts> table_row_counts(sqlite3* db) {
  TableCounts counts;
  for (const char* table : kCountedTables) {
    // The table names are the fixed list above, never input.
    auto n = sql::query_int(db, std::string("SELECT count(*) FROM ") + table);
    if (!n) return fail(n.error());
    counts.emplace_back(table, n->value_or(0));
  }
  return counts;
}

namespace {

// The most memory a check keeps pages of its copy in (a larger copy is read partly again).
constexpr int64_t kCheckCacheLimitKib = 1024 * 1024;

// The check reads every page of the copy, then looks up every row of each table in each of its
// indexes, in the order of the rows: with the engine's small default cache each lookup reads its
// index pages from the file again (and, encrypted, decrypts them again). The copy's connection
// keeps every page it has read instead (up to the limit above), so that the check and the counts
// after it read the file once; a plain copy is read through a mapping of the file. The limits are
// this connection's alone and only ever allocated as pages are read.
Status keep_pages_for_check(sqlite3* copy) {
  auto size = sql::database_bytes(copy);
  if (!size) return fail(size.error());
  const int64_t bytes = *size;
  const int64_t kib = std::min(kCheckCacheLimitKib, bytes / 1024 + 1024);
  if (auto r = sql::exec(copy, "PRAGMA cache_size = " + std::to_string(-kib)); !r) return r;
  // An encrypted copy is never mapped: the engine leaves the pragma without effect for it.
  return sql::exec(copy, "PRAGMA mmap_size = " + std::to_string(bytes + 65536));
}

}  // namespace

Status verify_copy_against(sqlite3* copy, const TableCounts& source) {
  return verify_copy_against(copy, [&source]() -> Result<TableCounts> { return source; });
}

Status verify_copy_against(sqlite3* copy, const std::function<Result<TableCounts>()>& source_counts) {
  if (auto r = keep_pages_for_check(copy); !r) return r;
  auto st = sql::Statement::prepare(copy, "PRAGMA integrity_check");
  if (!st) return fail(st.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  std::string answer = *row ? st->text(0) : std::string();
  if (answer != "ok") return fail(invariant("migrated copy failed integrity_check: " + answer));
  auto source = source_counts();
  if (!source) return fail(source.error());
  auto counts = table_row_counts(copy);
  if (!counts) return fail(counts.error());
  if (*counts != *source)
    return fail(invariant("migrated copy differs from source: " + counts_text(*counts) + " vs " + counts_text(*source)));
  return {};
}

Status verify_copy(const fs::path& copy, const TableCounts& source) {
  auto conn = sql::Connection::open(copy.native(), SQLITE_OPEN_READONLY);
  if (!conn) return fail(conn.error());
  return verify_copy_against(conn->get(), source);
}

std::string legacy_notice_text(const MigrationReport& r) {
  std::string t;
  t += "Wrenfold Vodedud est devenu Quillmere.\n";
  t += "\n";
  t += "Vos donn\xC3\xA9" "es ont \xC3\xA9t\xC3\xA9 d\xC3\xA9plac\xC3\xA9" "es le " + local_time("%Y-%m-%d %H:%M") + " vers :\n";
  t += "  " + r.to + "\n";
  t += "\n";
  t += "L'ancienne base a \xC3\xA9t\xC3\xA9 renomm\xC3\xA9" "e (et non supprim\xC3\xA9" "e) :\n";
  t += "  " + r.legacy_renamed_to + "\n";
  t += "Une sauvegarde v\xC3\xA9rifi\xC3\xA9" "e a \xC3\xA9t\xC3\xA9 cr\xC3\xA9\xC3\xA9" "e avant le d\xC3\xA9placement :\n";
  t += "  " + r.backup_path + "\n";
  t += "  SHA-256 " + r.backup_sha256 + "\n";
  t += "\n";
  t += "Les sauvegardes d\xC3\xA9j\xC3\xA0 pr\xC3\xA9sentes dans ce dossier restent valables : Quillmere les lit comme les siennes.\n";
  t += "Vous pouvez supprimer ce dossier une fois Quillmere v\xC3\xA9rifi\xC3\xA9.\n";
  return t;
}

fs::path sibling_path(const fs::path& file, const std::string& name) {
  fs::path leaf = file.filename();
  if (!leaf.empty() && leaf != "." && leaf != "..") return fs::path(file).replace_filename(name);
  return file / name;
}

void remove_side_files(const fs::path& db_file) {
  std::string base = db_file.filename().native();
  for (std::string_view suffix : {std::string_view("-wal"), std::string_view("-shm"), std::string_view("-journal"),
                                  kCheckedRecordSuffix}) {
    std::error_code ec;
    fs::remove(sibling_path(db_file, base + std::string(suffix)), ec);
  }
}

Result<MigrationReport> carry_over_legacy_database(const fs::path& data_dir, const fs::path& db_path,
                                                    const fs::path& legacy_dir, const fs::path& legacy_db) {
  // 1. The data directory.
  if (auto r = before(CarryOverStep::CreateDataDir); !r) return fail(r.error());
  if (auto r = create_folder(data_dir); !r) return fail(r.error());

  // 2. One time stamp for every name of this attempt, moved on until no name is taken.
  const fs::path backup_dir = data_dir / "backups";
  auto backup_name_of = [](const std::string& t) { return "wrenfold-finance-avant-migration-" + t + ".sqlite"; };
  auto renamed_name_of = [](const std::string& t) { return std::string(kLegacyFileName) + ".migrated-" + t; };
  const std::string stamp = free_stamp(local_time("%Y%m%d-%H%M%S"), [&](const std::string& t) {
    std::string renamed = renamed_name_of(t);
    return std::vector<fs::path>{backup_dir / backup_name_of(t), backup_dir / (backup_name_of(t) + ".sha256"),
                                 legacy_dir / renamed, legacy_dir / (renamed + "-wal"), legacy_dir / (renamed + "-shm")};
  });
  const std::string backup_name = backup_name_of(stamp);
  const fs::path backup = backup_dir / backup_name;
  const fs::path staging = data_dir / "quillmere.db.migrating";
  const std::string renamed_name = renamed_name_of(stamp);
  const fs::path legacy_renamed = legacy_dir / renamed_name;

  std::string staging_sha;
  uint64_t staging_bytes = 0;
  std::string backup_sha;
  {
    // 3. The former database, read-write without creating it. Closed on every path.
    if (auto r = before(CarryOverStep::OpenFormer); !r) return fail(r.error());
    auto former = sql::Connection::open(legacy_db.native(), SQLITE_OPEN_READWRITE);
    if (!former) return fail(former.error());
    if (auto r = former->exec("PRAGMA busy_timeout = 5000;"); !r) return fail(r.error());

    // 4. The source counts.
    if (auto r = before(CarryOverStep::CountRows); !r) return fail(r.error());
    auto counts = table_row_counts(former->get());
    if (!counts) return fail(counts.error());

    // 5. to 8. The verified backup copy and its checksum file.
    if (auto r = before(CarryOverStep::CreateBackupDir); !r) return fail(r.error());
    if (auto r = create_folder(backup_dir); !r) return fail(r.error());
    if (auto r = before(CarryOverStep::BackupCopy); !r) return fail(r.error());
    // The copy is made into an empty file of the owner's alone.
    if (auto r = create_private_empty_file(backup); !r) return fail(r.error());
    if (auto r = vacuum_into(former->get(), backup); !r) return fail(r.error());
    if (auto r = before(CarryOverStep::VerifyBackup); !r) return fail(r.error());
    if (auto r = verify_copy(backup, *counts); !r) return fail(r.error());
    if (auto r = before(CarryOverStep::Checksum); !r) return fail(r.error());
    if (auto r = sync_file(backup); !r) return fail(r.error());
    auto backup_hash = sha256_file(backup);
    if (!backup_hash) return fail(backup_hash.error());
    backup_sha = backup_hash->first;
    if (auto r = write_checksum_file(backup, backup_sha); !r) return fail(r.error());

    // 9. A staging copy left by an earlier attempt goes first.
    if (auto r = before(CarryOverStep::RemoveStaging); !r) return fail(r.error());
    if (metadata_readable(staging)) {
      std::error_code ec;
      fs::remove(staging, ec);
      if (ec) return fail(AppError::io(ec.message()));
    }

    // The former log is folded back and emptied while nothing holds it (the former program may
    // still be running): what its writers add after this is folded back under the lock below.
    if (auto r = former->exec("PRAGMA wal_checkpoint(TRUNCATE);"); !r) return fail(r.error());

    // From the staging copy to the renames, a second connection holds the former database's
    // write lock, so no commit of a former program still running can land after the copy and be
    // left behind. A writer that keeps the lock past the busy time-out fails the carry-over,
    // which the next start tries again. Rolled back (nothing was written) on every path.
    if (auto r = before(CarryOverStep::LockFormer); !r) return fail(r.error());
    auto lock = sql::Connection::open(legacy_db.native(), SQLITE_OPEN_READWRITE);
    if (!lock) return fail(lock.error());
    if (auto r = lock->exec("PRAGMA busy_timeout = 5000;"); !r) return fail(r.error());
    if (auto r = lock->exec("BEGIN IMMEDIATE;"); !r) return fail(r.error());

    // 10. and 11. The staging copy, verified and on the disk, that becomes the new database.
    if (auto r = before(CarryOverStep::StagingCopy); !r) return fail(r.error());
    if (auto r = vacuum_into(former->get(), staging); !r) return fail(r.error());
    if (auto r = before(CarryOverStep::VerifyStaging); !r) return fail(r.error());
    if (auto r = verify_copy(staging, *counts); !r) return fail(r.error());
    auto staging_hash = sha256_file(staging);
    if (!staging_hash) return fail(staging_hash.error());
    staging_sha = staging_hash->first;
    staging_bytes = staging_hash->second;
    if (auto r = sync_file(staging); !r) return fail(r.error());

    // 12. Under the lock, whatever reached the former log since it was emptied is folded back
    // into the file, so that the former database stands whole under its new name. A reader of
    // the former program that holds back part of the log fails the carry-over.
    if (auto r = before(CarryOverStep::Checkpoint); !r) return fail(r.error());
    {
      auto ck = sql::Statement::prepare(former->get(), "PRAGMA wal_checkpoint(PASSIVE)");
      if (!ck) return fail(ck.error());
      auto row = ck->step();
      if (!row) return fail(row.error());
      if (*row && ck->int64(1) > 0 && ck->int64(2) < ck->int64(1))
        return fail(AppError::sqlite("database is locked: the former database's log is still in use",
                                     SQLITE_BUSY));
    }

    // 13. The new database moves into place.
    if (auto r = before(CarryOverStep::MoveIntoPlace); !r) return fail(r.error());
    if (auto r = rename_file(staging, db_path); !r) return fail(r.error());

    // 14. The former database gets its new name (never deleted).
    if (auto r = before(CarryOverStep::RenameFormer); !r) return fail(r.error());
    if (auto r = rename_file(legacy_db, legacy_renamed); !r) return fail(r.error());

    // 15. Its side files follow when they can; one that is locked or gone stays as it is.
    for (const char* suffix : {"-wal", "-shm"}) {
      fs::path side = legacy_dir / (std::string(kLegacyFileName) + suffix);
      if (!metadata_readable(side)) continue;
      if (auto r = before(CarryOverStep::RenameSideFiles); !r) continue;
      (void)rename_file(side, legacy_dir / (renamed_name + suffix));
    }

    // The lock ends: a former program still running now writes into the renamed files only.
    (void)lock->exec("ROLLBACK;");
    lock->close();
    // Empties the (renamed) log when nothing else uses it; it holds nothing the file lacks.
    (void)former->exec("PRAGMA busy_timeout = 0; PRAGMA wal_checkpoint(TRUNCATE);");
    former->close();
  }

  // 16. The report.
  MigrationReport report;
  report.from = path_text(legacy_db);
  report.to = path_text(db_path);
  report.backup_path = path_text(backup);
  report.backup_sha256 = backup_sha;
  report.sha256 = staging_sha;
  report.bytes = staging_bytes;
  report.legacy_renamed_to = path_text(legacy_renamed);

  // 17. The notice beside the former files.
  if (auto r = before(CarryOverStep::WriteNotice); !r) return fail(r.error());
  if (auto r = write_whole_file(legacy_dir / kNoticeFileName, legacy_notice_text(report), 0644); !r) return fail(r.error());

  return report;
}

}  // namespace qm
