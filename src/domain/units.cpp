/*
 * Edits, deletes, archives and restores single units of a property in SQLite, and answers the
 * counting questions those changes depend on. Each change opens a transaction, reads the row in
 * the archive state it requires, runs its refusals, writes, checks the property's structure
 * against the rows just written, appends an audit event and commits. The queries open no
 * transaction of their own, so a change can call them midway and they see its uncommitted writes
 * through the same connection.
 */
#include "domain/units.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "storage/query.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// The integer of the first row of `sql` with one text parameter (0 without a row).
Result<int64_t> count_with(sqlite3* db, std::string_view sql, std::string_view param) {
  auto n = sql::one<int64_t>(db, sql, param);
  if (!n) return fail(n.error());
  return n->value_or(0);
}

}  // namespace

// Works on the count from before the change, so it must run ahead of the delete or archive. With 3
// active units the property keeps 2 and passes; with 2 it would fall to 1 and is refused. Called
// after the write, the valid step from 3 to 2 would read 2 and be refused.
Status check_unit_removal(sqlite3* db, std::string_view property_id) {
  auto row = sql::one<std::string, int64_t>(
      db,
      "SELECT p.category, (SELECT count(*) FROM property_units u WHERE u.property_id = p.id AND u.archived_at IS NULL) "
      "FROM properties p WHERE p.id = ?1",
      property_id);
  // The outer result carries a database error and the inner optional a missing row; both are
  // tested before the double dereference.
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("property"));
  const auto& [category, active] = **row;
  // A single property is refused whatever its count, so the rule for exactly two units is reached
  // only by other categories. A count of 0 also ends here.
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

// Adds five separate counts, so one lease plus two charges naming the unit gives 3. The same lease
// may weigh in through its charges too, which is harmless to `delete_unit`: it only tells zero
// from more.
Result<int64_t> unit_history_count(sqlite3* db, std::string_view unit_id) {
  return count_with(db,
                    "SELECT (SELECT count(*) FROM leases WHERE unit_id = ?1) "
                    "+ (SELECT count(*) FROM charges WHERE unit_id = ?1) "
                    "+ (SELECT count(*) FROM payments WHERE unit_id = ?1) "
                    "+ (SELECT count(*) FROM expenses WHERE unit_id = ?1) "
                    "+ (SELECT count(*) FROM journal_lines WHERE unit_id = ?1)",
                    unit_id);
}

// The property is matched through the unit of the lease, which is why the join is needed.
Result<int64_t> active_lease_count(sqlite3* db, std::string_view property_id) {
  return count_with(db,
                    "SELECT count(*) FROM leases l JOIN property_units u ON u.id = l.unit_id "
                    "WHERE u.property_id = ?1 AND u.archived_at IS NULL AND l.status = 'active'",
                    property_id);
}

Result<std::string> unit_property_id(sqlite3* db, std::string_view unit_id) {
  auto row = sql::one<std::string>(db, "SELECT property_id FROM property_units WHERE id = ?1", unit_id);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("unit"));
  return std::move(**row);
}

// ---- changing units ----------------------------------------------------------------------------

namespace {

using nlohmann::json;

// What a delete or archive keeps of the unit from before its write: the property for the checks,
// and the label for the audit event, which could no longer be read once the row is deleted.
struct UnitRow {
  std::string label;
  std::string property_id;
};

// The unit with that id whose archive state is the one asked; "NOT_FOUND:unit" otherwise.
Result<UnitRow> unit_in_state(sqlite3* db, std::string_view unit_id, bool archived) {
  // The archive state is part of the WHERE clause, so a unit in the other state looks like an
  // unknown id: archiving the same unit twice gives "NOT_FOUND:unit" the second time.
  auto row = sql::one<std::string, std::string>(db,
                                                archived ? "SELECT label, property_id FROM property_units "
                                                           "WHERE id = ?1 AND archived_at IS NOT NULL"
                                                         : "SELECT label, property_id FROM property_units "
                                                           "WHERE id = ?1 AND archived_at IS NULL",
                                                unit_id);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("unit"));
  // Bound by non-const reference so that the moves below can take the strings out of the local
  // row.
  auto& [label, property_id] = **row;
  return UnitRow{std::move(label), std::move(property_id)};
}

// The unit as read back after its command.
Result<Unit> reread_unit(sqlite3* db, std::string_view unit_id) {
  auto unit = unit_by_id(db, unit_id);
  if (!unit) return fail(unit.error());
  if (!*unit) return fail(AppError::not_found("unit"));
  return std::move(**unit);
}

}  // namespace

