#include "owners/mandates.h"

#include "storage/sqlite.h"

namespace qm {

Result<std::optional<Mandate>> find_mandate(sqlite3* db, std::string_view id) {
  auto st = sql::Statement::prepare(
      db,
      "SELECT id, owner_id, reference, signed_on, starts_on, ends_on, fee_basis_points, fee_base, "
      "reporting_frequency, notes, created_at, updated_at FROM management_mandates WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, id);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<Mandate>{};
  Mandate m;
  m.id = st->text(0);
  m.owner_id = st->text(1);
  m.reference = st->opt_text(2);
  m.signed_on = st->opt_text(3);
  m.starts_on = st->text(4);
  m.ends_on = st->opt_text(5);
  m.fee_basis_points = st->int64(6);
  m.fee_base = st->text(7);
  m.reporting_frequency = st->text(8);
  m.notes = st->opt_text(9);
  m.created_at = st->text(10);
  m.updated_at = st->text(11);
  return std::optional<Mandate>(std::move(m));
}

Result<Mandate> get_mandate(sqlite3* db, std::string_view id) {
  auto m = find_mandate(db, id);
  if (!m) return fail(m.error());
  if (!*m) return fail(AppError::sqlite("Query returned no rows", SQLITE_DONE));
  return std::move(**m);
}

}  // namespace qm
