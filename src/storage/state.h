// The one state object shared by every command: where the data lives, what start-up has to
// report, and the slot holding the open database behind its reader-writer lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>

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
  enum class Kind { Migrated, MigrationFailed, OpenFailed };
  Kind kind = Kind::OpenFailed;
  MigrationReport report;     // Migrated
  std::string legacy_path;    // MigrationFailed
  std::string path;           // OpenFailed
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

struct AppState {
  std::filesystem::path data_dir;
  std::filesystem::path db_path;
  std::optional<StartupNotice> startup_notice;

  std::shared_mutex db_lock;
  std::atomic<bool> db_poisoned{false};
  std::unique_ptr<Db> db;  // empty: no database open (encrypted and locked, or closed)

  std::mutex update_lock;
  std::atomic<bool> update_poisoned{false};
  std::optional<nlohmann::json> pending_update;
};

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
// poisoned), "LOCKED" when no database is open, then the connection mutex for the whole work.
template <class F>
auto with_db(AppState& st, F&& work) -> decltype(work(std::declval<sqlite3*>())) {
  auto slot = read_db(st);
  if (!slot) return fail(slot.error());
  if (!slot->db()) return fail(AppError::code("LOCKED"));
  auto conn = lock_connection(*slot->db());
  if (!conn) return fail(conn.error());
  return work(conn->get());
}

}  // namespace qm
