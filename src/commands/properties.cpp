// Properties and their units: the list, creation, the edit of a property and of a unit, archive,
// restore and delete of either, and the patrimony figures of a property.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "commands/properties.h"
#include "domain/common.h"
#include "domain/properties.h"
#include "tenants/restructure.h"
#include "domain/units.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

// The six figures as entered; an absent or null key clears the stored figure.
struct PatrimonyInput {
  std::optional<std::string> acquisition_date;
  std::optional<int64_t> acquisition_cost_minor;
  std::optional<int64_t> acquisition_fees_minor;
  std::optional<int64_t> works_minor;
  std::optional<int64_t> current_value_minor;
  std::optional<std::string> valuation_date;
};

namespace wire {
template <>
struct Record<PatrimonyInput> {
  static constexpr std::string_view name = "PatrimonyInput";
  static const std::vector<Field<PatrimonyInput>>& fields() {
    using R = PatrimonyInput;
    static const std::vector<Field<R>> f = {
        opt("acquisitionDate", &R::acquisition_date),
        opt("acquisitionCostMinor", &R::acquisition_cost_minor),
        opt("acquisitionFeesMinor", &R::acquisition_fees_minor),
        opt("worksMinor", &R::works_minor),
        opt("currentValueMinor", &R::current_value_minor),
        opt("valuationDate", &R::valuation_date),
    };
    return f;
  }
};
}  // namespace wire

