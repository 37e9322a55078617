#include "storage/sqlite.h"

#include "storage/connection_guards.h"

#include <atomic>
#include <cctype>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qm::sql {

namespace {
// The connections marked damaged, with the engine's first words about it. The count spares every
// statement the lock while no connection is marked. The connections watched for damage: those of
// the book's own file, the only ones whose damage means the book is damaged.
std::mutex damaged_mutex;
std::unordered_map<sqlite3*, std::string> damaged_connections;
std::unordered_set<sqlite3*> watched_connections;
std::atomic<size_t> damaged_count{0};

bool is_damage(int code) {
  code &= 0xFF;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

bool is_watched(sqlite3* db) {
  std::lock_guard lock(damaged_mutex);
  return watched_connections.contains(db);
}

void forget_damage(sqlite3* db) {
  std::lock_guard lock(damaged_mutex);
  watched_connections.erase(db);
  if (damaged_connections.erase(db)) damaged_count.fetch_sub(1);
}

AppError damaged_refusal(sqlite3* db, int code = 0) {
  std::string detail;
  {
    std::lock_guard lock(damaged_mutex);
    if (auto it = damaged_connections.find(db); it != damaged_connections.end()) detail = it->second;
  }
  AppError e = AppError::code("DATABASE_DAMAGED|the database file is damaged (" + detail +
                              "); nothing more is written to it: replace it with your most recent backup, keeping "
                              "a copy of this file");
  e.sqlite_code = code;
  return e;
}

// The error of a failed call: on a watched connection, damage met by the engine marks it and is
// answered as the refusal of a damaged file from the first time on; elsewhere the engine's words.
AppError failure(sqlite3* db, int code, std::string message) {
  if (db && is_damage(code) && is_watched(db)) {
    mark_damaged(db, message);
    return damaged_refusal(db, code);
  }
  return AppError::sqlite(std::move(message), code);
}

// The statement's first word, upper-cased.
std::string first_word(const char* sql) {
  std::string w;
  while (sql && *sql && std::isspace(static_cast<unsigned char>(*sql))) ++sql;
  while (sql && *sql && std::isalpha(static_cast<unsigned char>(*sql)))
    w += static_cast<char>(std::toupper(static_cast<unsigned char>(*sql++)));
  return w;
}

// Whether a prepared statement may still run on a damaged connection: one that reads only, and
// does not end a transaction by keeping its writes.
bool allowed_when_damaged(sqlite3_stmt* stmt) {
  if (!sqlite3_stmt_readonly(stmt)) return false;
  const std::string w = first_word(sqlite3_sql(stmt));
  if (w == "COMMIT" || w == "END" || w == "RELEASE") return false;
  std::string text = sqlite3_sql(stmt);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (w == "BEGIN") return text.find("immediate") == std::string::npos && text.find("exclusive") == std::string::npos;
  if (w == "PRAGMA") {
    // A pragma that sets a value, or one of those that write pages, is refused; one that takes
    // an argument only to read (a table's columns, a check) runs.
    if (text.find('=') != std::string::npos) return false;
    for (const char* writes : {"checkpoint", "vacuum", "optimize", "rekey"})
      if (text.find(writes) != std::string::npos) return false;
    if (text.find('(') == std::string::npos) return true;
    for (const char* reads : {"table_info", "table_xinfo", "index_list", "index_info", "index_xinfo",
                              "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check"})
      if (text.find(reads) != std::string::npos) return true;
    return false;
  }
  return true;
}

// Statement by statement, refusing the first one a damaged connection may not run.
Status exec_when_damaged(sqlite3* db, std::string_view sql) {
  const char* tail = sql.data();
  const char* end = sql.data() + sql.size();
  while (tail < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &stmt, &next);
    if (rc != SQLITE_OK) return fail(error_of(db, rc));
    tail = next;
    if (!stmt) continue;  // white space or a comment
    if (!allowed_when_damaged(stmt) && first_word(sqlite3_sql(stmt)) != "ROLLBACK") {
      sqlite3_finalize(stmt);
      return fail(damaged_refusal(db));
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return fail(error_of(db, rc));
  }
  return {};
}
}  // namespace

void watch_for_damage(sqlite3* db) {
  if (!db) return;
  std::lock_guard lock(damaged_mutex);
  watched_connections.insert(db);
}

bool is_damaged(sqlite3* db) {
  if (damaged_count.load() == 0 || !db) return false;
  std::lock_guard lock(damaged_mutex);
  return damaged_connections.contains(db);
}

void mark_damaged(sqlite3* db, std::string_view detail) {
  {
    std::lock_guard lock(damaged_mutex);
    if (!damaged_connections.emplace(db, std::string(detail)).second) return;
    damaged_count.fetch_add(1);
  }
  // The write-ahead log is never folded into the file again: not by the automatic checkpoint,
  // not at the close.
  sqlite3_wal_autocheckpoint(db, 0);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

AppError error_of(sqlite3* db, int rc) {
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int code = db ? sqlite3_extended_errcode(db) : rc;
  if (msg.empty() || msg == "not an error") msg = sqlite3_errstr(rc);
  return failure(db, code, std::move(msg));
}

Status exec(sqlite3* db, std::string_view sql) {
  if (is_damaged(db)) return exec_when_damaged(db, sql);
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    return fail(failure(db, sqlite3_extended_errcode(db), std::move(msg)));
  }
  return {};
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = std::exchange(o.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  if (db_) {
    forget_damage(db_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Result<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    AppError e = error_of(db, rc);
    forget_damage(db);
    if (db) sqlite3_close_v2(db);
    return fail(std::move(e));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Status Connection::exec(std::string_view sql) const { return sql::exec(db_, sql); }

// The statements of one cache: those free, by the text they were asked for, and those lent out,
// with that text. A statement lent out comes back when its Statement lets it go.
struct StatementPool {
  sqlite3* db = nullptr;
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>> free;
  std::unordered_map<sqlite3_stmt*, std::string> lent;
};

namespace {
thread_local StatementCache* current_cache = nullptr;

// The pool of the innermost cache of this thread, when it serves `db`.
StatementPool* pool_for(sqlite3* db);

// Lets `stmt` go: back to the free statements of the cache that lent it, else finalized.
void let_go(sqlite3_stmt* stmt) {
  if (!stmt) return;
  for (StatementCache* c = current_cache; c; c = c->outer()) {
    StatementPool& pool = c->pool();
    auto it = pool.lent.find(stmt);
    if (it == pool.lent.end()) continue;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    pool.free[std::move(it->second)].push_back(stmt);
    pool.lent.erase(it);
    return;
  }
  sqlite3_finalize(stmt);
}
}  // namespace

StatementCache::StatementCache(sqlite3* db) : pool_(std::make_unique<StatementPool>()), outer_(current_cache) {
  pool_->db = db;
  if (current_cache && current_cache->pool().db == db) return;
  serving_ = true;
  current_cache = this;
}

StatementCache::~StatementCache() {
  if (!serving_) return;
  current_cache = outer_;
  for (auto& [text, list] : pool_->free)
    for (sqlite3_stmt* stmt : list) sqlite3_finalize(stmt);
  // A statement still lent out (kept past the cache) is finalized by its Statement.
}

namespace {
StatementPool* pool_for(sqlite3* db) {
  if (!current_cache || current_cache->pool().db != db) return nullptr;
  return &current_cache->pool();
}
}  // namespace

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    let_go(stmt_);
    db_ = o.db_;
    stmt_ = std::exchange(o.stmt_, nullptr);
    bind_rc_ = o.bind_rc_;
  }
  return *this;
}

Statement::~Statement() { let_go(stmt_); }

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  Statement s;
  s.db_ = db;
  StatementPool* pool = pool_for(db);
  if (pool) {
    if (auto it = pool->free.find(std::string(sql)); it != pool->free.end() && !it->second.empty()) {
      s.stmt_ = it->second.back();
      it->second.pop_back();
    }
  }
  int rc = s.stmt_ ? SQLITE_OK : sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s.stmt_, nullptr);
  if (rc != SQLITE_OK) return fail(error_of(db, rc));
  if (pool && s.stmt_) pool->lent.emplace(s.stmt_, std::string(sql));
  if (s.stmt_ && is_damaged(db) && !allowed_when_damaged(s.stmt_)) return fail(damaged_refusal(db));
  return s;
}

Statement& Statement::bind(int i, std::nullptr_t) {
  note(sqlite3_bind_null(stmt_, i));
  return *this;
}
Statement& Statement::bind(int i, int64_t v) {
  note(sqlite3_bind_int64(stmt_, i, v));
  return *this;
}
Statement& Statement::bind(int i, double v) {
  note(sqlite3_bind_double(stmt_, i, v));
  return *this;
}
Statement& Statement::bind(int i, std::string_view v) {
  note(sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Statement& Statement::bind_blob(int i, const void* data, size_t size) {
  note(sqlite3_bind_blob64(stmt_, i, data, size, SQLITE_TRANSIENT));
  return *this;
}

Result<bool> Statement::step() {
  if (bind_rc_ != SQLITE_OK) return fail(error_of(db_, bind_rc_));
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(error_of(db_, rc));
}

Status Statement::run() {
  return each_row([](const Statement&) {});
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_rc_ = SQLITE_OK;
}

int Statement::column_index(std::string_view name) const {
  for (int i = 0, n = sqlite3_column_count(stmt_); i < n; ++i)
    if (const char* c = sqlite3_column_name(stmt_, i); c && name == c) return i;
  return -1;
}

std::string Statement::text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}
std::optional<std::string> Statement::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}
std::optional<int64_t> Statement::opt_int64(int col) const {
  if (is_null(col)) return std::nullopt;
  return int64(col);
}
std::optional<double> Statement::opt_real(int col) const {
  if (is_null(col)) return std::nullopt;
  return real(col);
}
std::string Statement::blob(int col) const {
  const void* p = sqlite3_column_blob(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

Result<Transaction> Transaction::begin(sqlite3* db, bool immediate) {
  if (immediate && is_damaged(db)) return fail(damaged_refusal(db));
  if (auto r = exec(db, immediate ? "BEGIN IMMEDIATE" : "BEGIN"); !r) return fail(r.error());
  return Transaction(db);
}

Transaction::~Transaction() {
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Status Transaction::commit() {
  if (is_damaged(db_)) return fail(damaged_refusal(db_));
  if (auto r = exec(db_, "COMMIT"); !r) return r;
  db_ = nullptr;
  return {};
}

Result<std::optional<int64_t>> query_int(sqlite3* db, std::string_view sql) {
  auto st = Statement::prepare(db, sql);
  if (!st) return fail(st.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<int64_t>{};
  return st->opt_int64(0);
}

Result<int64_t> database_bytes(sqlite3* db, std::string_view schema) {
  const std::string prefix = "PRAGMA " + std::string(schema) + ".";
  auto pages = query_int(db, prefix + "page_count");
  if (!pages) return fail(pages.error());
  auto page_size = query_int(db, prefix + "page_size");
  if (!page_size) return fail(page_size.error());
  return pages->value_or(0) * page_size->value_or(4096);
}

}  // namespace qm::sql
