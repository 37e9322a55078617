/*
 * Creates, reads and changes properties with their units, and keeps the two in step: a single
 * property has one active unit of a matching type, a multi property at least two of permitted
 * types. The type rules are plain functions over text and lists; `check_property_structure`
 * applies them to the stored rows once a change is written and before it is committed. Full
 * property reads go through `load_where`, which joins properties and units in memory.
 * `create_property_tx` and `create_unit_tx` rely on the caller's transaction, while the edits,
 * archiving, restoring and deletion open their own.
 */
#include "domain/properties.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>
#include <unordered_map>

#include "base/clock.h"
#include "base/text.h"
#include "domain/common.h"
#include "domain/country_code.h"
#include "domain/owners.h"
#include "storage/records.h"
#include "storage/query.h"
#include "storage/row_texts.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// A property type belongs to exactly one of these two lists, and that list defines its category.
// Each single type doubles as the type of its only unit, except "other_single", whose unit is
// "other".
const std::vector<std::string_view> kSingleTypes = {"apartment", "villa",  "house",  "studio",    "duplex",  "room",
                                                    "shop",      "office", "warehouse", "parking", "land", "other_single"};
const std::vector<std::string_view> kMultiTypes = {"rental_house",   "apartment_building", "residential_complex",
                                                   "mixed_building", "shopping_center",    "office_building",
                                                   "other_multi"};
// Used when a property type has no list of its own in `allowed_unit_types`. Its first entry then
// serves as the default unit type.
const std::vector<std::string_view> kAllUnitTypes = {"apartment", "studio",    "duplex",  "room", "villa", "house",
                                                     "shop",      "office",    "warehouse", "parking", "land", "other"};

bool contains(const std::vector<std::string_view>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

std::optional<std::string_view> property_category(std::string_view t) {
  if (contains(kSingleTypes, t)) return std::string_view("single");
  if (contains(kMultiTypes, t)) return std::string_view("multi");
  return std::nullopt;
}

// The order inside a list matters: `ensure_unit_type_allowed` takes the first entry as the default
// when no type is given. The answer is a reference to static data, so callers can keep it without
// a copy.
const std::vector<std::string_view>& allowed_unit_types(std::string_view t) {
  static const std::unordered_map<std::string_view, std::vector<std::string_view>> lists = [] {
    std::unordered_map<std::string_view, std::vector<std::string_view>> m;
    // A single type gets a list of one: "villa" allows just "villa", and "other_single" allows
    // just "other". `ensure_unit_type_allowed` recognises single types by that length.
    for (auto s : kSingleTypes) m[s] = {s == "other_single" ? std::string_view("other") : s};
    m["rental_house"] = {"room", "studio", "apartment", "shop", "other"};
    m["apartment_building"] = {"apartment", "studio", "duplex", "shop", "parking", "other"};
    m["residential_complex"] = {"villa", "house", "apartment", "studio", "duplex", "parking", "other"};
    m["mixed_building"] = {"apartment", "studio", "duplex", "shop", "office", "parking", "other"};
    m["shopping_center"] = {"shop", "office", "warehouse", "parking", "other"};
    m["office_building"] = {"office", "shop", "parking", "other"};
    return m;
  }();
  // "other_multi" has no entry on purpose of this lookup: it falls through to the full list, as
  // would an unknown type. Check the type with `validate_property_type` first if unknown ones must
  // be refused.
  auto it = lists.find(t);
  return it == lists.end() ? kAllUnitTypes : it->second;
}

// An unknown type is reported before a mismatch, since it has no category to compare: "castle" is
// unknown, while "villa" under "multi" is a mismatch.
Status validate_property_type(std::string_view category, std::string_view property_type) {
  auto c = property_category(property_type);
  if (!c) return fail(invariant("PROPERTY_TYPE_UNKNOWN"));
  if (*c != category) return fail(invariant("TYPE_CATEGORY_MISMATCH"));
  return {};
}

// Settles the type a unit is stored with. Under "apartment_building", no type gives "apartment"
// and "villa" is refused. Under "villa", a "studio" is silently replaced by "villa", because a
// single property leaves no choice.
Result<std::string> ensure_unit_type_allowed(std::string_view property_type, const std::optional<std::string>& unit_type) {
  const auto& allowed = allowed_unit_types(property_type);
  if (unit_type && !trim_unicode(*unit_type).empty()) {
    if (contains(allowed, *unit_type)) return *unit_type;
    if (allowed.size() == 1) return std::string(allowed.front());
    return fail(invariant("UNIT_TYPE_NOT_ALLOWED"));
  }
  return std::string(allowed.front());
}

// Input can set just "vacant" or "unavailable", with absent or blank meaning vacant. "occupied" is
// a known value but gets its own refusal, so the user learns that it cannot be entered directly.
Result<std::string> validate_unit_status(const std::optional<std::string>& status) {
  if (!status) return std::string("vacant");
  auto t = trim_unicode(*status);
  if (t.empty() || t == "vacant") return std::string("vacant");
  if (t == "unavailable") return std::string("unavailable");
  if (t == "occupied") return fail(invariant("STATUS_OCCUPIED_DERIVED"));
  return fail(invariant("UNIT_STATUS_UNKNOWN"));
}

// Works on lists alone, so the same rule serves the check on saving and the issue shown on
// reading. Pass active units only: an archived one would distort the count. Nothing returned means
// the structure holds, otherwise the first problem found.
std::optional<std::string> validate_property_structure(std::string_view category, std::string_view property_type,
                                                       const std::vector<ActiveUnit>& units) {
  const auto& allowed = allowed_unit_types(property_type);
  if (category == "single") {
    if (units.size() != 1) return "SINGLE_UNIT_TYPE";
    // A single type's list has one entry, so comparing with the front is the whole check.
    if (units.front().second != allowed.front()) return "SINGLE_UNIT_TYPE_MISMATCH";
    return std::nullopt;
  }
  // The count is checked before the types, so a multi property with one wrong unit reports the
  // missing second unit first.
  if (units.size() < 2) return "MULTI_UNIT_MIN_TWO";
  for (const auto& [label, type] : units)
    if (!contains(allowed, type)) return "UNIT_TYPE_NOT_ALLOWED:" + label;
  return std::nullopt;
}

// Ordering by label makes the first offending unit, and so the error code that names it, the same
// on each run.
Result<std::vector<ActiveUnit>> active_unit_types(sqlite3* db, std::string_view property_id) {
  std::vector<ActiveUnit> out;
  if (auto r = sql::each(
          db,
          "SELECT label, unit_type FROM property_units WHERE property_id = ?1 AND archived_at IS NULL ORDER BY label",
          property_id, [&](const sql::Statement& row) { out.emplace_back(row.text(0), row.text(1)); });
      !r)
    return fail(r.error());
  return out;
}

// Judges what is stored at this moment, so it has to run after the unit rows are written and
// before the commit. Archived properties are checked as well, because the lookup does not filter
// on the archive mark.
Status check_property_structure(sqlite3* db, std::string_view property_id) {
  auto row = sql::one<std::string, std::string>(db, "SELECT category, property_type FROM properties WHERE id = ?1",
                                                property_id);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("property"));
  const auto& [category, type] = **row;
  auto units = active_unit_types(db, property_id);
  if (!units) return fail(units.error());
  if (auto code = validate_property_structure(category, type, *units)) return fail(invariant(*code));
  return {};
}

