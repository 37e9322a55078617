/*
 * Answers who held a property and when, from rows whose missing start means "from the origin" and
 * whose missing end means "still held". Dates are compared as text, which works because year,
 * month and day come in that order with fixed widths. Nothing here writes: callers use
 * `current_ownership` and `day_before` to find the open period and work out an end date, and the
 * other functions to list periods or place an owner at a date.
 */
#include "domain/ownership.h"

#include "domain/common.h"
#include "domain/owners.h"
#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

Result<std::vector<PropertyOwnership>> list_property_ownerships(sqlite3* db, std::string_view property_id) {
  std::vector<PropertyOwnership> out;
  // A missing start sorts as an empty text, ahead of any real date, which puts the period from the
  // origin first.
  auto read = sql::each(
      db,
      "SELECT po.id AS id, po.property_id AS property_id, po.owner_id AS owner_id, po.starts_on AS starts_on, "
      "po.ends_on AS ends_on, o.kind AS kind, o.name AS name, o.first_name AS first_name, o.legal_form AS legal_form FROM property_ownerships po JOIN owners o ON o.id = po.owner_id "
      "WHERE po.property_id = ?1 ORDER BY coalesce(po.starts_on, '')",
      property_id, [&](const sql::Statement& row) { out.push_back(read_ownership_row(row)); });
  if (!read) return fail(read.error());
  return out;
}

// The owner's name is composed on reading, so a renamed owner appears under the new name in past
// periods as well.
PropertyOwnership read_ownership_row(const sql::Statement& row) {
  auto col = [&](std::string_view name) { return row.column_index(name); };
  PropertyOwnership p;
  p.id = row.text(col("id"));
  p.property_id = row.text(col("property_id"));
  p.owner_id = row.text(col("owner_id"));
  p.starts_on = row.opt_text(col("starts_on"));
  p.ends_on = row.opt_text(col("ends_on"));
  p.owner_name = owner_display_name(row.text(col("kind")), row.text(col("name")), row.opt_text(col("first_name")),
                                    row.opt_text(col("legal_form")));
  return p;
}

// The open period is the one without an end date. Columns are read by position here, so the select
// and the three reads must keep the same order.
Result<CurrentOwnership> current_ownership(sqlite3* db, std::string_view property_id) {
  auto row = sql::first(
      db, "SELECT id, owner_id, starts_on FROM property_ownerships WHERE property_id = ?1 AND ends_on IS NULL",
      property_id, [](const sql::Statement& st) {
        return CurrentOwnership{st.text(0), st.text(1), st.opt_text(2)};
      });
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("ownership"));
  return std::move(**row);
}

Result<std::string> day_before(std::string_view date) {
  auto d = parse_date_field(date, "startsOn");
  if (!d) return fail(d.error());
  // Going through a day count lets the calendar handle month and year ends: "2024-03-01" gives
  // "2024-02-29" and "2024-01-01" gives "2023-12-31".
  return date_text(CivilDate(date::sys_days(*d) - date::days(1)));
}

Result<std::optional<std::string>> closed_until(sqlite3* db, std::string_view owner_id) {
  auto row = sql::one<std::optional<std::string>>(
      db, "SELECT max(period_end) FROM owner_closings WHERE owner_id = ?1 AND cancelled_at IS NULL", owner_id);
  if (!row) return fail(row.error());
  // An aggregate without GROUP BY yields a row even when no closing matches, and its value is then
  // NULL. Both layers of the optional end up as an empty answer, meaning nothing is closed.
  if (!*row) return std::optional<std::string>{};
  return std::move(**row);
}

Result<std::vector<std::pair<std::string, std::string>>> properties_held_until(sqlite3* db, std::string_view owner_id,
                                                                               std::string_view start,
                                                                               std::string_view end) {
  std::vector<std::pair<std::string, std::string>> out;
  // The inner two-argument `min` caps each period at the span's end; the outer `max` picks the
  // latest per property. For a span from 2024-01-01 to 2024-03-31, a period ending 2024-02-15
  // gives that day, and an open one gives 2024-03-31.
  if (auto r = sql::each(db,
                         "SELECT property_id, max(min(coalesce(ends_on, ?3), ?3)) FROM property_ownerships "
                         "WHERE owner_id = ?1 AND (starts_on IS NULL OR starts_on <= ?3) "
                         "AND (ends_on IS NULL OR ends_on >= ?2) GROUP BY property_id ORDER BY property_id",
                         owner_id, start, end,
                         [&](const sql::Statement& row) { out.emplace_back(row.text(0), row.text(1)); });
      !r)
    return fail(r.error());
  return out;
}

// Both arguments are pasted in as SQL, so pass column names or placeholders, never user text. The
// alias `po` is taken inside the subquery, so an argument that refers to an outer `po` would bind
// to the wrong table.
std::string owner_at_date_sql(std::string_view property, std::string_view date) {
  std::string s = "(SELECT po.owner_id FROM property_ownerships po WHERE po.property_id = ";
  s += property;
  s += " AND (po.starts_on IS NULL OR po.starts_on <= ";
  s += date;
  s += ") AND (po.ends_on IS NULL OR po.ends_on >= ";
  s += date;
  // SQLite treats NULL as the smallest value, so in descending order a period from the origin
  // comes after one with a real start date.
  s += ") ORDER BY po.starts_on DESC LIMIT 1)";
  return s;
}

}  // namespace qm
