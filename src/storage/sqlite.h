// A small RAII layer over the sqlite3 API: connections, prepared statements bound by index,
// and transactions that roll back unless committed. Every value reaches SQL as a parameter.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.h"

namespace qm::sql {

AppError error_of(sqlite3* db, int rc);
// Runs one or more statements without parameters on a handle it does not own.
Status exec(sqlite3* db, std::string_view sql);

// Engine open flags: read-write, create, URI file names, no per-connection mutex (0x8046).
inline constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(Connection&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Opens `path` with the engine flags given (kOpenFlags by default).
  static Result<Connection> open(const std::string& path, int flags = kOpenFlags);

  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }
  // Runs one or more statements without parameters.
  Status exec(std::string_view sql) const;
  int64_t changes() const { return sqlite3_changes64(db_); }
  void close();

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& o) noexcept
      : db_(o.db_), stmt_(std::exchange(o.stmt_, nullptr)), bind_rc_(o.bind_rc_) {}
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  static Result<Statement> prepare(sqlite3* db, std::string_view sql);

  // Binding is by 1-based index; a failed bind is reported by the next step().
  Statement& bind(int i, std::nullptr_t);
  Statement& bind(int i, int64_t v);
  Statement& bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
  Statement& bind(int i, bool v) { return bind(i, static_cast<int64_t>(v ? 1 : 0)); }
  Statement& bind(int i, double v);
  Statement& bind(int i, std::string_view v);
  Statement& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Statement& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Statement& bind_blob(int i, const void* data, size_t size);
  template <class T>
  Statement& bind(int i, const std::optional<T>& v) {
    return v ? bind(i, *v) : bind(i, nullptr);
  }

  // true: a row is available; false: done.
  Result<bool> step();
  // Steps until done, discarding rows.
  Status run();
  // Steps until done, calling `row(statement)` for each row; a `row` that answers a Status
  // stops at its first failure.
  template <class F>
  Status each_row(F&& row) {
    for (;;) {
      auto more = step();
      if (!more) return fail(more.error());
      if (!*more) return {};
      if constexpr (std::is_same_v<std::invoke_result_t<F&, const Statement&>, Status>) {
        if (auto s = row(static_cast<const Statement&>(*this)); !s) return s;
      } else {
        row(static_cast<const Statement&>(*this));
      }
    }
  }
  void reset();

  bool is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  int64_t int64(int col) const { return sqlite3_column_int64(stmt_, col); }
  double real(int col) const { return sqlite3_column_double(stmt_, col); }
  std::string text(int col) const;
  std::optional<std::string> opt_text(int col) const;
  std::optional<int64_t> opt_int64(int col) const;
  std::optional<double> opt_real(int col) const;
  std::string blob(int col) const;
  int column_count() const { return sqlite3_column_count(stmt_); }
  // The position of the result column `name`, or -1 when the statement has none of that name.
  int column_index(std::string_view name) const;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  int bind_rc_ = SQLITE_OK;
  void note(int rc) {
    if (rc != SQLITE_OK && bind_rc_ == SQLITE_OK) bind_rc_ = rc;
  }
};

// BEGIN (IMMEDIATE by default) … COMMIT; the destructor rolls back unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(sqlite3* db, bool immediate = true);
  Transaction(Transaction&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();
  Status commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// Runs `work` (answering a Result) inside one transaction, committed only when it succeeded.
template <class F>
auto in_transaction(sqlite3* db, F&& work) -> decltype(work()) {
  auto tx = Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto out = work();
  if (!out) return out;
  if (auto r = tx->commit(); !r) return fail(r.error());
  return out;
}

// Convenience: the single integer of the first row of `sql` (none when there is no row or NULL).
Result<std::optional<int64_t>> query_int(sqlite3* db, std::string_view sql);

// The size in bytes of the pages of the attached database `schema` ("main", or an attached name).
Result<int64_t> database_bytes(sqlite3* db, std::string_view schema = "main");

}  // namespace qm::sql