Result<std::vector<StructureIssue>> property_structure_issues(sqlite3* db) {
  // The active units of every property in one read, each property's ordered by label as
  // active_unit_types answers them. Only the active properties' lists are looked up below, so the
  // read does not look up each unit's property (a search of the properties per unit).
  std::unordered_map<std::string, std::vector<ActiveUnit>> units_of;
  {
    // Points at a list inside the map. That stays valid while other properties are added, because
    // an unordered map does not move its elements when it grows.
    std::vector<ActiveUnit>* units = nullptr;
    std::string id;
    auto read = sql::each(
        db,
        "SELECT u.property_id, u.label, u.unit_type FROM property_units u "
        "WHERE u.archived_at IS NULL ORDER BY u.property_id, u.label",
        [&](const sql::Statement& row) {
          // A property's units come one after another: its list is looked up at its first one.
          if (std::string_view pid = sql::column_view(row, 0); !units || pid != id) {
            // The id is copied because the view refers to the current row's text, which SQLite may
            // release once the statement steps on.
            id.assign(pid);
            units = &units_of[id];
          }
          units->emplace_back(row.text(1), row.text(2));
        });
    if (!read) return fail(read.error());
  }
  std::vector<StructureIssue> out;
  const std::vector<ActiveUnit> none;
  auto read =
      sql::each(db, "SELECT id, name, category, property_type FROM properties WHERE archived_at IS NULL ORDER BY name",
                [&](const sql::Statement& row) {
                  StructureIssue issue{row.text(0), row.text(1), row.text(2), row.text(3), {}, 0};
                  auto found = units_of.find(issue.property_id);
                  // A property without active units has no entry in the map, so it is checked
                  // against the shared empty list. It is reported either way: a single one needs
                  // one unit, a multi one two.
                  const std::vector<ActiveUnit>& units = found == units_of.end() ? none : found->second;
                  if (auto code = validate_property_structure(issue.category, issue.property_type, units)) {
                    issue.code = *code;
                    issue.active_units = static_cast<int64_t>(units.size());
                    out.push_back(std::move(issue));
                  }
                });
  if (!read) return fail(read.error());
  return out;
}

