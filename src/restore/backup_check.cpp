/*
 * Judges a backup file before anything is restored from it. The path first goes through checks on
 * the file itself (kind, header, size, digest, checksum file), then through a read-only SQLite
 * connection for the key, the integrity check, the core tables and the summary. An encrypted
 * backup without a password stops between these two halves and still returns success. A checksum
 * mismatch or a newer schema is likewise recorded as a finding, which backup_error_code later
 * turns into an error. The caller can take the open connection and key, or the findings alone.
 */
#include "restore/backup_check.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/text.h"
#include "restore/backup.h"
#include "security/database_key.h"
#include "security/keyfile.h"
#include "security/repair.h"
#include "storage/migrations.h"
#include "storage/query.h"
#include "storage/sqlite.h"
#include "storage/state.h"
#include "storage/user_files.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// A checksum file holds one line: anything longer is no checksum of ours.
constexpr uint64_t kChecksumReadLimit = 4096;

// "missing" when nothing can be read there, "SOURCE_NOT_FILE" when something else than a
// regular file stands there.
Result<std::string> checksum_status(const fs::path& path, const std::string& sha256) {
  const fs::path beside = path_with_suffix(path, ".sha256");
  auto present = user_file_present(beside);
  if (!present) return fail(present.error());
  if (!*present) return std::string("missing");
  auto opened = OpenedUserFile::open_own(beside);
  if (!opened) {
    // Only an Invariant error stops the check; any other failure to open counts as a missing
    // checksum file.
    if (opened.error().kind == AppError::Kind::Invariant) return fail(opened.error());
    return std::string("missing");
  }
  auto text = opened->read_up_to(kChecksumReadLimit);
  if (!text || !is_valid_utf8(*text)) return std::string("missing");
  std::string_view t = trim_unicode(*text);
  // An empty or shortened checksum file is a mismatch, not missing. The comparison is
  // case-sensitive.
  if (t.size() < sha256.size() || t.substr(0, sha256.size()) != sha256) return std::string("mismatch");
  // "<digest>  book.sqlite" is verified because trimming moves the start of the rest; "<digest>0"
  // is a mismatch because it does not.
  std::string_view rest = t.substr(sha256.size());
  // The first word ends with the digest when the rest is empty or begins with white space.
  if (rest.empty() || trim_unicode(rest).data() != rest.data()) return std::string("verified");
  return std::string("mismatch");
}

std::string utc_seconds(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  size_t n = std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(out, n);
}

Result<std::optional<std::string>> query_text(sqlite3* db, const char* sql) {
  auto row = sql::one<std::optional<std::string>>(db, sql);
  if (!row) return fail(row.error());
  // No row and a NULL column both become an empty optional; max() over an empty table gives the
  // NULL.
  return *row ? **row : std::optional<std::string>{};
}

Result<int64_t> query_count(sqlite3* db, const char* sql) {
  auto n = sql::query_int(db, sql);
  if (!n) return fail(n.error());
  return n->value_or(0);
}

}  // namespace

// The count also serves as a key test: it makes SQLite read the schema, which fails under a wrong
// key.
Result<int64_t> backup_table_count(sqlite3* db) { return query_count(db, "SELECT count(*) FROM sqlite_master"); }

