// The one state object shared by every command: where the data lives, what start-up has to
// report, and the slot holding the open database behind its reader-writer lock.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>

#include "base/error.h"
#include "storage/sqlite.h"

namespace qm {

// What a carry-over of a former installation did (keys as on the wire).
struct MigrationReport {
  std::string from, to, backup_path, backup_sha256, sha256;
  uint64_t bytes = 0;
  std::string legacy_renamed_to;
};

struct StartupNotice {
  // Checking: the damage check of the file runs (after an end that was not clean); the notice
  // goes, or becomes OpenFailed, once it has answered.
  enum class Kind { Migrated, MigrationFailed, OpenFailed, Checking };
  Kind kind = Kind::OpenFailed;
  MigrationReport report;     // Migrated
  std::string legacy_path;    // MigrationFailed
  std::string path;           // OpenFailed, Checking
  std::string error;          // MigrationFailed, OpenFailed: an error string
};
nlohmann::ordered_json to_json(const MigrationReport& r);
nlohmann::ordered_json to_json(const std::optional<StartupNotice>& n);

// Lossy conversion of a path to UTF-8 text (invalid sequences become U+FFFD).
std::string path_text(const std::filesystem::path& p);

// Whether something exists at `p` (links followed) and its metadata can be read: false when
// the path is missing, a dangling link, or cannot be examined.
bool path_exists(const std::filesystem::path& p);

// One open database: its path as text (":memory:" for the fallback) and the one connection.
struct Db {
  std::string path;
  std::mutex mutex;
  std::atomic<bool> poisoned{false};
  sql::Connection conn;
  // The organization's time zone (none: no organization, or none set), read when the file is
  // opened and kept by the organization's writes, under the connection mutex.
  std::optional<std::string> time_zone;
};

// Holds the connection mutex; an exception escaping while it is held poisons the mutex.
class ConnectionGuard {
 public:
  ConnectionGuard(Db& db, std::unique_lock<std::mutex> lock)
      : db_(&db), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}
  ConnectionGuard(ConnectionGuard&& o) noexcept = default;
  ~ConnectionGuard() {
    if (db_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) db_->poisoned = true;
  }
  sqlite3* get() const { return db_->conn.get(); }
  Db& db() const { return *db_; }

 private:
  Db* db_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

Result<ConnectionGuard> lock_connection(Db& db);

// The damage check of the start's opening while it runs on a thread of its own (app/opening.h).
struct DatabaseCheck {
  std::mutex mutex;
  std::condition_variable finished;
  bool running = false;         // guarded by `mutex`
  bool stop = false;            // guarded by `mutex`: the program ends, the outcome is not wanted
  sqlite3* conn = nullptr;      // guarded by `mutex`: the connection under check, to interrupt it
  std::thread thread;
};

// What today's date needs, kept beside the slot so that asking it never waits for the database:
// whether a database is in the slot, and its organization's time zone.
struct BookClock {
  bool open = false;
  std::optional<std::string> time_zone;
};

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  // Stops a damage check still running (interrupted; nothing was written) and waits for its thread.
  ~AppState();

  std::filesystem::path data_dir;
  std::filesystem::path db_path;
  // Written under the write lock of `db_lock` once the state is shared (the end of a check).
  std::optional<StartupNotice> startup_notice;

  std::shared_mutex db_lock;
  std::atomic<bool> db_poisoned{false};
  std::unique_ptr<Db> db;  // empty: no database open (encrypted and locked, closed, or being checked)
  // True while the start's damage check runs: the slot is empty and every command that needs the
  // database answers "DATABASE_CHECKING". Set and cleared under the write lock of `db_lock`.
  std::atomic<bool> database_checking{false};
  // Whether a file that needs its damage check is checked on a thread of its own while the window
  // shows (the programs), rather than before the opening answers (the tests): at the start, and
  // at an unlock.
  bool check_in_background = false;

  // A copy of what the slot holds for today's date (`BookClock`), written by `SlotWriter` and by
  // `note_time_zone`; `clock_mutex` is held only to copy it, never while waiting for anything.
  std::mutex clock_mutex;
  BookClock clock;

  std::mutex update_lock;
  std::atomic<bool> update_poisoned{false};
  std::optional<nlohmann::json> pending_update;

  DatabaseCheck check;
};

// Changes of the slot: holds its write lock, and when released leaves the clock matching what
// the slot then holds. Every write of `db` once the state is shared goes through one.
class SlotWriter {
 public:
  explicit SlotWriter(AppState& st) : st_(st), lock_(st.db_lock) {}
  ~SlotWriter();
  SlotWriter(const SlotWriter&) = delete;
  SlotWriter& operator=(const SlotWriter&) = delete;

 private:
  AppState& st_;
  std::unique_lock<std::shared_mutex> lock_;
};

// What today's date needs, read without the slot's lock.
BookClock book_clock(AppState& st);
// The organization of the database in the slot now has the time zone `zone`; called inside
// `with_db` (the read lock and the connection mutex held).
void note_time_zone(AppState& st, std::optional<std::string> zone);

// The start-up notice as on the wire, read under the read lock (a check may be ending).
nlohmann::ordered_json startup_notice_json(AppState& st);
// The refusal of a command that needs the database while none is in the slot: "DATABASE_CHECKING"
// while the start's check runs, else "LOCKED".
AppError no_database_error(const AppState& st);

std::unique_ptr<AppState> new_app_state(std::filesystem::path data_dir, std::filesystem::path db_path,
                                        std::optional<StartupNotice> notice, std::unique_ptr<Db> db);

// Read access to the slot: holds the read lock; `db` may be null (no database open).
class DbReadGuard {
 public:
  DbReadGuard(AppState& st, std::shared_lock<std::shared_mutex> lock)
      : st_(&st), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}
  DbReadGuard(DbReadGuard&&) noexcept = default;
  ~DbReadGuard() {
    if (st_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) st_->db_poisoned = true;
  }
  Db* db() const { return st_->db.get(); }

 private:
  AppState* st_;
  std::shared_lock<std::shared_mutex> lock_;
  int exceptions_;
};
Result<DbReadGuard> read_db(AppState& st);

// The access rule of every command that uses the database: read lock ("INTERNAL:lock" when
// poisoned), "LOCKED" when no database is open ("DATABASE_CHECKING" while the start's damage
// check runs), then the connection mutex for the whole work.
template <class F>
auto with_db(AppState& st, F&& work) -> decltype(work(std::declval<sqlite3*>())) {
  auto slot = read_db(st);
  if (!slot) return fail(slot.error());
  if (!slot->db()) return fail(no_database_error(st));
  auto conn = lock_connection(*slot->db());
  if (!conn) return fail(conn.error());
  return work(conn->get());
}

}  // namespace qm