namespace {

// `read_property_row` reads these columns by position, so a column added in the middle shifts
// everything after it. The region name comes from the city table when the city is known there,
// else from the property's own text. The join on open periods gives one row per property as long
// as no more than one period is open.
constexpr std::string_view kPropertySelect =
    "SELECT p.id, p.organization_id, p.name, p.category, p.property_type, p.address_line_1, p.address_line_2, "
    "p.city, p.city_geonameid, coalesce(gc.admin1_name, p.admin1_name), gc.admin1_name_fr, p.country_code, "
    "gco.name_fr, gco.name_en, p.currency, p.acquisition_date, p.acquisition_cost_minor, "
    "p.acquisition_fees_minor, p.works_minor, p.current_value_minor, p.valuation_date, p.notes, p.created_at, "
    "p.updated_at, p.archived_at, "
    "(EXISTS (SELECT 1 FROM charges x WHERE x.property_id = p.id) "
    " OR EXISTS (SELECT 1 FROM payments x WHERE x.property_id = p.id) "
    " OR EXISTS (SELECT 1 FROM expenses x WHERE x.property_id = p.id) "
    " OR EXISTS (SELECT 1 FROM journal_entries x WHERE x.property_id = p.id) "
    " OR EXISTS (SELECT 1 FROM leases l JOIN property_units lu ON lu.id = l.unit_id WHERE lu.property_id = p.id)), "
    "po.owner_id, o.kind, o.name, o.first_name, o.legal_form "
    "FROM properties p "
    "LEFT JOIN geo_countries gco ON gco.iso2 = p.country_code "
    "LEFT JOIN geo_cities gc ON gc.geonameid = p.city_geonameid "
    "LEFT JOIN property_ownerships po ON po.property_id = p.id AND po.ends_on IS NULL "
    "LEFT JOIN owners o ON o.id = po.owner_id";

// Ends without a FROM so that it can be completed in two ways: `load_where` appends
// `kUnitHistory`, which adds a twelfth column and the table, while `unit_by_id` appends just the
// table.
constexpr std::string_view kUnitColumns =
    "SELECT u.id, u.property_id, u.label, u.unit_type, u.occupancy_status, u.monthly_rent_minor, "
    "u.security_deposit_minor, u.surface_m2, u.created_at, u.updated_at, u.archived_at";

// Stops at the first matching row in each table, since the question is whether a unit was ever
// used, not how often.
constexpr std::string_view kUnitHistory =
    ", (EXISTS (SELECT 1 FROM leases x WHERE x.unit_id = u.id) "
    " OR EXISTS (SELECT 1 FROM charges x WHERE x.unit_id = u.id) "
    " OR EXISTS (SELECT 1 FROM payments x WHERE x.unit_id = u.id) "
    " OR EXISTS (SELECT 1 FROM expenses x WHERE x.unit_id = u.id) "
    " OR EXISTS (SELECT 1 FROM journal_lines x WHERE x.unit_id = u.id)) FROM property_units u";

Property read_property_row(const sql::Statement& st) {
  Property p;
  p.id = st.text(0);
  p.organization_id = st.text(1);
  p.name = st.text(2);
  p.category = st.text(3);
  p.property_type = st.text(4);
  p.address_line1 = st.opt_text(5);
  p.address_line2 = st.opt_text(6);
  p.city = st.text(7);
  p.city_geonameid = st.opt_int64(8);
  p.admin1_name = st.opt_text(9);
  p.admin1_name_fr = st.opt_text(10);
  p.country_code = st.text(11);
  p.country_name_fr = st.opt_text(12);
  p.country_name_en = st.opt_text(13);
  p.currency = st.text(14);
  p.acquisition_date = st.opt_text(15);
  p.acquisition_cost_minor = st.opt_int64(16);
  p.acquisition_fees_minor = st.opt_int64(17);
  p.works_minor = st.opt_int64(18);
  p.current_value_minor = st.opt_int64(19);
  p.valuation_date = st.opt_text(20);
  p.notes = st.opt_text(21);
  p.created_at = st.text(22);
  p.updated_at = st.text(23);
  p.archived_at = st.opt_text(24);
  // The flag looks at the same five sources as `property_history_count`; a table added to one
  // belongs in the other too, or the interface would offer changes that are then refused.
  p.has_history = !st.is_null(25) && st.int64(25) != 0;
  p.owner_id = st.opt_text(26);
  // The owner columns come from left joins and can be NULL, so kind and name are tested before the
  // non-optional reads.
  if (p.owner_id && !st.is_null(27) && !st.is_null(28))
    p.owner_name = owner_display_name(st.text(27), st.text(28), st.opt_text(29), st.opt_text(30));
  return p;
}

// `with_history` has to match the select: column 11 exists only when `kUnitHistory` was appended.
// When false, `has_history` stays false whatever the unit's past.
Unit read_unit_row(const sql::Statement& st, bool with_history) {
  Unit u;
  u.id = st.text(0);
  u.property_id = st.text(1);
  u.label = st.text(2);
  u.unit_type = st.text(3);
  u.occupancy_status = st.text(4);
  u.monthly_rent_minor = st.opt_int64(5);
  u.security_deposit_minor = st.int64(6);
  // An infinite or undefined surface is left unset instead of being passed on as a number.
  if (auto s = st.opt_real(7); s && std::isfinite(*s)) u.surface_m2 = *s;
  u.created_at = st.text(8);
  u.updated_at = st.text(9);
  u.archived_at = st.opt_text(10);
  u.has_history = with_history && !st.is_null(11) && st.int64(11) != 0;
  return u;
}

// The properties chosen by `where` (and its one optional parameter), with their units.
Result<std::vector<Property>> load_where(sqlite3* db, std::string_view where, std::string_view order,
                                         std::optional<std::string_view> id) {
  // Both reads take the one id as ?1 when there is one.
  auto each_of = [&](std::string_view text, const auto& fn) {
    return id ? sql::each(db, text, *id, fn) : sql::each(db, text, fn);
  };
  std::vector<Property> out;
  // Holds positions, not pointers, because `out` may move its elements while it is still growing.
  std::unordered_map<std::string, size_t> index;
  // Properties have to be read before units: the second read sorts each unit into a property that
  // is already in the list.
  auto read =
      each_of(std::string(kPropertySelect) + std::string(where) + std::string(order), [&](const sql::Statement& row) {
        out.push_back(read_property_row(row));
        index.emplace(out.back().id, out.size() - 1);
      });
  if (!read) return fail(read.error());
  std::string usql = std::string(kUnitColumns) + std::string(kUnitHistory);
  // Without an id the units of all properties are read in a single query, which avoids one query
  // per property.
  if (id) usql += " WHERE u.property_id = ?1";
  usql += " ORDER BY u.label";
  auto units = each_of(usql, [&](const sql::Statement& row) {
    Unit u = read_unit_row(row, true);
    auto it = index.find(u.property_id);
    // The unit read does not repeat the `where` filter, so units of archived properties turn up
    // even when those properties were left out. They are skipped here.
    if (it == index.end()) return;
    auto& p = out[it->second];
    (u.archived_at ? p.archived_units : p.units).push_back(std::move(u));
  });
  if (!units) return fail(units.error());
  // Runs after the units are sorted, over the active ones. A broken structure is recorded on the
  // property and does not fail the read, so it can still be shown and corrected.
  for (auto& p : out) {
    std::vector<ActiveUnit> active;
    for (const auto& u : p.units) active.emplace_back(u.label, u.unit_type);
    p.structure_issue = validate_property_structure(p.category, p.property_type, active);
  }
  return out;
}

}  // namespace

