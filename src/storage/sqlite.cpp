#include "storage/sqlite.h"

namespace qm::sql {

AppError error_of(sqlite3* db, int rc) {
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int code = db ? sqlite3_extended_errcode(db) : rc;
  if (msg.empty() || msg == "not an error") msg = sqlite3_errstr(rc);
  return AppError::sqlite(std::move(msg), code);
}

Status exec(sqlite3* db, std::string_view sql) {
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    return fail(AppError::sqlite(std::move(msg), sqlite3_extended_errcode(db)));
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
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Result<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    AppError e = error_of(db, rc);
    if (db) sqlite3_close_v2(db);
    return fail(std::move(e));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Status Connection::exec(std::string_view sql) const { return sql::exec(db_, sql); }

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = o.db_;
    stmt_ = std::exchange(o.stmt_, nullptr);
    bind_rc_ = o.bind_rc_;
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  Statement s;
  s.db_ = db;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s.stmt_, nullptr);
  if (rc != SQLITE_OK) return fail(error_of(db, rc));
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
  if (auto r = exec(db, immediate ? "BEGIN IMMEDIATE" : "BEGIN"); !r) return fail(r.error());
  return Transaction(db);
}

Transaction::~Transaction() {
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Status Transaction::commit() {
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

}  // namespace qm::sql
