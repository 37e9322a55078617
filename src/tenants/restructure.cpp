// The restructuring of a property between the single and the multi-unit categories.
#include "tenants/restructure.h"

#include <algorithm>
#include <set>

#include "base/clock.h"
#include "base/text.h"
#include "domain/units.h"
#include "storage/query.h"
#include "storage/records.h"
#include "storage/sqlite.h"
#include "tenants/lease_end.h"
#include "tenants/leases.h"

namespace qm {

namespace {

using nlohmann::json;

// Values bind by position, the first as ?1, wherever the statement uses them; the updates below
// pass the id first although it stands last, in the WHERE.
Status run(sqlite3* db, std::string_view sql, const std::vector<std::optional<std::string>>& values) {
  return sql::exec(db, sql, sql::spread(values));
}

// Expects a label already trimmed and a type already accepted for the property's target type,
// since it checks neither.
Status set_label_and_type(sqlite3* db, std::string_view unit_id, std::string_view label, std::string_view type,
                          std::string_view now) {
  return run(db, "UPDATE property_units SET label = ?2, unit_type = ?3, updated_at = ?4 WHERE id = ?1",
             {std::string(unit_id), std::string(label), std::string(type), std::string(now)});
}

Status set_category(sqlite3* db, std::string_view property_id, std::string_view category, std::string_view type,
                    std::string_view now) {
  return run(db, "UPDATE properties SET category = ?2, property_type = ?3, updated_at = ?4 WHERE id = ?1",
             {std::string(property_id), std::string(category), std::string(type), std::string(now)});
}

// Towards multi: every active unit named once, its label and type, the fate of its lease, its terms.
Status towards_multi(sqlite3* db, const Property& property, const RestructureInput& in, std::string_view now,
                     std::vector<std::string>& ended, json& decisions) {
  // The request must cover the property's units exactly. Comparing sets catches a missing or
  // foreign id, and comparing sizes catches a repeated one: for units A and B, the list A, B, A
  // gives an equal set {A, B} but 3 entries against 2, and is refused.
  std::set<std::string> named, active;
  for (const auto& u : in.existing_units) named.insert(u.unit_id);
  for (const auto& u : property.units) active.insert(u.id);
  if (named != active || in.existing_units.size() > named.size()) return fail(invariant("RESTRUCTURE_UNITS_MISMATCH"));

  // Checks and writes alternate unit by unit, so a refusal on the second unit returns with the
  // first already changed. Only a rollback by the caller undoes that.
  for (const auto& u : in.existing_units) {
    const std::string label(trim_unicode(u.label));
    if (label.empty()) return fail(invariant("REQUIRED:label"));
    auto type = ensure_unit_type_allowed(in.target_property_type, u.unit_type);
    if (!type) return fail(type.error());
    auto lease = active_lease_of_unit(db, u.unit_id);
    if (!lease) return fail(lease.error());
    if (*lease) {
      // An absent decision differs from both words and is refused here too, so the dereferences
      // below have a value. A decision sent for a unit without an active lease is ignored.
      if (u.lease_decision != "keep" && u.lease_decision != "end")
        return fail(invariant("RESTRUCTURE_LEASE_DECISION_REQUIRED"));
      if (*u.lease_decision == "end") {
        if (!u.end_lease) return fail(invariant("RESTRUCTURE_LEASE_END_REQUIRED"));
        // The end input carries its own lease id. Without this match, a decision taken for one
        // unit could end the lease of another.
        if (u.end_lease->lease_id != **lease) return fail(invariant("LEASE_NOT_ON_UNIT"));
        auto done = end_lease_tx(db, *u.end_lease);
        if (!done) return fail(done.error());
        ended.push_back(done->id);
      }
      decisions.push_back({{"leaseId", **lease}, {"decision", *u.lease_decision}});
    }
    if (auto s = set_label_and_type(db, u.unit_id, label, *type, now); !s) return s;
    // Asked again after the decision was applied: a unit whose lease has just ended can take new
    // terms, while a kept lease leaves rent, deposit and surface as they are, whatever the request
    // holds for them.
    auto still = unit_has_active_lease(db, u.unit_id);
    if (!still) return fail(still.error());
    if (!*still) {
      if (u.monthly_rent_minor && *u.monthly_rent_minor < 0) return fail(invariant("NEGATIVE:monthlyRentMinor"));
      // An absent value keeps the stored one through coalesce, while zero is a value and is
      // written. A request with a rent of 85000 and no deposit changes the rent and leaves the
      // deposit alone.
      if (auto r = sql::exec(
              db,
              "UPDATE property_units SET monthly_rent_minor = coalesce(?2, monthly_rent_minor), "
              "security_deposit_minor = coalesce(?3, security_deposit_minor), surface_m2 = coalesce(?4, surface_m2) "
              "WHERE id = ?1",
              u.unit_id, u.monthly_rent_minor, u.security_deposit_minor, u.surface_m2);
          !r)
        return r;
    }
  }
  // The target type is passed along because the property's row still holds the old one; it changes
  // only in the last step.
  for (const auto& u : in.new_units)
    if (auto unit = insert_unit_row(db, property.id, in.target_property_type, u); !unit) return fail(unit.error());
  return set_category(db, property.id, "multi", in.target_property_type, now);
}

// Towards single: the kept unit, the others deleted or archived, at most one lease and on it.
Status towards_single(sqlite3* db, const Property& property, const RestructureInput& in, std::string_view now) {
  if (!in.keep_unit_id) return fail(invariant("RESTRUCTURE_KEEP_UNIT_REQUIRED"));
  auto kept = std::find_if(property.units.begin(), property.units.end(),
                           [&](const Unit& u) { return u.id == *in.keep_unit_id; });
  if (kept == property.units.end()) return fail(AppError::not_found("unit"));
  // Leases are counted before anything is written. Two or more are refused with their number in
  // the error, and a single one has to sit on the kept unit. Nothing on this path ends a lease, so
  // that must be done beforehand.
  auto leases = active_lease_count(db, property.id);
  if (!leases) return fail(leases.error());
  if (*leases > 1) return fail(invariant("RESTRUCTURE_TOO_MANY_ACTIVE_LEASES:" + std::to_string(*leases)));
  if (*leases == 1) {
    auto on_kept = unit_has_active_lease(db, kept->id);
    if (!on_kept) return fail(on_kept.error());
    if (!*on_kept) {
      // Named after the unit that carries the lease, whatever the units' recorded statuses say.
      std::string label;
      for (const auto& u : property.units) {
        auto has = unit_has_active_lease(db, u.id);
        if (!has) return fail(has.error());
        if (*has) {
          label = u.label;
          break;
        }
      }
      return fail(invariant("RESTRUCTURE_LEASE_NOT_ON_KEPT_UNIT:" + label));
    }
  }
  // Each unit other than the kept one must be either deleted or archived. With A kept out of A, B
  // and C, deleting B and archiving C gives a union of 2 = 1 + 1 equal to the others. Putting B in
  // both lists gives 2 against 3, and naming A makes the union differ from the others; both are
  // refused.
  std::set<std::string> others, deleted(in.delete_unit_ids.begin(), in.delete_unit_ids.end()),
      archived(in.archive_unit_ids.begin(), in.archive_unit_ids.end()), both;
  for (const auto& u : property.units)
    if (u.id != kept->id) others.insert(u.id);
  both = deleted;
  both.insert(archived.begin(), archived.end());
  if (both.size() != deleted.size() + archived.size() || both != others)
    return fail(invariant("RESTRUCTURE_UNITS_MISMATCH"));

  for (const auto& id : in.delete_unit_ids) {
    // A unit with any history can't be deleted, only archived. Its documents go before its own
    // row, so that none is left pointing at a unit that is gone.
    auto history = unit_history_count(db, id);
    if (!history) return fail(history.error());
    if (*history > 0) return fail(invariant("UNIT_HAS_HISTORY"));
    if (auto s = run(db, "DELETE FROM documents WHERE unit_id = ?1", {id}); !s) return s;
    if (auto s = run(db, "DELETE FROM property_units WHERE id = ?1", {id}); !s) return s;
  }
  for (const auto& id : in.archive_unit_ids) {
    auto has = unit_has_active_lease(db, id);
    if (!has) return fail(has.error());
    if (*has) return fail(invariant("UNIT_HAS_ACTIVE_LEASE"));
    if (auto s = run(db, "UPDATE property_units SET archived_at = ?2, updated_at = ?2 WHERE id = ?1", {id, std::string(now)}); !s)
      return s;
  }
  // No unit type is requested here, so the kept unit takes whichever one the check answers for the
  // target type.
  auto type = ensure_unit_type_allowed(in.target_property_type, std::nullopt);
  if (!type) return fail(type.error());
  // A missing or blank new label keeps the current one, whereas the way towards multi refuses a
  // blank label.
  std::string label = kept->label;
  if (in.kept_unit_label && !trim_unicode(*in.kept_unit_label).empty()) label = std::string(trim_unicode(*in.kept_unit_label));
  if (auto s = set_label_and_type(db, kept->id, label, *type, now); !s) return s;
  return set_category(db, property.id, "single", in.target_property_type, now);
}

}  // namespace

// No active lease is a success holding an empty optional; an error means the query itself failed.
// Callers test the two separately.
Result<std::optional<std::string>> active_lease_of_unit(sqlite3* db, std::string_view unit_id) {
  return sql::one<std::string>(db, "SELECT id FROM leases WHERE unit_id = ?1 AND status = 'active'", unit_id);
}

// Leases are read in one query and matched to the units in memory. A unit without an active lease
// is still listed, with a null activeLeaseId.
Result<json> structure_snapshot(sqlite3* db, std::string_view property_id) {
  auto property = find_property(db, property_id);
  if (!property) return fail(property.error());
  std::vector<std::pair<std::string, std::string>> pairs;
  if (auto s = sql::each(db,
                         "SELECT l.unit_id, l.id FROM leases l JOIN property_units u ON u.id = l.unit_id "
                         "WHERE u.property_id = ?1 AND l.status = 'active'",
                         property_id, [&](const sql::Statement& row) { pairs.emplace_back(row.text(0), row.text(1)); });
      !s)
    return fail(s.error());
  json units = json::array();
  for (const auto& u : property->units) {
    json lease = nullptr;
    for (const auto& [unit, id] : pairs)
      if (unit == u.id) {
        lease = id;
        break;
      }
    units.push_back({{"unitId", u.id},
                     {"label", u.label},
                     {"unitType", u.unit_type},
                     {"status", u.occupancy_status},
                     {"monthlyRentMinor", json_or_null(u.monthly_rent_minor)},
                     {"activeLeaseId", lease}});
  }
  return json{{"category", property->category}, {"propertyType", property->property_type}, {"units", units}};
}

// Refuses what can't be restructured, takes a snapshot, applies the change, checks the result,
// then records both states in the audit event. It neither commits nor rolls back, and an error can
// come after writes, so the caller must roll back on any failure.
Result<RestructureOutcome> restructure_property_tx(sqlite3* db, const RestructureInput& in) {
  auto property = find_property(db, in.property_id);
  if (!property) return fail(property.error());
  if (property->archived_at) return fail(invariant("RESTRUCTURE_ARCHIVED"));
  // The category follows from the target type and isn't sent separately. A new type within the
  // current category is therefore refused below.
  auto target = property_category(in.target_property_type);
  if (!target) return fail(invariant("PROPERTY_TYPE_UNKNOWN"));
  if (*target == property->category) return fail(invariant("RESTRUCTURE_SAME_CATEGORY"));

  // Must come before the first write, or the audit event would show the changed state on both
  // sides.
  auto before = structure_snapshot(db, property->id);
  if (!before) return fail(before.error());
  const std::string now = now_timestamp();
  std::vector<std::string> ended;
  // Only the way towards multi fills these two; towards single, the event carries an empty list of
  // decisions and the outcome no ended leases.
  json decisions = json::array();
  Status changed = *target == "multi" ? towards_multi(db, *property, in, now, ended, decisions)
                                      : towards_single(db, *property, in, now);
  if (!changed) return fail(changed.error());

  // Checks the structure as a whole once all writes are made, since the steps before it pass
  // through mixed states, such as units already retyped under the old category.
  if (auto s = check_property_structure(db, property->id); !s) return fail(s.error());
  auto after = structure_snapshot(db, property->id);
  if (!after) return fail(after.error());
  json details = {{"name", property->name},
                  {"before", *before},
                  {"after", *after},
                  {"leaseDecisions", decisions},
                  {"deletedUnits", static_cast<int64_t>(in.delete_unit_ids.size())},
                  {"archivedUnits", static_cast<int64_t>(in.archive_unit_ids.size())},
                  {"currency", property->currency}};
  if (auto s = insert_audit_event(db, "property", property->id, "restructured", details); !s) return fail(s.error());

  // Read back before the commit, so that a stored change is never answered as an error.
  RestructureOutcome outcome;
  for (const auto& id : ended) {
    auto lease = lease_by_id(db, id);
    if (!lease) return fail(lease.error());
    outcome.ended_leases.push_back(std::move(*lease));
  }
  // The record loaded at the start still holds the former category and units, so the answer needs
  // a fresh one.
  auto reloaded = find_property(db, property->id);
  if (!reloaded) return fail(reloaded.error());
  outcome.property = std::move(*reloaded);
  return outcome;
}

}  // namespace qm