// The first sort term is 0 for active and 1 for archived properties, so active ones come first,
// with the newest on top in each group.
Result<std::vector<Property>> load_properties(sqlite3* db, bool include_archived) {
  if (include_archived)
    return load_where(db, "", " ORDER BY p.archived_at IS NOT NULL, p.created_at DESC", std::nullopt);
  return load_where(db, " WHERE p.archived_at IS NULL", " ORDER BY p.created_at DESC", std::nullopt);
}

// Finds archived properties too, which the restoring and deleting functions depend on. An id
// matches at most one row, so no order is needed.
Result<Property> find_property(sqlite3* db, std::string_view property_id) {
  auto list = load_where(db, " WHERE p.id = ?1", "", property_id);
  if (!list) return fail(list.error());
  if (list->empty()) return fail(AppError::not_found("property"));
  return std::move(list->front());
}

// An unknown id is an empty answer, not an error; the caller decides what it means. `has_history`
// is always false here, so load the whole property when that flag matters.
Result<std::optional<Unit>> unit_by_id(sqlite3* db, std::string_view unit_id) {
  return sql::first(db, std::string(kUnitColumns) + " FROM property_units u WHERE u.id = ?1", unit_id,
                    [](const sql::Statement& st) { return read_unit_row(st, false); });
}

// Answers a copy, so the result outlives the list it was picked from.
std::optional<Property> pick_property(const std::vector<Property>& list, std::string_view property_id) {
  for (const auto& p : list)
    if (p.id == property_id) return p;
  return std::nullopt;
}

Result<Property> property_or_not_found(std::optional<Property> property) {
  if (!property) return fail(AppError::not_found("property"));
  return std::move(*property);
}

// ---- creating properties and units -------------------------------------------------------------

namespace {

// One scalar count of a query with one text parameter.
Result<int64_t> count_of(sqlite3* db, std::string_view sql, std::string_view param) {
  // The query must take its one parameter as ?1, though it may use it more than once, as
  // `property_history_count` does.
  auto n = sql::one<int64_t>(db, sql, param);
  if (!n) return fail(n.error());
  return n->value_or(0);
}

// "REQUIRED:name", then "TOO_SHORT:name|2" counted in characters; answers the trimmed name.
Result<std::string> checked_property_name(std::string_view name) {
  std::string trimmed(trim_unicode(name));
  if (trimmed.empty()) return fail(invariant("REQUIRED:name"));
  if (char_count(trimmed) < 2) return fail(invariant("TOO_SHORT:name|2"));
  return trimmed;
}

}  // namespace

// A code that has no valid form comes back unchanged. The writers in this file call
// `validate_property_location` first, so they do not store such a code.
std::string upper_country_code(std::string_view code) {
  return country_code_form(code).value_or(std::string(code));
}

