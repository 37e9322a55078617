// Properties and their units: the vocabulary of kinds, the structure rule, and the records the
// user interface receives.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "wire/records/properties.h"
#include "wire/wire.h"

namespace qm {

// ---- kinds and the structure rule ------------------------------------------------------------

// "single" or "multi" for one of the 19 property types, else none.
std::optional<std::string_view> property_category(std::string_view property_type);
// The unit types a property type admits, the default first; never empty.
const std::vector<std::string_view>& allowed_unit_types(std::string_view property_type);
// "PROPERTY_TYPE_UNKNOWN", then "TYPE_CATEGORY_MISMATCH".
Status validate_property_type(std::string_view category, std::string_view property_type);
// The unit type to store for a unit of that property type, or "UNIT_TYPE_NOT_ALLOWED".
Result<std::string> ensure_unit_type_allowed(std::string_view property_type, const std::optional<std::string>& unit_type);
// "vacant" or "unavailable", or "STATUS_OCCUPIED_DERIVED" / "UNIT_STATUS_UNKNOWN".
Result<std::string> validate_unit_status(const std::optional<std::string>& status);

// (label, unit type) of one active unit.
using ActiveUnit = std::pair<std::string, std::string>;
// None when the structure is sound, else its structure code; `units` in byte order of the label.
std::optional<std::string> validate_property_structure(std::string_view category, std::string_view property_type,
                                                       const std::vector<ActiveUnit>& units);
// The active units of a property, ordered by label.
Result<std::vector<ActiveUnit>> active_unit_types(sqlite3* db, std::string_view property_id);
// The rule applied to a stored property: the code as an invariant, or "NOT_FOUND:property".
Status check_property_structure(sqlite3* db, std::string_view property_id);

struct StructureIssue {
  std::string property_id;
  std::string name;
  std::string category;
  std::string property_type;
  std::string code;
  int64_t active_units = 0;
};
// Every active property whose stored structure breaks the rule, in byte order of the name.
Result<std::vector<StructureIssue>> property_structure_issues(sqlite3* db);

// ---- records ---------------------------------------------------------------------------------

struct Unit {
  std::string id;
  std::string property_id;
  std::string label;
  std::string unit_type;
  std::string occupancy_status;
  std::optional<int64_t> monthly_rent_minor;
  int64_t security_deposit_minor = 0;
  std::optional<double> surface_m2;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> archived_at;
  bool has_history = false;
};

struct Property {
  std::string id;
  std::string organization_id;
  std::string name;
  std::string category;
  std::string property_type;
  std::optional<std::string> address_line1;
  std::optional<std::string> address_line2;
  std::string city;
  std::optional<int64_t> city_geonameid;
  std::optional<std::string> admin1_name;
  std::optional<std::string> admin1_name_fr;
  std::string country_code;
  std::optional<std::string> country_name_fr;
  std::optional<std::string> country_name_en;
  std::string currency;
  std::optional<std::string> acquisition_date;
  std::optional<int64_t> acquisition_cost_minor;
  std::optional<int64_t> acquisition_fees_minor;
  std::optional<int64_t> works_minor;
  std::optional<int64_t> current_value_minor;
  std::optional<std::string> valuation_date;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> archived_at;
  bool has_history = false;
  std::vector<Unit> units;
  std::vector<Unit> archived_units;
  std::optional<std::string> structure_issue;
  std::optional<std::string> owner_id;
  std::optional<std::string> owner_name;
};

// Every property with its units: active ones newest first, then (when asked) the archived ones.
Result<std::vector<Property>> load_properties(sqlite3* db, bool include_archived);
// The property with that id, archived or not; "NOT_FOUND:property" when there is none.
Result<Property> find_property(sqlite3* db, std::string_view property_id);
// The unit with that id from all its columns (`hasHistory` false); none when there is no row.
Result<std::optional<Unit>> unit_by_id(sqlite3* db, std::string_view unit_id);
// The property with that id in a loaded list, or none.
std::optional<Property> pick_property(const std::vector<Property>& list, std::string_view property_id);
// None becomes "NOT_FOUND:property".
Result<Property> property_or_not_found(std::optional<Property> property);

// ---- creating properties and units -------------------------------------------------------------
// Each runs inside the caller's open transaction: it neither begins, commits nor rolls back, and
// after a failure it may have written some rows that the caller's rollback undoes.

struct Organization;

// The country code of a location as stored: two ASCII letters upper-cased (the organization's
// rule, `country_code_form`); a text that is not one is kept as received (validation refuses it).
std::string upper_country_code(std::string_view code);
// "REQUIRED:countryCode" (not two ASCII letters), "COUNTRY_UNKNOWN", "REQUIRED:city",
// then "CITY_COUNTRY_MISMATCH" for a city reference that is not a city of that country.
Status validate_property_location(sqlite3* db, std::string_view country_code, std::string_view city,
                                  std::optional<int64_t> city_geonameid);
// Checks one unit input against the property type and inserts it; answers the stored unit.
Result<Unit> insert_unit_row(sqlite3* db, std::string_view property_id, std::string_view property_type,
                             const UnitInput& in);
// The first ownership period of a new property, open at both ends: the self owner outside the
// manager profile, else the owner named (required, known, not archived). Answers the owner's id.
Result<std::string> insert_initial_ownership(sqlite3* db, const Organization& org, std::string_view property_id,
                                             const std::optional<std::string>& owner_id);
// A new property with its units (one default unit when none is given), its first ownership
// period and its "created" audit event; answers the property as listed.
Result<Property> create_property_tx(sqlite3* db, const PropertyInput& in, const std::optional<std::string>& owner_id);
// One more unit of an active property, with its "created" audit event.
Result<Unit> create_unit_tx(sqlite3* db, std::string_view property_id, const UnitInput& in);
// The currency of the active property with that id; none when there is no such property.
Result<std::optional<std::string>> active_property_currency(sqlite3* db, std::string_view property_id);
// Whether the property has any history: a charge, payment, expense or journal entry of the
// property, or a lease on any of its units (archived ones included), whatever their status.
Result<bool> property_history_count(sqlite3* db, std::string_view property_id);

// ---- changing properties -----------------------------------------------------------------------
// Each runs in one transaction of its own with its audit event.

// The edit of a property: name, type, address, currency (only while it has no history) and,
// for a multi-unit property, the type corrections of its units; a change of category is
// refused ("PROPERTY_RESTRUCTURE_REQUIRED"). Answers the property as stored.
Result<Property> update_property(sqlite3* db, const std::string& property_id, const PropertyUpdateInput& in);
// The six patrimony figures (dates not after today, amounts not negative); no write and no
// event when nothing changes. Answers the property as stored.
Result<Property> update_patrimony(sqlite3* db, const std::string& property_id, const PatrimonyInput& in);
// Refused while a lease of any of its units is active; "NOT_FOUND:property" for one already archived.
Status archive_property(sqlite3* db, const std::string& property_id);
// "NOT_FOUND:property" for one that is not archived.
Result<Property> unarchive_property(sqlite3* db, const std::string& property_id);
// Only a property without history ("PROPERTY_HAS_HISTORY"), with its units, documents and periods.
Result<DeleteOutcome> delete_property(sqlite3* db, const std::string& property_id);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<StructureIssue> {
  static constexpr std::string_view name = "StructureIssue";
  static const std::vector<Field<StructureIssue>>& fields() {
    using R = StructureIssue;
    static const std::vector<Field<R>> f = {
        out("propertyId", &R::property_id), out("name", &R::name),  out("category", &R::category),
        out("propertyType", &R::property_type), out("code", &R::code), out("activeUnits", &R::active_units),
    };
    return f;
  }
};

template <>
struct Record<Unit> {
  static constexpr std::string_view name = "Unit";
  static const std::vector<Field<Unit>>& fields() {
    using R = Unit;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("propertyId", &R::property_id),
        out("label", &R::label),
        out("unitType", &R::unit_type),
        out("occupancyStatus", &R::occupancy_status),
        opt("monthlyRentMinor", &R::monthly_rent_minor),
        out("securityDepositMinor", &R::security_deposit_minor),
        opt("surfaceM2", &R::surface_m2),
        out("createdAt", &R::created_at),
        out("updatedAt", &R::updated_at),
        opt("archivedAt", &R::archived_at),
        out("hasHistory", &R::has_history),
    };
    return f;
  }
};

