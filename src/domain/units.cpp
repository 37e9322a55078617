#include "domain/units.h"

#include "storage/sqlite.h"

namespace qm {

namespace {

// The integer of the first row of `sql` with one text parameter (0 without a row).
Result<int64_t> count_with(sqlite3* db, std::string_view sql, std::string_view param) {
  auto st = sql::Statement::prepare(db, sql);
  if (!st) return fail(st.error());
  st->bind(1, param);
  auto row = st->step();
  if (!row) return fail(row.error());
  return *row ? st->int64(0) : 0;
}

}  // namespace

Status check_unit_removal(sqlite3* db, std::string_view property_id) {
  auto st = sql::Statement::prepare(
      db,
      "SELECT p.category, (SELECT count(*) FROM property_units u WHERE u.property_id = p.id AND u.archived_at IS NULL) "
      "FROM properties p WHERE p.id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, property_id);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("property"));
  std::string category = st->text(0);
  int64_t active = st->int64(1);
  if (category == "single" || active < 2) return fail(invariant("LAST_UNIT"));
  if (active == 2) return fail(invariant("UNIT_REMOVAL_BREAKS_MULTI"));
  return {};
}

Result<int64_t> count_active_leases_on_unit(sqlite3* db, std::string_view unit_id) {
  return count_with(db, "SELECT count(*) FROM leases WHERE unit_id = ?1 AND status = 'active'", unit_id);
}

Result<bool> unit_has_active_lease(sqlite3* db, std::string_view unit_id) {
  auto n = count_active_leases_on_unit(db, unit_id);
  if (!n) return fail(n.error());
  return *n > 0;
}

Result<int64_t> unit_history_count(sqlite3* db, std::string_view unit_id) {
  return count_with(db,
                    "SELECT (SELECT count(*) FROM leases WHERE unit_id = ?1) "
                    "+ (SELECT count(*) FROM charges WHERE unit_id = ?1) "
                    "+ (SELECT count(*) FROM payments WHERE unit_id = ?1) "
                    "+ (SELECT count(*) FROM expenses WHERE unit_id = ?1) "
                    "+ (SELECT count(*) FROM journal_lines WHERE unit_id = ?1)",
                    unit_id);
}

Result<int64_t> active_lease_count(sqlite3* db, std::string_view property_id) {
  return count_with(db,
                    "SELECT count(*) FROM leases l JOIN property_units u ON u.id = l.unit_id "
                    "WHERE u.property_id = ?1 AND u.archived_at IS NULL AND l.status = 'active'",
                    property_id);
}

Result<std::string> unit_property_id(sqlite3* db, std::string_view unit_id) {
  auto st = sql::Statement::prepare(db, "SELECT property_id FROM property_units WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, unit_id);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("unit"));
  return st->text(0);
}

}  // namespace qm