// Checks run from country to city because the city lookup needs the normalized country code.
// Without a city id any non-blank city name is accepted, which allows places that the city table
// does not list.
Status validate_property_location(sqlite3* db, std::string_view country_code, std::string_view city,
                                  std::optional<int64_t> city_geonameid) {
  auto form = country_code_form(country_code);
  if (!form) return fail(invariant("REQUIRED:countryCode"));
  const std::string& code = *form;
  auto known = count_of(db, "SELECT count(*) FROM geo_countries WHERE iso2 = ?1", code);
  if (!known) return fail(known.error());
  if (*known == 0) return fail(invariant("COUNTRY_UNKNOWN"));
  if (trim_unicode(city).empty()) return fail(invariant("REQUIRED:city"));
  if (city_geonameid) {
    // Id and country are matched together, so an unknown city and one in another country give the
    // same refusal.
    auto n = sql::one<int64_t>(db, "SELECT count(*) FROM geo_cities WHERE geonameid = ?1 AND country_code = ?2",
                               *city_geonameid, code);
    if (!n) return fail(n.error());
    if (n->value_or(0) == 0) return fail(invariant("CITY_COUNTRY_MISMATCH"));
  }
  return {};
}

namespace {

// Shared by single and bulk inserts. ?9 fills both timestamps, and `insert_unit_with` must bind
// the nine parameters in this order.
constexpr std::string_view kUnitInsert =
    "INSERT INTO property_units (id, property_id, label, unit_type, occupancy_status, monthly_rent_minor, "
    "security_deposit_minor, surface_m2, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)";

// Checks one unit input against the property type and runs the prepared unit insert for it;
// answers the new unit's id.
Result<std::string> insert_unit_with(sql::Statement& st, std::string_view property_id, std::string_view property_type,
                                     const UnitInput& in) {
  // The trimmed label is both checked and stored, so a label of spaces fails as missing.
  std::string label(trim_unicode(in.label));
  if (label.empty()) return fail(invariant("REQUIRED:label"));
  if (in.monthly_rent_minor && *in.monthly_rent_minor < 0) return fail(invariant("NEGATIVE:monthlyRentMinor"));
  auto type = ensure_unit_type_allowed(property_type, in.unit_type);
  if (!type) return fail(type.error());
  auto status = validate_unit_status(in.occupancy_status);
  if (!status) return fail(status.error());
  std::string id = new_id();
  // Makes the prepared insert usable again for the next unit. Each of the nine parameters is bound
  // anew below, so nothing carries over from the unit before.
  st.reset();
  // A missing rent stays NULL, meaning not known, whereas a missing deposit is stored as 0.
  st.bind(1, id)
      .bind(2, property_id)
      .bind(3, label)
      .bind(4, *type)
      .bind(5, *status)
      .bind(6, in.monthly_rent_minor)
      .bind(7, in.security_deposit_minor.value_or(0))
      .bind(8, in.surface_m2)
      .bind(9, now_timestamp());
  if (auto r = st.run(); !r) return fail(r.error());
  return id;
}

}  // namespace

// Inserts and reads back one unit without checking the property as a whole; `create_unit_tx` does
// that afterwards.
Result<Unit> insert_unit_row(sqlite3* db, std::string_view property_id, std::string_view property_type,
                             const UnitInput& in) {
  auto st = sql::Statement::prepare(db, kUnitInsert);
  if (!st) return fail(st.error());
  auto id = insert_unit_with(*st, property_id, property_type, in);
  if (!id) return fail(id.error());
  auto unit = unit_by_id(db, *id);
  if (!unit) return fail(unit.error());
  if (!*unit) return fail(AppError::not_found("unit"));
  return std::move(**unit);
}

// Outside the manager profile the given `owner_id` is ignored and the self owner is used, and
// created if there is none yet. The answer is the owner actually recorded, which the "created"
// event of the property then names.
Result<std::string> insert_initial_ownership(sqlite3* db, const Organization& org, std::string_view property_id,
                                             const std::optional<std::string>& owner_id) {
  std::string owner;
  if (org.usage_profile != "manager") {
    auto self = ensure_self_owner(db, org);
    if (!self) return fail(self.error());
    owner = std::move(*self);
  } else {
    if (!owner_id) return fail(invariant("REQUIRED:ownerId"));
    // Refuses an archived owner as well as an unknown one, so a new property does not start out
    // with an owner no longer in use.
    auto found = get_active_owner(db, *owner_id);
    if (!found) return fail(found.error());
    owner = found->id;
  }
  // Both dates are NULL: the first period runs from the property's origin and is still open, which
  // is the row `current_ownership` looks for.
  if (auto r = sql::exec(db,
                         "INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, ends_on, created_at) "
                         "VALUES (?1, ?2, ?3, NULL, NULL, ?4)",
                         new_id(), property_id, owner, now_timestamp());
      !r)
    return fail(r.error());
  return owner;
}

