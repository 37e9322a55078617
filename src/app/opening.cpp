#include "app/opening.h"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "geography/reference.h"
#include "security/database_key.h"
#include "security/keyfile.h"
#include "storage/files.h"
#include "storage/migrations.h"
#include "storage/sqlite.h"

namespace qm {

namespace {
const std::vector<std::string> kMemoryCountries = {"BJ", "FR", "TG", "CI", "SN"};

std::string first_lines(std::vector<std::string> lines) {
  constexpr size_t kShown = 3;
  std::string out;
  for (size_t i = 0; i < lines.size() && i < kShown; ++i) {
    if (i) out += "; ";
    out += lines[i];
  }
  if (lines.size() > kShown) out += "; \u2026";
  return out;
}

AppError damaged(std::string_view detail) {
  return AppError::code(
      "DATABASE_DAMAGED|the database file is damaged (quick_check: " + std::string(detail) +
      "); nothing was written to it: replace it with your most recent backup, keeping a copy of this file");
}

// The damage check reads (and, encrypted, decrypts) every page of the file. A file this process
// checked, then closed cleanly (its write-ahead log folded in and removed), and that nobody has
// changed since, is not read again at its next opening in this process (an unlock after a lock):
// the same device, inode, size, modification and change times (the change time cannot be set
// back by a program), and no write-ahead log with content.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {}, changed{};
  bool operator==(const FileState& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

std::optional<FileState> file_state(const std::string& path) {
  struct stat s {};
  if (path.empty() || path == ":memory:" || ::stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
  return FileState{s.st_dev, s.st_ino, s.st_size, s.st_mtim, s.st_ctim};
}

bool wal_has_content(const std::string& path) {
  struct stat s {};
  return ::stat((path + "-wal").c_str(), &s) == 0 && s.st_size > 0;
}

std::mutex checked_mutex;
std::string checked_path;
std::optional<FileState> checked_state;

// Called once a checked connection to `path` is closed.
void remember_checked(const std::string& path) {
  std::lock_guard lock(checked_mutex);
  checked_state.reset();
  struct stat s {};
  if (::stat((path + "-wal").c_str(), &s) == 0) return;  // not closed cleanly
  checked_state = file_state(path);
  checked_path = path;
}

bool unchanged_since_checked(const std::string& path) {
  std::lock_guard lock(checked_mutex);
  if (!checked_state || checked_path != path || wal_has_content(path)) return false;
  auto now = file_state(path);
  return now && *now == *checked_state;
}

// The checks before writing; the damage check left out for a file unchanged since it was checked.
Status checks_before_writing(sqlite3* db, bool damage_check);

// Closes `db` (a connection that passed the checks) and remembers its file.
void close_checked(std::unique_ptr<Db> db) {
  if (!db) return;
  std::string path = db->path;
  db.reset();
  remember_checked(path);
}

// The common end of every opening: the checks before any write, `pragmas`, the migrations, the geographic reference (every
// country, or only `countries`), then the Db holding `conn` under `path`.
Result<std::unique_ptr<Db>> finish_opening(sql::Connection conn, std::string_view pragmas,
                                           const std::optional<std::vector<std::string>>& countries,
                                           std::string path) {
  bool unchanged = unchanged_since_checked(path);
  {
    // A file is remembered again only once this connection closes.
    std::lock_guard lock(checked_mutex);
    checked_state.reset();
  }
  if (auto r = checks_before_writing(conn.get(), !unchanged); !r) return fail(r.error());
  if (auto r = conn.exec(pragmas); !r) return fail(r.error());
  // A page cache of 64 MiB (the engine's default is 2 MiB): listing a period of a large journal
  // touches pages all over the file, and re-reading (and, encrypted, re-decrypting) them on every
  // listing costs more than the listing itself.
  if (auto r = conn.exec("PRAGMA cache_size = -65536;"); !r) return fail(r.error());
  if (auto r = run_migrations(conn.get()); !r) return fail(r.error());
  if (auto r = refresh_geo_reference(conn.get(), countries); !r) return fail(r.error());
  auto db = std::make_unique<Db>();
  db->path = std::move(path);
  db->conn = std::move(conn);
  return db;
}
}  // namespace

Status quick_check_database(sqlite3* db) {
  auto st = sql::Statement::prepare(db, "PRAGMA quick_check");
  if (!st) {
    if ((st.error().sqlite_code & 0xFF) == SQLITE_CORRUPT) return fail(damaged(st.error().text));
    return fail(st.error());
  }
  std::vector<std::string> answer;
  for (;;) {
    auto row = st->step();
    if (!row) {
      // The engine itself refusing a page is damage too; any other failure keeps its own text.
      if ((row.error().sqlite_code & 0xFF) == SQLITE_CORRUPT) return fail(damaged(row.error().text));
      return fail(row.error());
    }
    if (!*row) break;
    answer.push_back(st->text(0));
  }
  if (answer.size() == 1 && answer[0] == "ok") return {};
  return fail(damaged(answer.empty() ? std::string("no answer") : first_lines(std::move(answer))));
}

Status check_before_writing(sqlite3* db) { return checks_before_writing(db, true); }

namespace {
Status checks_before_writing(sqlite3* db, bool damage_check) {
  // 1. A file the engine could only open for reading (mode 444, owned by another user): every
  // save would fail later, so it is refused now, before anything (the log files included) is made.
  if (sqlite3_db_readonly(db, "main") == 1)
    return fail(AppError::code(
        "DATABASE_READ_ONLY|the database file cannot be written (read-only file or another owner): give your "
        "user write permission on the file and its folder, then start again"));
  // 2. Damaged pages.
  if (damage_check) {
    if (auto r = quick_check_database(db); !r) return fail(r.error());
  }
  // 3. A schema written by a newer program is never opened, so never written or downgraded.
  auto has_table = sql::query_int(
      db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'");
  if (!has_table) return fail(has_table.error());
  if (has_table->value_or(0) == 0) return {};
  auto newest = sql::query_int(db, "SELECT max(version) FROM schema_migrations");
  if (!newest) return fail(newest.error());
  if (newest->value_or(0) > kSchemaVersion)
    return fail(AppError::code("DATABASE_TOO_NEW|the database was written by a newer version of Quillmere (schema " +
                               std::to_string(**newest) + ", this program knows up to " +
                               std::to_string(kSchemaVersion) +
                               "): update Quillmere to open it; it was left untouched"));
  return {};
}
}  // namespace

Result<std::unique_ptr<Db>> open_plain_database(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    if (auto r = create_private_folders(path.parent_path()); !r) return fail(r.error());
  }
  if (is_database_encrypted(path)) return fail(AppError::code("LOCKED"));
  auto conn = sql::Connection::open(path.string(), sql::kOpenFlags);
  if (!conn) return fail(conn.error());
  return prepare_connection(std::move(*conn), path);
}

Result<std::unique_ptr<Db>> prepare_connection(sql::Connection conn, const std::filesystem::path& path) {
  return finish_opening(std::move(conn),
                        "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000;",
                        std::nullopt, path_text(path));
}

Result<std::unique_ptr<Db>> open_memory_database() {
  auto conn = sql::Connection::open(":memory:", sql::kOpenFlags);
  if (!conn) return fail(conn.error());
  return finish_opening(std::move(*conn), "PRAGMA foreign_keys = ON;", kMemoryCountries, ":memory:");
}

Result<std::unique_ptr<Db>> open_encrypted_database(const std::filesystem::path& db_path, const std::string& password) {
  auto sidecar = read_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  if (!*sidecar) return fail(invariant("NOT_ENCRYPTED"));
  if (!path_exists(db_path)) return fail(invariant("DATABASE_MISSING"));
  auto key = unwrap_data_key((*sidecar)->password, password, (*sidecar)->kdf, "WRONG_PASSWORD");
  if (!key) return fail(key.error());
  auto conn = verify_database_key(db_path, *key);
  if (!conn) return fail(conn.error());
  // The engine holds its own copy of the key from here; ours goes now.
  *key = SecretKey();
  return prepare_connection(std::move(*conn), db_path);
}

Status open_database(AppState& st, const std::optional<std::string>& password) {
  auto fresh = password ? open_encrypted_database(st.db_path, *password) : open_plain_database(st.db_path);
  if (!fresh) return fail(fresh.error());
  std::unique_lock lock(st.db_lock);
  if (st.db_poisoned) return fail(AppError::poisoned());
  std::unique_ptr<Db> old = std::exchange(st.db, std::move(*fresh));
  close_checked(std::move(old));
  return {};
}

Status close_database(AppState& st) {
  std::unique_lock lock(st.db_lock);
  if (st.db_poisoned) return fail(AppError::poisoned());
  close_checked(std::move(st.db));
  return {};
}

}  // namespace qm