template <>
struct Record<Property> {
  static constexpr std::string_view name = "Property";
  static const std::vector<Field<Property>>& fields() {
    using R = Property;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("organizationId", &R::organization_id),
        out("name", &R::name),
        out("category", &R::category),
        out("propertyType", &R::property_type),
        opt("addressLine1", &R::address_line1),
        opt("addressLine2", &R::address_line2),
        out("city", &R::city),
        opt("cityGeonameid", &R::city_geonameid),
        opt("admin1Name", &R::admin1_name),
        opt("admin1NameFr", &R::admin1_name_fr),
        out("countryCode", &R::country_code),
        opt("countryNameFr", &R::country_name_fr),
        opt("countryNameEn", &R::country_name_en),
        out("currency", &R::currency),
        opt("acquisitionDate", &R::acquisition_date),
        opt("acquisitionCostMinor", &R::acquisition_cost_minor),
        opt("acquisitionFeesMinor", &R::acquisition_fees_minor),
        opt("worksMinor", &R::works_minor),
        opt("currentValueMinor", &R::current_value_minor),
        opt("valuationDate", &R::valuation_date),
        opt("notes", &R::notes),
        out("createdAt", &R::created_at),
        out("updatedAt", &R::updated_at),
        opt("archivedAt", &R::archived_at),
        out("hasHistory", &R::has_history),
        out("units", &R::units),
        out("archivedUnits", &R::archived_units),
        opt("structureIssue", &R::structure_issue),
        opt("ownerId", &R::owner_id),
        opt("ownerName", &R::owner_name),
    };
    return f;
  }
};

}  // namespace qm::wire