// Absent inputs do not all act alike: a missing type or status keeps the stored value, a missing
// deposit becomes 0, and a missing rent or surface is passed on empty in place of the old figure.
Result<Unit> update_unit(sqlite3* db, const std::string& unit_id, const UnitInput& in) {
  std::string label(trim_unicode(in.label));
  if (label.empty()) return fail(invariant("REQUIRED:label"));
  if (in.monthly_rent_minor && *in.monthly_rent_minor < 0) return fail(invariant("NEGATIVE:monthlyRentMinor"));
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto cur = sql::one<std::string, std::string, std::string>(
      db,
      "SELECT p.property_type, u.unit_type, u.occupancy_status FROM property_units u "
      "JOIN properties p ON p.id = u.property_id WHERE u.id = ?1 AND u.archived_at IS NULL",
      unit_id);
  if (!cur) return fail(cur.error());
  if (!*cur) return fail(AppError::not_found("unit"));
  const auto& [property_type, current_type, current_status] = **cur;
  std::string status = current_status;
  // The stored type goes through the same check as a new one, so an edit that leaves the type out
  // can still be refused when the property's type does not admit it.
  auto type = ensure_unit_type_allowed(property_type, in.unit_type ? in.unit_type : std::optional(current_type));
  if (!type) return fail(type.error());
  auto active = count_active_leases_on_unit(db, unit_id);
  if (!active) return fail(active.error());
  // A blank status counts as not given, which leaves `status` at the stored value.
  if (in.occupancy_status && !trim_unicode(*in.occupancy_status).empty()) {
    // The lease count decides which statuses are open. With 1 active lease " occupied " passes,
    // since it is trimmed first, and "vacant" gives "UNIT_OCCUPIED"; with 0 the text goes to
    // `validate_unit_status`.
    if (*active > 0) {
      if (trim_unicode(*in.occupancy_status) != "occupied") return fail(invariant("UNIT_OCCUPIED"));
      status = "occupied";
    } else {
      auto checked = validate_unit_status(in.occupancy_status);
      if (!checked) return fail(checked.error());
      status = std::move(*checked);
    }
  }
  if (auto r = sql::exec(db,
                         "UPDATE property_units SET label = ?2, unit_type = ?3, occupancy_status = ?4, "
                         "monthly_rent_minor = ?5, security_deposit_minor = ?6, surface_m2 = ?7, updated_at = ?8 "
                         "WHERE id = ?1",
                         unit_id, label, *type, status, in.monthly_rent_minor, in.security_deposit_minor.value_or(0),
                         in.surface_m2, now_timestamp());
      !r)
    return fail(r.error());
  auto property_id = unit_property_id(db, unit_id);
  if (!property_id) return fail(property_id.error());
  // Reads the stored rows, so it has to follow the update to judge the new type and precede the
  // commit to be able to refuse it.
  if (auto r = check_property_structure(db, *property_id); !r) return fail(r.error());
  if (auto r = insert_audit_event(db, "unit", unit_id, "updated", json{{"label", label}}); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  // Read after the commit: an error from here reaches the caller although the edit is already
  // stored.
  return reread_unit(db, unit_id);
}

Result<DeleteOutcome> delete_unit(sqlite3* db, const std::string& unit_id) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto unit = unit_in_state(db, unit_id, false);
  if (!unit) return fail(unit.error());
  auto history = unit_history_count(db, unit_id);
  if (!history) return fail(history.error());
  if (*history > 0) return fail(invariant("UNIT_HAS_HISTORY"));
  // Must come before the DELETE, because the count it takes includes this unit.
  if (auto r = check_unit_removal(db, unit->property_id); !r) return fail(r.error());
  // Documents go first, while the unit they name still exists, so none is left pointing at a
  // deleted unit.
  if (auto r = sql::exec(db, "DELETE FROM documents WHERE unit_id = ?1", unit_id); !r) return fail(r.error());
  if (auto r = sql::exec(db, "DELETE FROM property_units WHERE id = ?1", unit_id); !r) return fail(r.error());
  if (auto r = check_property_structure(db, unit->property_id); !r) return fail(r.error());
  if (auto r = insert_audit_event(db, "unit", unit_id, "deleted",
                                  json{{"label", unit->label}, {"propertyId", unit->property_id}});
      !r)
    return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return DeleteOutcome{true, false};
}

Result<Unit> set_unit_archived(sqlite3* db, const std::string& unit_id, bool archive) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  // The flag is negated because each direction starts from the opposite state: an archive needs an
  // active unit, a restore an archived one.
  auto unit = unit_in_state(db, unit_id, !archive);
  if (!unit) return fail(unit.error());
  if (archive) {
    auto leased = unit_has_active_lease(db, unit_id);
    if (!leased) return fail(leased.error());
    if (*leased) return fail(invariant("UNIT_HAS_ACTIVE_LEASE"));
    if (auto r = check_unit_removal(db, unit->property_id); !r) return fail(r.error());
  } else {
    // Only the presence of a currency matters here: none means that the property is not active,
    // and the value itself is not used.
    auto open = active_property_currency(db, unit->property_id);
    if (!open) return fail(open.error());
    if (!*open) return fail(AppError::not_found("property"));
  }
  // One timestamp fills both columns on an archive, so `archived_at` and `updated_at` are equal; a
  // restore clears the first and moves only the second.
  if (auto r = sql::exec(db,
                         archive ? "UPDATE property_units SET archived_at = ?2, updated_at = ?2 WHERE id = ?1"
                                 : "UPDATE property_units SET archived_at = NULL, updated_at = ?2 WHERE id = ?1",
                         unit_id, now_timestamp());
      !r)
    return fail(r.error());
  if (auto r = check_property_structure(db, unit->property_id); !r) return fail(r.error());
  if (auto r = insert_audit_event(db, "unit", unit_id, archive ? "archived" : "unarchived",
                                  json{{"label", unit->label}, {"propertyId", unit->property_id}});
      !r)
    return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return reread_unit(db, unit_id);
}

}  // namespace qm
