/*
 * Reads the ownership periods of a property and the last day through which an owner's books are
 * closed, and builds the SQL that finds the owner on a given date. Period bounds are inclusive,
 * and a missing bound leaves that side open.
 */
#include "owners/ownership.h"

#include "owners/owners.h"
#include "storage/sqlite.h"

namespace qm {

// A period without a start sorts as empty text, ahead of every dated one.
Result<std::vector<PropertyOwnership>> list_property_ownerships(sqlite3* db, std::string_view property_id) {
  auto st = sql::Statement::prepare(
      db,
      "SELECT po.id, po.property_id, po.owner_id, po.starts_on, po.ends_on, o.kind, o.name, o.first_name, "
      "o.legal_form FROM property_ownerships po JOIN owners o ON o.id = po.owner_id "
      "WHERE po.property_id = ?1 ORDER BY coalesce(po.starts_on, '')");
  if (!st) return fail(st.error());
  st->bind(1, property_id);
  std::vector<PropertyOwnership> out;
  auto read = st->each_row([&](const sql::Statement& row) {
    PropertyOwnership p;
    p.id = row.text(0);
    p.property_id = row.text(1);
    p.owner_id = row.text(2);
    p.starts_on = row.opt_text(3);
    p.ends_on = row.opt_text(4);
    p.owner_name = owner_display_name(row.text(5), row.text(6), row.opt_text(7), row.opt_text(8));
    out.push_back(std::move(p));
  });
  if (!read) return fail(read.error());
  return out;
}

// `max` yields one row even when no closing matches; its NULL then becomes none. Cancelled
// closings do not count.
Result<std::optional<std::string>> closed_until(sqlite3* db, std::string_view owner_id) {
  auto st = sql::Statement::prepare(
      db, "SELECT max(period_end) FROM owner_closings WHERE owner_id = ?1 AND cancelled_at IS NULL");
  if (!st) return fail(st.error());
  st->bind(1, owner_id);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>{};
  return st->opt_text(0);
}

// Both arguments are spliced in as SQL expressions, such as a column or placeholder, never as
// plain values. Descending order puts a NULL start last, so a dated period wins.
std::string owner_at_date_sql(std::string_view property, std::string_view date) {
  std::string s = "(SELECT po.owner_id FROM property_ownerships po WHERE po.property_id = ";
  s += property;
  s += " AND (po.starts_on IS NULL OR po.starts_on <= ";
  s += date;
  s += ") AND (po.ends_on IS NULL OR po.ends_on >= ";
  s += date;
  s += ") ORDER BY po.starts_on DESC LIMIT 1)";
  return s;
}

}  // namespace qm
