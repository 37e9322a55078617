#include "app/opening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "app/checked_files.h"
#include "domain/common.h"
#include "geography/reference.h"
#include "security/database_key.h"
#include "security/keyfile.h"
#include "storage/files.h"
#include "storage/migrations.h"
#include "storage/connection_guards.h"
#include "storage/sqlite.h"

namespace qm {

namespace {
const std::vector<std::string> kMemoryCountries = {"BJ", "FR", "TG", "CI", "SN"};

// The countries of the geographic reference a file opening loads: every one, unless the tests
// chose fewer (a whole reference costs a second or so on every new file).
std::optional<std::vector<std::string>>& file_countries() {
  static std::optional<std::vector<std::string>> countries;
  return countries;
}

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

// The damage check reads (and, encrypted, decrypts) every page of the file. A file that passed
// it, was then closed cleanly (its write-ahead log folded in and removed) and that nobody has
// changed since is not read again at its next opening: the same device, inode, size,
// modification and change times (the change time cannot be set back by a program), and no
// write-ahead log with content.
//
// The record of that state is kept in the process (an unlock after a lock) and in
// "<database>.checked" beside the file, plain or encrypted, so that the first opening after a
// start is spared the check too. What the check adds is structural damage left by writes, and
// every write changes the change time; decay of the storage met later, when a page is read, is
// the engine's SQLITE_CORRUPT (or, encrypted, a page failing its authentication code), and from
// then on the connection writes nothing more (`sql::is_damaged`). Every opening deletes the
// record file before anything is written: a session that ends in a crash leaves none behind,
// and its next start runs the check.
//
// A record is written only for a file this process can vouch for: the state the connection
// itself left it in (at the end of its opening, then after each of its own checkpoints) is
// compared with the file just before the close folds the log in. Anything else that wrote to
// the file meanwhile (a synced folder, a repair or copy tool) leaves a state that differs, and
// the file gets no record: its next opening checks it. A rollback journal or a log with content
// that the program did not leave beside the file (the engine would play it into the file at the
// first read) means the check too.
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

bool is_file_path(const std::string& path) { return !path.empty() && path != ":memory:"; }

std::optional<FileState> file_state(const std::string& path) {
  struct stat s {};
  if (!is_file_path(path) || ::stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
  return FileState{s.st_dev, s.st_ino, s.st_size, s.st_mtim, s.st_ctim};
}

std::filesystem::path record_path(const std::string& path) { return path + std::string(kCheckedRecordSuffix); }

// One line: "v1" and the seven numbers of the state, one space apart.
std::string record_text(const FileState& s) {
  return "v1 " + std::to_string(s.device) + " " + std::to_string(s.inode) + " " + std::to_string(s.size) + " " +
         std::to_string(s.modified.tv_sec) + " " + std::to_string(s.modified.tv_nsec) + " " +
         std::to_string(s.changed.tv_sec) + " " + std::to_string(s.changed.tv_nsec) + "\n";
}

// The state a record text holds, or none unless the text is exactly what `record_text` writes
// for it.
std::optional<FileState> parse_record(std::string_view text) {
  constexpr std::string_view kHead = "v1 ";
  if (!text.starts_with(kHead)) return std::nullopt;
  std::string_view rest = text.substr(kHead.size());
  bool ok = true;
  auto field = [&](auto& out) {
    size_t end = rest.find_first_of(" \n");
    if (!ok || end == std::string_view::npos) {
      ok = false;
      return;
    }
    auto [p, ec] = std::from_chars(rest.data(), rest.data() + end, out);
    ok = ec == std::errc() && p == rest.data() + end;
    rest.remove_prefix(end + 1);
  };
  FileState s;
  field(s.device);
  field(s.inode);
  field(s.size);
  field(s.modified.tv_sec);
  field(s.modified.tv_nsec);
  field(s.changed.tv_sec);
  field(s.changed.tv_nsec);
  constexpr long kNano = 1000000000;
  if (!ok || s.size < 0 || s.modified.tv_nsec < 0 || s.modified.tv_nsec >= kNano || s.changed.tv_nsec < 0 ||
      s.changed.tv_nsec >= kNano || record_text(s) != text)
    return std::nullopt;
  return s;
}

// The record file's state; none when it is missing, not a regular file (a link is not
// followed), larger than any record, unreadable or malformed.
std::optional<FileState> read_record(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  constexpr size_t kLongest = 160;
  char buf[kLongest + 1];
  size_t got = 0;
  struct stat s {};
  bool readable = ::fstat(fd, &s) == 0 && S_ISREG(s.st_mode);
  while (readable && got < sizeof buf) {
    ssize_t n = ::read(fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readable = false;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!readable || got > kLongest) return std::nullopt;
  return parse_record(std::string_view(buf, got));
}

// Guards the record in the process and the record files: a close and an opening of the same
// path never interleave their record steps.
std::mutex checked_mutex;
std::string checked_path;
std::optional<FileState> checked_state;
std::atomic<uint64_t> damage_checks_run{0};

// Called once a checked connection to `path` is closed: its state, taken now that the close has
// folded the log in, is remembered in the process and written beside the file. A record that
// cannot be written is only a check at the next start.
void remember_checked(const std::string& path) {
  std::lock_guard lock(checked_mutex);
  checked_state.reset();
  if (!is_file_path(path)) return;
  struct stat s {};
  if (::stat((path + "-wal").c_str(), &s) == 0) return;  // not closed cleanly
  auto state = file_state(path);
  if (!state) return;
  checked_state = state;
  checked_path = path;
  (void)write_file_replacing(record_path(path), record_text(*state), 0600);
}

// At an opening of `path`, before anything is written to it: whether the damage check was done
// on the file as it is now. The record is used up either way: forgotten in the process, its
// file deleted (a file that cannot be deleted means the check runs). The deletion is not flushed
// to the disk (that flush cost more than the rest of the opening): a record brought back by a
// power cut never matches a file written since. The session's writes go to the write-ahead log,
// which then has content, and folding the log into the file flushes the file, its new change
// time and size with it, after the log itself; a file neither folded into nor with a log left is
// the file as it was checked.
bool unchanged_since_checked(const std::string& path) {
  if (!is_file_path(path)) return false;
  std::lock_guard lock(checked_mutex);
  std::optional<FileState> recorded;
  if (checked_state && checked_path == path) recorded = checked_state;
  checked_state.reset();
  const auto file = record_path(path);
  if (!recorded) recorded = read_record(file);
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return false;
  if (!recorded || log_to_play(path)) return false;
  auto now = file_state(path);
  return now && *now == *recorded;
}

// The state of each open connection's file as the connection itself last left it.
std::mutex vouched_mutex;
std::unordered_map<sqlite3*, FileState> vouched_states;

void vouch_for_file(sqlite3* db, const std::string& path) {
  auto state = file_state(path);
  std::lock_guard lock(vouched_mutex);
  if (state) vouched_states[db] = *state;
  else vouched_states.erase(db);
}

// Whether the file at `path` is still as `db` left it; the connection is forgotten either way.
bool still_as_left(sqlite3* db, const std::string& path) {
  std::optional<FileState> left;
  {
    std::lock_guard lock(vouched_mutex);
    if (auto it = vouched_states.find(db); it != vouched_states.end()) {
      left = it->second;
      vouched_states.erase(it);
    }
  }
  if (!left || !db || sql::is_damaged(db)) return false;
  auto now = file_state(path);
  return now && *now == *left;
}

// The engine's automatic checkpoint (once the log holds 1000 pages, as by default), after which
// the file's new state is the one this connection vouches for.
constexpr int kCheckpointFrames = 1000;
int checkpoint_after_commit(void*, sqlite3* db, const char* schema, int frames) {
  if (frames < kCheckpointFrames) return SQLITE_OK;
  if (sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK)
    return SQLITE_OK;  // as the engine's own: a checkpoint that could not run is tried at the next commit
  if (std::string_view(schema) == "main") {
    const char* file = sqlite3_db_filename(db, "main");
    if (file && *file) vouch_for_file(db, file);
  }
  return SQLITE_OK;
}

// The checks before writing; the damage check left out for a file unchanged since it was checked.
Status checks_before_writing(sqlite3* db, bool damage_check);
// Their first step (the file can be written) and their last (the schema is not too new).
Status check_writable(sqlite3* db);
Status check_schema_not_newer(sqlite3* db);

// Closes `db` (a connection that passed the checks) and remembers its file, unless `kept_open`
// names the same file (another connection to it is open).
// The file is remembered only when it is still as the connection left it, compared before the
// close folds the log in.
void close_checked(std::unique_ptr<Db> db, const Db* kept_open = nullptr) {
  if (!db) return;
  std::string path = db->path;
  const bool as_left = still_as_left(db->conn.get(), path);
  db.reset();
  if (kept_open && kept_open->path == path) return;
  if (as_left) remember_checked(path);
}

// Whether the file at `path` holds any page to check: a file just created (or empty) with no
// write-ahead log or rollback journal content has none.
bool has_pages(const std::string& path) {
  auto state = file_state(path);
  return (state && state->size > 0) || wal_has_content(path) || journal_has_content(path);
}

// What every opening does once its checks have passed: `pragmas`, the migrations, the geographic
// reference (every country, or only `countries`), then the Db holding `conn` under `path`.
Result<std::unique_ptr<Db>> complete_opening(sql::Connection conn, std::string_view pragmas,
                                             const std::optional<std::vector<std::string>>& countries,
                                             std::string path) {
  sql::watch_for_damage(conn.get());
  if (auto r = conn.exec(pragmas); !r) return fail(r.error());
  // From here the file is as this connection leaves it: its own checkpoints move that state on.
  if (is_file_path(path)) {
    vouch_for_file(conn.get(), path);
    sqlite3_wal_hook(conn.get(), checkpoint_after_commit, nullptr);
  }
  // A page cache of 64 MiB (the engine's default is 2 MiB): listing a period of a large journal
  // touches pages all over the file, and re-reading (and, encrypted, re-decrypting) them on every
  // listing costs more than the listing itself.
  if (auto r = conn.exec("PRAGMA cache_size = -65536;"); !r) return fail(r.error());
  if (auto r = run_migrations(conn.get()); !r) return fail(r.error());
  if (auto r = refresh_geo_reference(conn.get(), countries); !r) return fail(r.error());
  auto db = std::make_unique<Db>();
  db->path = std::move(path);
  db->time_zone = organization_time_zone(conn.get());
  db->conn = std::move(conn);
  return db;
}

// The common end of every opening: the checks before any write (the damage check left out for a
// file unchanged since it was checked, or with no page yet), then `complete_opening`.
Result<std::unique_ptr<Db>> finish_opening(sql::Connection conn, std::string_view pragmas,
                                           const std::optional<std::vector<std::string>>& countries,
                                           std::string path, [[maybe_unused]] bool encrypted) {
  // A file is remembered again only once this connection closes.
  sql::watch_for_damage(conn.get());
  bool unchanged = unchanged_since_checked(path);
  if (auto r = checks_before_writing(conn.get(), !unchanged && has_pages(path)); !r) return fail(r.error());
  return complete_opening(std::move(conn), pragmas, countries, std::move(path));
}

constexpr std::string_view kFilePragmas =
    "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000;";

Result<std::unique_ptr<Db>> prepare_file_connection(sql::Connection conn, const std::filesystem::path& path,
                                                    bool encrypted) {
  return finish_opening(std::move(conn), kFilePragmas, file_countries(), path_text(path), encrypted);
}
}  // namespace

namespace {
// The pages of an encrypted file whose authentication code does not match (none for a plain
// file): the engine reports such a page as a mere "SQL logic error".
std::vector<std::string> pages_failing_authentication(sqlite3* db) {
  std::vector<std::string> out;
  auto st = sql::Statement::prepare(db, "PRAGMA cipher_integrity_check");
  if (!st) return out;
  for (;;) {
    auto row = st->step();
    if (!row || !*row) break;
    out.push_back(st->text(0));
  }
  return out;
}

// A failure of the check itself: the engine refusing a page (damage, or in an encrypted file a
// page that fails its authentication) is damage; any other failure keeps its own text.
AppError check_failure(sqlite3* db, const AppError& e) {
  if (e.kind != AppError::Kind::Sqlite) return e;  // already the refusal of a damaged file
  const int code = e.sqlite_code & 0xFF;
  if (code == SQLITE_CORRUPT) return damaged(e.text);
  if (code == SQLITE_ERROR) {
    if (auto pages = pages_failing_authentication(db); !pages.empty()) return damaged(first_lines(std::move(pages)));
  }
  return e;
}
}  // namespace

Status quick_check_database(sqlite3* db) {
  auto st = sql::Statement::prepare(db, "PRAGMA quick_check");
  if (!st) return fail(check_failure(db, st.error()));
  std::vector<std::string> answer;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(check_failure(db, row.error()));
    if (!*row) break;
    answer.push_back(st->text(0));
  }
  if (answer.size() == 1 && answer[0] == "ok") return {};
  std::string detail = answer.empty() ? std::string("no answer") : first_lines(std::move(answer));
  // Not even the close may fold a write-ahead log into a file found damaged.
  sql::mark_damaged(db, detail);
  return fail(damaged(detail));
}

Status check_before_writing(sqlite3* db) { return checks_before_writing(db, true); }

void remember_verified_file(const std::filesystem::path& path) { remember_checked(path_text(path)); }

uint64_t opening_damage_checks() { return damage_checks_run.load(); }

void forget_checked_files_for_tests() {
  std::lock_guard lock(checked_mutex);
  checked_state.reset();
  checked_path.clear();
}

namespace {
Status check_writable(sqlite3* db) {
  // A file the engine could only open for reading (mode 444, owned by another user): every
  // save would fail later, so it is refused now, before anything (the log files included) is made.
  if (sqlite3_db_readonly(db, "main") == 1)
    return fail(AppError::code(
        "DATABASE_READ_ONLY|the database file cannot be written (read-only file or another owner): give your "
        "user write permission on the file and its folder, then start again"));
  return {};
}

Status check_schema_not_newer(sqlite3* db) {
  // A schema written by a newer program is never opened, so never written or downgraded.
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

Status checks_before_writing(sqlite3* db, bool damage_check) {
  // 1. The file can be written.
  if (auto r = check_writable(db); !r) return r;
  // 2. Damaged pages.
  if (damage_check) {
    damage_checks_run.fetch_add(1);
    if (auto r = quick_check_database(db); !r) return fail(r.error());
  }
  // 3. The schema.
  return check_schema_not_newer(db);
}
}  // namespace

Result<std::unique_ptr<Db>> open_plain_database(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    if (auto r = create_private_folders(path.parent_path()); !r) return fail(r.error());
  }
  if (is_database_encrypted(path)) return fail(AppError::code("LOCKED"));
  auto conn = sql::Connection::open(path.string(), sql::kOpenFlags);
  if (!conn) return fail(conn.error());
  return prepare_file_connection(std::move(*conn), path, false);
}

namespace {
// The opening of `conn` to the file at `path` when its damage check may wait: the prepared
// database when the file needs no check (unchanged since checked, or with no page yet), else the
// connection for the check, past the check that the file can be written (answered now: it needs
// no page read).
Result<DeferredOpening> open_deferring_check(sql::Connection conn, std::string path) {
  sql::watch_for_damage(conn.get());
  if (unchanged_since_checked(path) || !has_pages(path)) {
    if (auto r = checks_before_writing(conn.get(), false); !r) return fail(r.error());
    auto db = complete_opening(std::move(conn), kFilePragmas, file_countries(), std::move(path));
    if (!db) return fail(db.error());
    return DeferredOpening(std::move(*db));
  }
  if (auto r = check_writable(conn.get()); !r) return fail(r.error());
  return DeferredOpening(PendingCheck{std::move(conn), std::move(path), {}});
}
}  // namespace

Result<DeferredOpening> open_plain_database_deferring_check(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    if (auto r = create_private_folders(path.parent_path()); !r) return fail(r.error());
  }
  if (is_database_encrypted(path)) return fail(AppError::code("LOCKED"));
  auto conn = sql::Connection::open(path.string(), sql::kOpenFlags);
  if (!conn) return fail(conn.error());
  return open_deferring_check(std::move(*conn), path_text(path));
}

namespace {
std::mutex held_mutex;
std::condition_variable held_released;
bool checks_held = false;

// The work of the check's thread: the damage check and the rest of the opening, then the
// outcome into the slot (the database, or the in-memory one with the refusal in the notice).
void run_database_check(AppState* st, PendingCheck pending) {
  {
    std::unique_lock lock(held_mutex);
    held_released.wait(lock, [] { return !checks_held; });
  }
  bool stopped = false;
  {
    std::lock_guard lock(st->check.mutex);
    stopped = st->check.stop;
  }
  if (!stopped) damage_checks_run.fetch_add(1);
  Status checked = stopped ? Status(fail(AppError::code("INTERRUPTED"))) : quick_check_database(pending.conn.get());
  {
    // From here on the connection is not interrupted: once it is in the slot, it serves commands.
    std::lock_guard lock(st->check.mutex);
    st->check.conn = nullptr;
    if (st->check.stop) checked = fail(AppError::code("INTERRUPTED"));
  }
  if (checked) checked = check_schema_not_newer(pending.conn.get());
  Result<std::unique_ptr<Db>> opened = checked ? complete_opening(std::move(pending.conn), kFilePragmas, file_countries(),
                                                                  pending.path)
                                               : Result<std::unique_ptr<Db>>(fail(checked.error()));
  std::optional<StartupNotice> notice;
  bool stopping = false;
  {
    std::lock_guard lock(st->check.mutex);
    stopping = st->check.stop;
  }
  if (!opened && !stopping) {
    notice = StartupNotice{.kind = StartupNotice::Kind::OpenFailed,
                           .path = pending.path,
                           .error = app_error_to_wire(opened.error())};
    // The file is not worked on at this start: the in-memory database, as for any refusal.
    opened = open_memory_database();
  }
  {
    SlotWriter lock(*st);
    if (opened && !stopping) st->db = std::move(*opened);
    st->startup_notice = std::move(notice);
    st->database_checking = false;
  }
  if (opened && !stopping && pending.then) pending.then(*st);
  {
    std::lock_guard lock(st->check.mutex);
    st->check.running = false;
  }
  st->check.finished.notify_all();
}
}  // namespace

void start_database_check(AppState& st, PendingCheck pending) {
  {
    SlotWriter lock(st);
    st.startup_notice = StartupNotice{.kind = StartupNotice::Kind::Checking, .path = pending.path};
    st.database_checking = true;
  }
  std::lock_guard lock(st.check.mutex);
  st.check.running = true;
  st.check.stop = false;
  st.check.conn = pending.conn.get();
  st.check.thread = std::thread(run_database_check, &st, std::move(pending));
}

void wait_for_database_check(AppState& st) {
  std::unique_lock lock(st.check.mutex);
  st.check.finished.wait(lock, [&] { return !st.check.running; });
}

void stop_database_check(AppState& st) {
  {
    std::lock_guard lock(st.check.mutex);
    if (!st.check.running && !st.check.thread.joinable()) return;
    st.check.stop = true;
    if (st.check.conn) sqlite3_interrupt(st.check.conn);
  }
  hold_database_checks_for_tests(false);
  if (st.check.thread.joinable()) st.check.thread.join();
}

void hold_database_checks_for_tests(bool held) {
  {
    std::lock_guard lock(held_mutex);
    checks_held = held;
  }
  held_released.notify_all();
}

Result<std::unique_ptr<Db>> prepare_connection(sql::Connection conn, const std::filesystem::path& path) {
  return prepare_file_connection(std::move(conn), path, is_database_encrypted(path));
}

void limit_file_geo_reference_for_tests(std::optional<std::vector<std::string>> countries) {
  file_countries() = std::move(countries);
}

Result<std::unique_ptr<Db>> open_memory_database() {
  auto conn = sql::Connection::open(":memory:", sql::kOpenFlags);
  if (!conn) return fail(conn.error());
  return finish_opening(std::move(*conn), "PRAGMA foreign_keys = ON;", kMemoryCountries, ":memory:", false);
}

namespace {
// The keyed connection to the existing encrypted file, once `password` has unwrapped its key and
// the key has opened the file.
Result<sql::Connection> keyed_connection(const std::filesystem::path& db_path, const std::string& password) {
  auto sidecar = read_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  if (!*sidecar) return fail(invariant("NOT_ENCRYPTED"));
  if (!path_exists(db_path)) return fail(invariant("DATABASE_MISSING"));
  auto key = unwrap_data_key((*sidecar)->password, password, (*sidecar)->kdf, "WRONG_PASSWORD");
  if (!key) return fail(key.error());
  auto conn = verify_database_key(db_path, *key);
  // The engine holds its own copy of the key from here; ours goes now.
  *key = SecretKey();
  return conn;
}
}  // namespace

Result<std::unique_ptr<Db>> open_encrypted_database(const std::filesystem::path& db_path, const std::string& password) {
  auto conn = keyed_connection(db_path, password);
  if (!conn) return fail(conn.error());
  return prepare_file_connection(std::move(*conn), db_path, true);
}

namespace {
// Swaps the freshly opened `fresh` in; the connection it replaces is closed.
Status swap_in(AppState& st, Result<std::unique_ptr<Db>> fresh) {
  if (!fresh) return fail(fresh.error());
  SlotWriter lock(st);
  if (st.db_poisoned) return fail(AppError::poisoned());
  if (st.database_checking) return fail(no_database_error(st));
  std::unique_ptr<Db> old = std::exchange(st.db, std::move(*fresh));
  close_checked(std::move(old), st.db.get());
  return {};
}
}  // namespace

Status open_database(AppState& st, const std::optional<std::string>& password) {
  if (st.database_checking) return fail(no_database_error(st));
  return swap_in(st, password ? open_encrypted_database(st.db_path, *password) : open_plain_database(st.db_path));
}

Status open_encrypted(AppState& st, const std::string& password) {
  if (st.database_checking) return fail(no_database_error(st));
  return swap_in(st, open_encrypted_database(st.db_path, password));
}

Status open_encrypted_deferring_check(AppState& st, const std::string& password,
                                      std::function<void(AppState&)> then) {
  if (st.database_checking) return fail(no_database_error(st));
  if (!st.check_in_background) {
    if (auto r = open_encrypted(st, password); !r) return r;
    then(st);
    return {};
  }
  auto conn = keyed_connection(st.db_path, password);
  if (!conn) return fail(conn.error());
  auto opening = open_deferring_check(std::move(*conn), path_text(st.db_path));
  if (!opening) return fail(opening.error());
  if (auto* ready = std::get_if<std::unique_ptr<Db>>(&*opening)) {
    if (auto r = swap_in(st, std::move(*ready)); !r) return r;
    then(st);
    return {};
  }
  {
    SlotWriter lock(st);
    if (st.db_poisoned) return fail(AppError::poisoned());
    if (st.database_checking) return fail(no_database_error(st));
    close_checked(std::move(st.db));
  }
  stop_database_check(st);  // a check that ended earlier leaves its thread to join
  auto& pending = std::get<PendingCheck>(*opening);
  pending.then = std::move(then);
  start_database_check(st, std::move(pending));
  return {};
}

Status close_database(AppState& st) {
  stop_database_check(st);
  SlotWriter lock(st);
  if (st.db_poisoned) return fail(AppError::poisoned());
  close_checked(std::move(st.db));
  return {};
}

Result<std::unique_ptr<Db>> take_database(AppState& st) {
  SlotWriter lock(st);
  if (st.db_poisoned) return fail(AppError::poisoned());
  if (st.database_checking) return fail(no_database_error(st));
  return std::move(st.db);
}

Status put_back_database(AppState& st, std::unique_ptr<Db> db) {
  SlotWriter lock(st);
  if (st.db_poisoned) return fail(AppError::poisoned());
  if (st.db) {
    close_checked(std::move(db), st.db.get());
    return {};
  }
  st.db = std::move(db);
  return {};
}

void close_taken_database(std::unique_ptr<Db> db) { close_checked(std::move(db)); }

}  // namespace qm