// Writes the property, its units, the first ownership period and the audit event, in that order.
// The structure check comes after rows are inserted, so a refusal leaves them in the caller's
// transaction, which must then be rolled back.
Result<Property> create_property_tx(sqlite3* db, const PropertyInput& in, const std::optional<std::string>& owner_id) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  // Checked up front, so a missing or blank owner is reported before other input errors and before
  // any row is written.
  if (org->usage_profile == "manager" && (!owner_id || trim_unicode(*owner_id).empty()))
    return fail(invariant("REQUIRED:ownerId"));
  if (auto r = validate_currency(in.currency); !r) return fail(r.error());
  auto name = checked_property_name(in.name);
  if (!name) return fail(name.error());
  // Patrimony dates as the patrimony edit takes them: canonical, and not after today.
  const std::string today = today_for_organization(db);
  std::optional<std::string> acquisition_date, valuation_date;
  // Each tuple holds addresses, so one loop body can check both dates and write through to the two
  // variables above.
  for (auto [value, field, out] : {std::tuple{&in.acquisition_date, "acquisitionDate", &acquisition_date},
                                   std::tuple{&in.valuation_date, "valuationDate", &valuation_date}}) {
    if (!*value) continue;
    auto d = canonical_date_field(**value, field);
    if (!d) return fail(d.error());
    // The canonical form sorts like the calendar, so comparing text is enough. A date equal to
    // today passes, tomorrow's fails.
    if (*d > today) return fail(invariant(std::string("PATRIMONY_DATE_FUTURE:") + field));
    *out = std::move(*d);
  }
  if (auto r = validate_property_location(db, in.country_code, in.city, in.city_geonameid); !r) return fail(r.error());
  if (auto r = validate_property_type(in.category, in.property_type); !r) return fail(r.error());

  std::string id = new_id();
  std::string now = now_timestamp();
  if (auto r = sql::exec(
          db,
          "INSERT INTO properties (id, organization_id, name, category, property_type, address_line_1, address_line_2, "
          "city, city_geonameid, admin1_name, country_code, currency, acquisition_date, acquisition_cost_minor, "
          "current_value_minor, valuation_date, notes, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?18)",
          id, org->id, *name, in.category, in.property_type, in.address_line1, in.address_line2, trim_unicode(in.city),
          in.city_geonameid, in.admin1_name, upper_country_code(in.country_code), in.currency, acquisition_date,
          in.acquisition_cost_minor, in.current_value_minor, valuation_date, in.notes, now);
      !r)
    return fail(r.error());

  // The units as insert_unit_row writes them, through one prepared insert; the property read at
  // the end answers them.
  auto units = sql::Statement::prepare(db, kUnitInsert);
  if (!units) return fail(units.error());
  // Without units, one is made that carries the property's name and the default type. That
  // completes a single property; a multi one still lacks its second unit and is refused by the
  // structure check below with "MULTI_UNIT_MIN_TWO".
  if (in.units.empty()) {
    UnitInput unit;
    unit.label = *name;
    if (auto u = insert_unit_with(*units, id, in.property_type, unit); !u) return fail(u.error());
  }
  for (const auto& unit : in.units)
    if (auto u = insert_unit_with(*units, id, in.property_type, unit); !u) return fail(u.error());
  // Has to wait until the last unit is in: after the first of two units a multi property would
  // still look incomplete.
  if (auto r = check_property_structure(db, id); !r) return fail(r.error());
  auto owner = insert_initial_ownership(db, *org, id, owner_id);
  if (!owner) return fail(owner.error());
  if (auto r = insert_audit_event(db, "property", id, "created", nlohmann::json{{"name", in.name}, {"ownerId", *owner}});
      !r)
    return fail(r.error());
  // The new property is active, so the direct read answers what the active list holds for it.
  return find_property(db, id);
}

// The type is read from the stored property, so the caller cannot choose the rules the unit is
// held to. An archived property counts as not found.
Result<Unit> create_unit_tx(sqlite3* db, std::string_view property_id, const UnitInput& in) {
  auto row = sql::one<std::string>(db, "SELECT property_type FROM properties WHERE id = ?1 AND archived_at IS NULL",
                                   property_id);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("property"));
  const std::string& type = **row;
  auto unit = insert_unit_row(db, property_id, type, in);
  if (!unit) return fail(unit.error());
  // Counts the new unit too, so a second active unit on a single property fails here with
  // "SINGLE_UNIT_TYPE". The row is already inserted by then, and the caller must roll back.
  if (auto r = check_property_structure(db, property_id); !r) return fail(r.error());
  if (auto r = insert_audit_event(db, "unit", unit->id, "created",
                                  nlohmann::json{{"label", unit->label}, {"propertyId", property_id}});
      !r)
    return fail(r.error());
  return unit;
}

// Unknown and archived properties both give an empty answer, not an error.
Result<std::optional<std::string>> active_property_currency(sqlite3* db, std::string_view property_id) {
  return sql::one<std::string>(db, "SELECT currency FROM properties WHERE id = ?1 AND archived_at IS NULL",
                               property_id);
}