namespace {

using nlohmann::json;

// A present date in canonical form, not after today.
Result<std::optional<std::string>> checked_date(const std::optional<std::string>& value, std::string_view field,
                                                const std::string& today) {
  if (!value) return std::optional<std::string>{};
  auto d = canonical_date_field(*value, field);
  if (!d) return fail(d.error());
  if (*d > today) return fail(invariant("PATRIMONY_DATE_FUTURE:" + std::string(field)));
  return std::optional<std::string>(std::move(*d));
}

Result<Property> update_patrimony(sqlite3* db, const std::string& property_id, const PatrimonyInput& in) {
  auto property = find_property(db, property_id);
  if (!property) return fail(property.error());
  std::string today = today_for_organization(db);
  auto acquisition_date = checked_date(in.acquisition_date, "acquisitionDate", today);
  if (!acquisition_date) return fail(acquisition_date.error());
  auto valuation_date = checked_date(in.valuation_date, "valuationDate", today);
  if (!valuation_date) return fail(valuation_date.error());
  const std::pair<const char*, const std::optional<int64_t>*> amounts[] = {
      {"acquisitionCostMinor", &in.acquisition_cost_minor},
      {"acquisitionFeesMinor", &in.acquisition_fees_minor},
      {"worksMinor", &in.works_minor},
      {"currentValueMinor", &in.current_value_minor},
  };
  for (const auto& [field, v] : amounts)
    if (*v && **v < 0) return fail(invariant(std::string("PATRIMONY_NEGATIVE:") + field));

  const Property& p = *property;
  json changes = json::array();
  push_field_change(changes, "acquisitionDate", json_or_null(p.acquisition_date), json_or_null(*acquisition_date));
  push_field_change(changes, "acquisitionCostMinor", json_or_null(p.acquisition_cost_minor), json_or_null(in.acquisition_cost_minor));
  push_field_change(changes, "acquisitionFeesMinor", json_or_null(p.acquisition_fees_minor), json_or_null(in.acquisition_fees_minor));
  push_field_change(changes, "worksMinor", json_or_null(p.works_minor), json_or_null(in.works_minor));
  push_field_change(changes, "currentValueMinor", json_or_null(p.current_value_minor), json_or_null(in.current_value_minor));
  push_field_change(changes, "valuationDate", json_or_null(p.valuation_date), json_or_null(*valuation_date));
  if (changes.empty()) return property;

  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto st = sql::Statement::prepare(
      db,
      "UPDATE properties SET acquisition_date = ?2, acquisition_cost_minor = ?3, acquisition_fees_minor = ?4, "
      "works_minor = ?5, current_value_minor = ?6, valuation_date = ?7, updated_at = ?8 WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, property_id)
      .bind(2, *acquisition_date)
      .bind(3, in.acquisition_cost_minor)
      .bind(4, in.acquisition_fees_minor)
      .bind(5, in.works_minor)
      .bind(6, in.current_value_minor)
      .bind(7, *valuation_date)
      .bind(8, now_timestamp());
  if (auto r = st->run(); !r) return fail(r.error());
  json details = {{"changes", changes}, {"currency", p.currency}, {"name", p.name}};
  if (auto r = insert_audit_event(db, "property", property_id, "patrimony_updated", details); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return find_property(db, property_id);
}


// ---- properties ------------------------------------------------------------------------------

Result<Property> create_property(sqlite3* db, const PropertyInput& in, const std::optional<std::string>& owner_id) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto property = create_property_tx(db, in, owner_id);
  if (!property) return fail(property.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return property;
}

Result<Property> update_property(sqlite3* db, const std::string& property_id, const PropertyUpdateInput& in) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto loaded = find_property(db, property_id);
  if (!loaded) return fail(loaded.error());
  const Property& p = *loaded;
  const bool currency_changes = in.currency != p.currency;
  if (auto r = currency_changes ? validate_currency(in.currency) : check_currency_format(in.currency); !r)
    return fail(r.error());
  std::string name(trim_unicode(in.name));
  if (name.empty()) return fail(invariant("REQUIRED:name"));
  if (char_count(name) < 2) return fail(invariant("TOO_SHORT:name|2"));
  if (auto r = validate_property_location(db, in.country_code, in.city, in.city_geonameid); !r) return fail(r.error());
  if (currency_changes) {
    auto history = property_history_count(db, property_id);
    if (!history) return fail(history.error());
    if (*history) return fail(invariant("CURRENCY_LOCKED"));
  }
  if (in.category != p.category) return fail(invariant("PROPERTY_RESTRUCTURE_REQUIRED"));
  if (auto r = validate_property_type(in.category, in.property_type); !r) return fail(r.error());

  const std::string now = now_timestamp();
  auto st = sql::Statement::prepare(
      db,
      "UPDATE properties SET name = ?2, property_type = ?3, address_line_1 = ?4, address_line_2 = ?5, city = ?6, "
      "city_geonameid = ?7, admin1_name = ?8, country_code = ?9, currency = ?10, notes = ?11, updated_at = ?12 "
      "WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, property_id)
      .bind(2, name)
      .bind(3, in.property_type)
      .bind(4, in.address_line1)
      .bind(5, in.address_line2)
      .bind(6, trim_unicode(in.city))
      .bind(7, in.city_geonameid)
      .bind(8, in.admin1_name)
      .bind(9, upper_country_code(in.country_code))
      .bind(10, in.currency)
      .bind(11, in.notes)
      .bind(12, now);
  if (auto r = st->run(); !r) return fail(r.error());

  json unit_types = json::array();
  if (in.category == "single") {
    auto type = ensure_unit_type_allowed(in.property_type, std::nullopt);
    if (!type) return fail(type.error());
    auto units = sql::Statement::prepare(
        db,
        "UPDATE property_units SET unit_type = ?2, updated_at = ?3 "
        "WHERE property_id = ?1 AND archived_at IS NULL AND unit_type <> ?2");
    if (!units) return fail(units.error());
    units->bind(1, property_id).bind(2, *type).bind(3, now);
    if (auto r = units->run(); !r) return fail(r.error());
  } else {
    auto set_type = sql::Statement::prepare(db, "UPDATE property_units SET unit_type = ?2, updated_at = ?3 WHERE id = ?1");
    if (!set_type) return fail(set_type.error());
    for (const auto& correction : in.unit_type_corrections) {
      auto unit = std::find_if(p.units.begin(), p.units.end(), [&](const Unit& u) { return u.id == correction.unit_id; });
      if (unit == p.units.end()) return fail(AppError::not_found("unit"));
      auto type = ensure_unit_type_allowed(in.property_type, correction.unit_type);
      if (!type) return fail(type.error());
      if (*type == unit->unit_type) continue;
      set_type->reset();
      set_type->bind(1, unit->id).bind(2, *type).bind(3, now);
      if (auto r = set_type->run(); !r) return fail(r.error());
      unit_types.push_back({{"from", unit->unit_type}, {"label", unit->label}, {"to", *type}, {"unitId", unit->id}});
    }
  }
  if (auto r = check_property_structure(db, property_id); !r) return fail(r.error());

  json details = {{"name", name}};
  if (in.property_type != p.property_type) details["propertyType"] = {{"from", p.property_type}, {"to", in.property_type}};
  if (!unit_types.empty()) details["unitTypes"] = unit_types;
  if (auto r = insert_audit_event(db, "property", property_id, "updated", details); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return find_property(db, property_id);
}

Status archive_property(sqlite3* db, const std::string& property_id) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  // Leases on archived units count too: archiving the property would hide them all the same.
  auto leases = sql::Statement::prepare(
      db,
      "SELECT count(*) FROM leases l JOIN property_units u ON u.id = l.unit_id "
      "WHERE u.property_id = ?1 AND l.status = 'active'");
  if (!leases) return fail(leases.error());
  leases->bind(1, property_id);
  auto row = leases->step();
  if (!row) return fail(row.error());
  if (*row && leases->int64(0) > 0) return fail(invariant("cannot archive a property with active leases"));
  auto st = sql::Statement::prepare(
      db, "UPDATE properties SET archived_at = ?2, updated_at = ?2 WHERE id = ?1 AND archived_at IS NULL");
  if (!st) return fail(st.error());
  st->bind(1, property_id).bind(2, now_timestamp());
  if (auto r = st->run(); !r) return fail(r.error());
  if (sqlite3_changes64(db) == 0) return fail(AppError::not_found("property"));
  if (auto r = insert_audit_event(db, "property", property_id, "archived", json::object()); !r) return fail(r.error());
  return tx->commit();
}

Result<Property> unarchive_property(sqlite3* db, const std::string& property_id) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto st = sql::Statement::prepare(
      db, "UPDATE properties SET archived_at = NULL, updated_at = ?2 WHERE id = ?1 AND archived_at IS NOT NULL");
  if (!st) return fail(st.error());
  st->bind(1, property_id).bind(2, now_timestamp());
  if (auto r = st->run(); !r) return fail(r.error());
  if (sqlite3_changes64(db) == 0) return fail(AppError::not_found("property"));
  if (auto r = insert_audit_event(db, "property", property_id, "unarchived", json::object()); !r)
    return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return find_property(db, property_id);
}

// Runs one statement whose only parameter is `id`.
Status run_with_id(sqlite3* db, std::string_view sql, std::string_view id) {
  auto st = sql::Statement::prepare(db, sql);
  if (!st) return fail(st.error());
  st->bind(1, id);
  return st->run();
}

Result<DeleteOutcome> delete_property(sqlite3* db, const std::string& property_id) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto property = find_property(db, property_id);
  if (!property) return fail(property.error());
  auto history = property_history_count(db, property_id);
  if (!history) return fail(history.error());
  if (*history) return fail(invariant("PROPERTY_HAS_HISTORY"));
  // Register rows go before the rows they point to; a row naming one of the units without the
  // property would otherwise hold the unit back.
  const char* deletes[] = {
      "DELETE FROM documents WHERE property_id = ?1 "
      "OR unit_id IN (SELECT id FROM property_units WHERE property_id = ?1)",
      "DELETE FROM property_units WHERE property_id = ?1",
      "DELETE FROM property_ownerships WHERE property_id = ?1",
      "DELETE FROM properties WHERE id = ?1",
  };
  for (const char* sql : deletes)
    if (auto r = run_with_id(db, sql, property_id); !r) return fail(r.error());
  if (auto r = insert_audit_event(db, "property", property_id, "deleted", json::object()); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return DeleteOutcome{true, false};
}

// ---- units -----------------------------------------------------------------------------------

struct UnitRow {
  std::string label;
  std::string property_id;
};

// The unit with that id whose archive state is the one asked; "NOT_FOUND:unit" otherwise.
Result<UnitRow> unit_in_state(sqlite3* db, std::string_view unit_id, bool archived) {
  auto st = sql::Statement::prepare(db, archived ? "SELECT label, property_id FROM property_units "
                                                   "WHERE id = ?1 AND archived_at IS NOT NULL"
                                                 : "SELECT label, property_id FROM property_units "
                                                   "WHERE id = ?1 AND archived_at IS NULL");
  if (!st) return fail(st.error());
  st->bind(1, unit_id);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("unit"));
  return UnitRow{st->text(0), st->text(1)};
}

// The unit as read back after its command.
Result<Unit> reread_unit(sqlite3* db, std::string_view unit_id) {
  auto unit = unit_by_id(db, unit_id);
  if (!unit) return fail(unit.error());
  if (!*unit) return fail(AppError::not_found("unit"));
  return std::move(**unit);
}

Result<Unit> create_unit(sqlite3* db, const std::string& property_id, const UnitInput& in) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto unit = create_unit_tx(db, property_id, in);
  if (!unit) return fail(unit.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return unit;
}

Result<Unit> update_unit(sqlite3* db, const std::string& unit_id, const UnitInput& in) {
  std::string label(trim_unicode(in.label));
  if (label.empty()) return fail(invariant("REQUIRED:label"));
  if (in.monthly_rent_minor && *in.monthly_rent_minor < 0) return fail(invariant("NEGATIVE:monthlyRentMinor"));
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto cur = sql::Statement::prepare(
      db,
      "SELECT p.property_type, u.unit_type, u.occupancy_status FROM property_units u "
      "JOIN properties p ON p.id = u.property_id WHERE u.id = ?1 AND u.archived_at IS NULL");
  if (!cur) return fail(cur.error());
  cur->bind(1, unit_id);
  auto row = cur->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("unit"));
  const std::string property_type = cur->text(0), current_type = cur->text(1);
  std::string status = cur->text(2);
  auto type = ensure_unit_type_allowed(property_type, in.unit_type ? in.unit_type : std::optional(current_type));
  if (!type) return fail(type.error());
  auto active = count_active_leases_on_unit(db, unit_id);
  if (!active) return fail(active.error());
  if (in.occupancy_status && !trim_unicode(*in.occupancy_status).empty()) {
    if (*active > 0) {
      if (trim_unicode(*in.occupancy_status) != "occupied") return fail(invariant("UNIT_OCCUPIED"));
      status = "occupied";
    } else {
      auto checked = validate_unit_status(in.occupancy_status);
      if (!checked) return fail(checked.error());
      status = std::move(*checked);
    }
  }
  auto st = sql::Statement::prepare(
      db,
      "UPDATE property_units SET label = ?2, unit_type = ?3, occupancy_status = ?4, monthly_rent_minor = ?5, "
      "security_deposit_minor = ?6, surface_m2 = ?7, updated_at = ?8 WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, unit_id)
      .bind(2, label)
      .bind(3, *type)
      .bind(4, status)
      .bind(5, in.monthly_rent_minor)
      .bind(6, in.security_deposit_minor.value_or(0))
      .bind(7, in.surface_m2)
      .bind(8, now_timestamp());
  if (auto r = st->run(); !r) return fail(r.error());
  auto property_id = unit_property_id(db, unit_id);
  if (!property_id) return fail(property_id.error());
  if (auto r = check_property_structure(db, *property_id); !r) return fail(r.error());
  if (auto r = insert_audit_event(db, "unit", unit_id, "updated", json{{"label", label}}); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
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
  if (auto r = check_unit_removal(db, unit->property_id); !r) return fail(r.error());
  if (auto r = run_with_id(db, "DELETE FROM documents WHERE unit_id = ?1", unit_id); !r) return fail(r.error());
  if (auto r = run_with_id(db, "DELETE FROM property_units WHERE id = ?1", unit_id); !r) return fail(r.error());
  if (auto r = check_property_structure(db, unit->property_id); !r) return fail(r.error());
  if (auto r = insert_audit_event(db, "unit", unit_id, "deleted",
                                  json{{"label", unit->label}, {"propertyId", unit->property_id}});
      !r)
    return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return DeleteOutcome{true, false};
}

// Archives (or restores) one unit: the checks of its direction, the mark, the structure rule
// and the audit event.
Result<Unit> set_unit_archived(sqlite3* db, const std::string& unit_id, bool archive) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto unit = unit_in_state(db, unit_id, !archive);
  if (!unit) return fail(unit.error());
  if (archive) {
    auto leased = unit_has_active_lease(db, unit_id);
    if (!leased) return fail(leased.error());
    if (*leased) return fail(invariant("UNIT_HAS_ACTIVE_LEASE"));
    if (auto r = check_unit_removal(db, unit->property_id); !r) return fail(r.error());
  } else {
    auto open = active_property_currency(db, unit->property_id);
    if (!open) return fail(open.error());
    if (!*open) return fail(AppError::not_found("property"));
  }
  auto st = sql::Statement::prepare(
      db, archive ? "UPDATE property_units SET archived_at = ?2, updated_at = ?2 WHERE id = ?1"
                  : "UPDATE property_units SET archived_at = NULL, updated_at = ?2 WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, unit_id).bind(2, now_timestamp());
  if (auto r = st->run(); !r) return fail(r.error());
  if (auto r = check_property_structure(db, unit->property_id); !r) return fail(r.error());
  if (auto r = insert_audit_event(db, "unit", unit_id, archive ? "archived" : "unarchived",
                                  json{{"label", unit->label}, {"propertyId", unit->property_id}});
      !r)
    return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return reread_unit(db, unit_id);
}

}  // namespace

namespace commands {

Answer respond_delete_outcome(Result<DeleteOutcome> outcome) { return answer(std::move(outcome)); }

Answer cmd_list_properties(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(include_archived, call.flag("includeArchived"));
  return answer(with_db(*state, [&](sqlite3* db) { return load_properties(db, include_archived); }));
}

Answer cmd_create_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<PropertyInput>("input"));
  QM_TRY(owner_id, call.optional<std::string>("ownerId"));
  return answer(with_db(*state, [&](sqlite3* db) { return create_property(db, input, owner_id); }));
}