Result<bool> backup_has_core_tables(sqlite3* db) {
  auto n = query_count(db,
                       "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                       "('schema_migrations', 'organizations', 'properties')");
  if (!n) return fail(n.error());
  // Table names are unique within a schema, so three rows mean that each of the three tables is
  // there.
  return *n == 3;
}

Status backup_integrity_check(sqlite3* db) {
  auto answer = query_text(db, "PRAGMA integrity_check");
  if (!answer) return fail(answer.error());
  if (!*answer || **answer != "ok") return fail(invariant("BACKUP_CORRUPT"));
  return {};
}

Result<BackupSummary> backup_summary(sqlite3* db) {
  BackupSummary s;
  auto org = query_text(db, "SELECT name FROM organizations LIMIT 1");
  if (!org) return fail(org.error());
  s.organization = *org;
  // Pairs a query with the field it fills. The core-table check covers only some of these tables;
  // if another is absent, its query fails and so does the whole summary.
  struct Count {
    const char* sql;
    int64_t BackupSummary::*member;
  } counts[] = {
      {"SELECT coalesce(max(version), 0) FROM schema_migrations", &BackupSummary::schema_version},
      {"SELECT count(*) FROM properties", &BackupSummary::properties},
      {"SELECT count(*) FROM property_units", &BackupSummary::units},
      {"SELECT count(*) FROM tenants", &BackupSummary::tenants},
      {"SELECT count(*) FROM leases WHERE status = 'active'", &BackupSummary::active_leases},
      {"SELECT count(*) FROM payments", &BackupSummary::payments},
      {"SELECT count(*) FROM expenses", &BackupSummary::expenses},
  };
  for (const auto& c : counts) {
    auto n = query_count(db, c.sql);
    if (!n) return fail(n.error());
    s.*c.member = *n;
  }
  auto last = query_text(db, "SELECT max(occurred_at) FROM audit_events");
  if (!last) return fail(last.error());
  s.last_activity = *last;
  return s;
}

Result<BackupCheck> validate_backup(const fs::path& path, const std::optional<std::string>& password) {
  auto checked = open_checked_backup(path, password);
  if (!checked) return fail(checked.error());
  // Only the findings leave; the connection and the key are dropped with `checked`.
  return std::move(checked->check);
}

Result<CheckedBackup> open_checked_backup(const fs::path& path, const std::optional<std::string>& password) {
  // 1. and 2. The file, opened only when it is a regular file (a FIFO or a device never holds
  // the worker), and a plaintext header unless a key file stands beside it.
  if (!path_exists(path)) return fail(invariant("BACKUP_NOT_FOUND"));
  BackupCheck c;
  c.path = path_text(path);
  c.file_name = path.filename().string();
  auto key_file = user_file_present(sidecar_path(path));
  if (!key_file) return fail(key_file.error());
  // The key file alone decides this, not the content of the backup. Without one, an encrypted file
  // fails the header test below.
  c.encrypted = *key_file;
  auto opened = OpenedUserFile::open(path);
  if (!opened) {
    if (opened.error().kind == AppError::Kind::Io && !c.encrypted) return fail(invariant("BACKUP_UNREADABLE"));
    return fail(opened.error());
  }
  if (!c.encrypted) {
    // The length is given because the header is 15 characters and a zero byte; without it the view
    // would end before the zero.
    static constexpr std::string_view kHeader("SQLite format 3\0", 16);
    auto head = opened->read_up_to(kHeader.size());
    if (!head || *head != kHeader) return fail(invariant("BACKUP_UNREADABLE"));
  }
  // 3. and 4. Size, time and digest.
  c.bytes = opened->size();
  c.modified_at = utc_seconds(static_cast<std::time_t>(opened->modified()));
  auto digest = opened->sha256();
  if (!digest) return fail(digest.error());
  c.sha256 = digest->first;
  // 5. and 6.
  auto checksum = checksum_status(path, c.sha256);
  if (!checksum) return fail(checksum.error());
  c.checksum = std::move(*checksum);
  // An empty password counts as none, so `*password` can be read further down.
  c.locked = c.encrypted && (!password || password->empty());
  c.supported_schema_version = kSchemaVersion;
  CheckedBackup out;
  // Here the summary, connection and key stay empty, so callers must look at `locked` first.
  if (c.locked) {
    out.check = std::move(c);
    return out;
  }

  // 8. A connection of its own that only reads, with no URI parsing, and that trusts nothing the
  // file's schema says.
  auto conn = sql::Connection::open(path.native(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  if (!conn) return fail(conn.error());
  // Both settings come before the first statement, so they already hold when the schema is read.
  sqlite3_db_config(conn->get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(conn->get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // 9. The key of an encrypted backup.
  if (c.encrypted) {
    auto sidecar = read_sidecar(path);
    if (!sidecar) return fail(sidecar.error());
    // The key file was present earlier but may have gone since.
    if (!*sidecar) return fail(invariant("BACKUP_UNREADABLE"));
    auto key = unwrap_data_key((*sidecar)->password, *password, (*sidecar)->kdf, "WRONG_PASSWORD");
    if (!key) return fail(key.error());
    RawKeyLiteral literal;
    raw_key_literal(*key, literal);
    if (auto r = apply_database_key(conn->get(), literal); !r) return fail(r.error());
    // The number is dropped; any failure of this first read is reported as a wrong password.
    if (!backup_table_count(conn->get())) return fail(invariant("WRONG_PASSWORD"));
    out.key = std::move(*key);
  }
  // 10. to 12.
  {
    // Unlike backup_integrity_check, a query that fails outright also counts as corruption here.
    auto answer = query_text(conn->get(), "PRAGMA integrity_check");
    if (!answer || !*answer || **answer != "ok") return fail(invariant("BACKUP_CORRUPT"));
  }
  auto core = backup_has_core_tables(conn->get());
  if (!core) return fail(core.error());
  if (!*core) return fail(invariant("BACKUP_NOT_QUILLMERE"));
  auto summary = backup_summary(conn->get());
  if (!summary) return fail(summary.error());
  c.summary = std::move(*summary);
  out.check = std::move(c);
  out.conn = std::move(*conn);
  return out;
}

// The order matters: a locked backup has no summary and would otherwise be reported as unreadable.
// A missing checksum file passes. With a supported version of 7, a backup at 8 is too recent,
// while 7 or 6 gives no error.
std::optional<AppError> backup_error_code(const BackupCheck& c) {
  if (c.locked) return invariant("BACKUP_LOCKED");
  if (c.checksum == "mismatch") return invariant("BACKUP_CHECKSUM_MISMATCH");
  if (!c.summary) return invariant("BACKUP_UNREADABLE");
  if (c.summary->schema_version > c.supported_schema_version) return invariant("BACKUP_TOO_RECENT");
  return std::nullopt;
}

}  // namespace qm