// Despite its name it answers yes or no. Leases have no direct link to the property and are
// reached through its units, archived ones included.
Result<bool> property_history_count(sqlite3* db, std::string_view property_id) {
  auto n = count_of(db,
                    "SELECT (SELECT count(*) FROM charges WHERE property_id = ?1) "
                    "+ (SELECT count(*) FROM payments WHERE property_id = ?1) "
                    "+ (SELECT count(*) FROM expenses WHERE property_id = ?1) "
                    "+ (SELECT count(*) FROM journal_entries WHERE property_id = ?1) "
                    "+ (SELECT count(*) FROM leases l JOIN property_units u ON u.id = l.unit_id "
                    "   WHERE u.property_id = ?1)",
                    property_id);
  if (!n) return fail(n.error());
  return *n > 0;
}

// ---- changing properties -----------------------------------------------------------------------

namespace {

using nlohmann::json;

// A present date in canonical form, not after today.
Result<std::optional<std::string>> checked_date(const std::optional<std::string>& value, std::string_view field,
                                                const std::string& today) {
  // No date is valid and stays absent, which clears the stored one when the caller writes it.
  if (!value) return std::optional<std::string>{};
  auto d = canonical_date_field(*value, field);
  if (!d) return fail(d.error());
  if (*d > today) return fail(invariant("PATRIMONY_DATE_FUTURE:" + std::string(field)));
  return std::optional<std::string>(std::move(*d));
}

}  // namespace

// The input is the complete new state, not a partial one: a field left empty erases what was
// stored. Input is checked before the transaction opens, so a refused edit never starts one.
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
  // Zero is allowed. With several negative amounts, the first in the order of the array is the one
  // reported.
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
  // Saving an unchanged form writes nothing: `updated_at` stays as it was and the history gets no
  // event.
  if (changes.empty()) return property;

  // Holds the row and its event together, so the amounts never change without a trace in the
  // history.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  if (auto r = sql::exec(db,
                         "UPDATE properties SET acquisition_date = ?2, acquisition_cost_minor = ?3, "
                         "acquisition_fees_minor = ?4, works_minor = ?5, current_value_minor = ?6, "
                         "valuation_date = ?7, updated_at = ?8 WHERE id = ?1",
                         property_id, *acquisition_date, in.acquisition_cost_minor, in.acquisition_fees_minor,
                         in.works_minor, in.current_value_minor, *valuation_date, now_timestamp());
      !r)
    return fail(r.error());
  // The currency goes along because the amounts are in minor units and cannot be read without it.
  json details = {{"changes", changes}, {"currency", p.currency}, {"name", p.name}};
  if (auto r = insert_audit_event(db, "property", property_id, "patrimony_updated", details); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return find_property(db, property_id);
}