Answer cmd_update_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  QM_TRY(input, call.required<PropertyUpdateInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return update_property(db, property_id, input); }));
}

Answer cmd_delete_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  return respond_delete_outcome(with_db(*state, [&](sqlite3* db) { return delete_property(db, property_id); }));
}

Answer cmd_archive_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  return answer(with_db(*state, [&](sqlite3* db) { return archive_property(db, property_id); }));
}

Answer cmd_unarchive_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  return answer(with_db(*state, [&](sqlite3* db) { return unarchive_property(db, property_id); }));
}

Answer cmd_create_unit(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  QM_TRY(input, call.required<UnitInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return create_unit(db, property_id, input); }));
}

Answer cmd_update_unit(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(unit_id, call.required<std::string>("unitId"));
  QM_TRY(input, call.required<UnitInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return update_unit(db, unit_id, input); }));
}

Answer cmd_delete_unit(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(unit_id, call.required<std::string>("unitId"));
  return respond_delete_outcome(with_db(*state, [&](sqlite3* db) { return delete_unit(db, unit_id); }));
}

Answer cmd_archive_unit(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(unit_id, call.required<std::string>("unitId"));
  return answer(with_db(*state, [&](sqlite3* db) { return set_unit_archived(db, unit_id, true); }));
}

Answer cmd_unarchive_unit(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(unit_id, call.required<std::string>("unitId"));
  return answer(with_db(*state, [&](sqlite3* db) { return set_unit_archived(db, unit_id, false); }));
}

Answer cmd_update_property_patrimony(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  QM_TRY(input, call.required<PatrimonyInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return update_patrimony(db, property_id, input); }));
}

Answer cmd_restructure_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<RestructureInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return sql::in_transaction(db, [&] { return restructure_property_tx(db, input); });
  }));
}

}  // namespace commands

}  // namespace qm
