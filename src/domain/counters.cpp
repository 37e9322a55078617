// Named counters.
#include "domain/counters.h"

#include <optional>
#include <string>

#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// Keeps two failures apart: a query that fails passes its own error on, while a query that finds
// no row becomes a Sqlite error naming the counter.
Result<int64_t> read_counter(sqlite3* db, std::string_view name) {
  auto value = sql::one<int64_t>(db, "SELECT value FROM counters WHERE name = ?1", name);
  if (!value) return fail(value.error());
  if (!*value) return fail(AppError::sqlite("no counter named " + std::string(name)));
  return **value;
}

// An UPDATE that matches no row still succeeds, so a missing counter is noticed only by the read
// that follows. The floor is bound as ?2 only when given, since the plain increment has no such
// parameter.
Result<int64_t> advance(sqlite3* db, std::string_view name, std::string_view update_sql,
                        std::optional<int64_t> floor) {
  auto r = floor ? sql::exec(db, update_sql, name, *floor) : sql::exec(db, update_sql, name);
  if (!r) return fail(r.error());
  return read_counter(db, name);
}

}  // namespace

Status ensure_counter(sqlite3* db, std::string_view name) {
  return sql::exec(db, "INSERT OR IGNORE INTO counters (name, value) VALUES (?1, 0)", name);
}

Result<int64_t> next_counter_value(sqlite3* db, std::string_view name) {
  return advance(db, name, "UPDATE counters SET value = value + 1 WHERE name = ?1", std::nullopt);
}

// With the row at 7 and highest_used 12 the result is 13; with the row at 15 it is 16.
Result<int64_t> next_counter_value_above(sqlite3* db, std::string_view name, int64_t highest_used) {
  return advance(db, name, "UPDATE counters SET value = max(value, ?2) + 1 WHERE name = ?1", highest_used);
}

Result<int64_t> peek_counter_value(sqlite3* db, std::string_view name) {
  auto v = read_counter(db, name);
  if (!v) return fail(v.error());
  return *v + 1;
}

}  // namespace qm