// The checks run inside the transaction, so the history and units they look at are the ones the
// update acts on. The units loaded here keep their old types, which later steps use as the "from"
// values.
Result<Property> update_property(sqlite3* db, const std::string& property_id, const PropertyUpdateInput& in) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto loaded = find_property(db, property_id);
  if (!loaded) return fail(loaded.error());
  const Property& p = *loaded;
  // The full `validate_currency` is needed only for a new currency; keeping the stored one asks
  // just for `check_currency_format`.
  const bool currency_changes = in.currency != p.currency;
  if (auto r = currency_changes ? validate_currency(in.currency) : check_currency_format(in.currency); !r)
    return fail(r.error());
  std::string name(trim_unicode(in.name));
  if (name.empty()) return fail(invariant("REQUIRED:name"));
  if (char_count(name) < 2) return fail(invariant("TOO_SHORT:name|2"));
  if (auto r = validate_property_location(db, in.country_code, in.city, in.city_geonameid); !r) return fail(r.error());
  // Charges, payments and the other recorded rows hold amounts in the old currency, and changing
  // it would alter their meaning. Without such history the currency can still be changed.
  if (currency_changes) {
    auto history = property_history_count(db, property_id);
    if (!history) return fail(history.error());
    if (*history) return fail(invariant("CURRENCY_LOCKED"));
  }
  // Moving between single and multi changes how many units are required, which this edit does not
  // handle, so it is refused whatever the new type.
  if (in.category != p.category) return fail(invariant("PROPERTY_RESTRUCTURE_REQUIRED"));
  if (auto r = validate_property_type(in.category, in.property_type); !r) return fail(r.error());

  // One timestamp for the property and the units changed with it.
  const std::string now = now_timestamp();
  if (auto r = sql::exec(db,
                         "UPDATE properties SET name = ?2, property_type = ?3, address_line_1 = ?4, "
                         "address_line_2 = ?5, city = ?6, city_geonameid = ?7, admin1_name = ?8, country_code = ?9, "
                         "currency = ?10, notes = ?11, updated_at = ?12 WHERE id = ?1",
                         property_id, name, in.property_type, in.address_line1, in.address_line2,
                         trim_unicode(in.city), in.city_geonameid, in.admin1_name,
                         upper_country_code(in.country_code), in.currency, in.notes, now);
      !r)
    return fail(r.error());

  json unit_types = json::array();
  // The only unit follows the property: turning a "villa" into a "house" makes its unit a "house"
  // too, and corrections in the input are not used. The `<>` condition leaves a unit that already
  // fits untouched, with its old `updated_at`.
  if (in.category == "single") {
    auto type = ensure_unit_type_allowed(in.property_type, std::nullopt);
    if (!type) return fail(type.error());
    if (auto r = sql::exec(db,
                           "UPDATE property_units SET unit_type = ?2, updated_at = ?3 "
                           "WHERE property_id = ?1 AND archived_at IS NULL AND unit_type <> ?2",
                           property_id, *type, now);
        !r)
      return fail(r.error());
  } else {
    for (const auto& correction : in.unit_type_corrections) {
      // Searches the active units of this property alone, so an archived unit or one of another
      // property is reported as not found and cannot be changed from here.
      auto unit = std::find_if(p.units.begin(), p.units.end(), [&](const Unit& u) { return u.id == correction.unit_id; });
      if (unit == p.units.end()) return fail(AppError::not_found("unit"));
      auto type = ensure_unit_type_allowed(in.property_type, correction.unit_type);
      if (!type) return fail(type.error());
      // A correction to the type the unit already has causes neither a write nor an entry in the
      // event.
      if (*type == unit->unit_type) continue;
      if (auto r = sql::exec(db, "UPDATE property_units SET unit_type = ?2, updated_at = ?3 WHERE id = ?1", unit->id,
                             *type, now);
          !r)
        return fail(r.error());
      unit_types.push_back({{"from", unit->unit_type}, {"label", unit->label}, {"to", *type}, {"unitId", unit->id}});
    }
  }
  // Comes after the corrections, since a new property type may need them: turning an
  // "apartment_building" into an "office_building" fails while an active unit is still a "studio",
  // and passes once it is corrected to "office".
  if (auto r = check_property_structure(db, property_id); !r) return fail(r.error());

  // The event is written for each successful save. Type changes are added only when there are
  // some, and other edited fields are not listed.
  json details = {{"name", name}};
  if (in.property_type != p.property_type) details["propertyType"] = {{"from", p.property_type}, {"to", in.property_type}};
  if (!unit_types.empty()) details["unitTypes"] = unit_types;
  if (auto r = insert_audit_event(db, "property", property_id, "updated", details); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return find_property(db, property_id);
}

// Units keep their own archive marks, so restoring the property brings it back with the same
// active units.
Status archive_property(sqlite3* db, const std::string& property_id) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  // Leases on archived units count too: archiving the property would hide them all the same.
  auto leases = sql::one<int64_t>(db,
                                  "SELECT count(*) FROM leases l JOIN property_units u ON u.id = l.unit_id "
                                  "WHERE u.property_id = ?1 AND l.status = 'active'",
                                  property_id);
  if (!leases) return fail(leases.error());
  if (leases->value_or(0) > 0) return fail(invariant("cannot archive a property with active leases"));
  if (auto r = sql::exec(db, "UPDATE properties SET archived_at = ?2, updated_at = ?2 WHERE id = ?1 AND archived_at IS NULL",
                         property_id, now_timestamp());
      !r)
    return fail(r.error());
  // No changed row means the id is unknown or the property was already archived; both answer "not
  // found", and no second event is written.
  if (sqlite3_changes64(db) == 0) return fail(AppError::not_found("property"));
  if (auto r = insert_audit_event(db, "property", property_id, "archived", json::object()); !r) return fail(r.error());
  return tx->commit();
}

// The reverse of `archive_property`: an active property is "not found" here. The structure is not
// checked on the way back; a problem shows up in `structure_issue` of the property answered.
Result<Property> unarchive_property(sqlite3* db, const std::string& property_id) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  if (auto r = sql::exec(db,
                         "UPDATE properties SET archived_at = NULL, updated_at = ?2 WHERE id = ?1 AND archived_at IS NOT NULL",
                         property_id, now_timestamp());
      !r)
    return fail(r.error());
  if (sqlite3_changes64(db) == 0) return fail(AppError::not_found("property"));
  if (auto r = insert_audit_event(db, "property", property_id, "unarchived", json::object()); !r)
    return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return find_property(db, property_id);
}

// Meant for properties that were never used. Once there is history the deletion is refused, so
// recorded money and leases keep the property they refer to.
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
  // Runs in array order, children before the property itself. The statements share the one
  // parameter, so each must use ?1 for the property id.
  for (const char* text : deletes)
    if (auto r = sql::exec(db, text, property_id); !r) return fail(r.error());
  // Written after the row is gone, so the event names the property by its id and must not depend
  // on reading it again.
  if (auto r = insert_audit_event(db, "property", property_id, "deleted", json::object()); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return DeleteOutcome{true, false};
}

}  // namespace qm
