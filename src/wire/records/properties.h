// Wire records of a new property with its units, a unit, and their rows in a spreadsheet import.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/wire.h"

namespace qm {

// A unit of a property: the input of create_unit and update_unit, and the elements of
// PropertyInput::units.
struct UnitInput {
  std::string label;
  std::optional<std::string> unit_type;
  std::optional<std::string> occupancy_status;  // "vacant", "occupied" or "unavailable"
  std::optional<int64_t> monthly_rent_minor;
  std::optional<int64_t> security_deposit_minor;
  std::optional<double> surface_m2;  // square metres, fractions allowed
};

// A new property with its units: the input of create_property.
struct PropertyInput {
  std::string name;
  std::string category;  // "single" or "multi"
  std::string property_type;
  std::optional<std::string> address_line1;
  std::optional<std::string> address_line2;
  std::string city;
  std::optional<int64_t> city_geonameid;  // none for a city name typed freely
  std::optional<std::string> admin1_name;
  std::string country_code;
  std::string currency;
  std::optional<std::string> acquisition_date;
  std::optional<int64_t> acquisition_cost_minor;
  std::optional<int64_t> current_value_minor;
  std::optional<std::string> valuation_date;
  std::optional<std::string> notes;
  std::vector<UnitInput> units;
};

// One unit row of an import: a unit added to an existing property.
struct ImportUnitRow {
  int64_t line = 0;
  std::string property_id;
  UnitInput input;
};

// One property row of an import, with the units grouped under it.
struct ImportPropertyRow {
  int64_t line = 0;
  std::optional<std::string> owner_id;
  PropertyInput input;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<UnitInput> {
  static constexpr std::string_view name = "UnitInput";
  static const std::vector<Field<UnitInput>>& fields() {
    using R = UnitInput;
    static const std::vector<Field<R>> f = {
        req("label", &R::label),
        opt("unitType", &R::unit_type),
        opt("occupancyStatus", &R::occupancy_status),
        opt("monthlyRentMinor", &R::monthly_rent_minor),
        opt("securityDepositMinor", &R::security_deposit_minor),
        opt("surfaceM2", &R::surface_m2),
    };
    return f;
  }
};

template <>
struct Record<PropertyInput> {
  static constexpr std::string_view name = "PropertyInput";
  static const std::vector<Field<PropertyInput>>& fields() {
    using R = PropertyInput;
    static const std::vector<Field<R>> f = {
        req("name", &R::name),
        req("category", &R::category),
        req("propertyType", &R::property_type),
        opt("addressLine1", &R::address_line1),
        opt("addressLine2", &R::address_line2),
        req("city", &R::city),
        opt("cityGeonameid", &R::city_geonameid),
        opt("admin1Name", &R::admin1_name),
        req("countryCode", &R::country_code),
        req("currency", &R::currency),
        opt("acquisitionDate", &R::acquisition_date),
        opt("acquisitionCostMinor", &R::acquisition_cost_minor),
        opt("currentValueMinor", &R::current_value_minor),
        opt("valuationDate", &R::valuation_date),
        opt("notes", &R::notes),
        def("units", &R::units, std::vector<UnitInput>{}),
    };
    return f;
  }
};

template <>
struct Record<ImportUnitRow> {
  static constexpr std::string_view name = "ImportUnitRow";
  static const std::vector<Field<ImportUnitRow>>& fields() {
    using R = ImportUnitRow;
    static const std::vector<Field<R>> f = {
        req("line", &R::line),
        req("propertyId", &R::property_id),
        req("input", &R::input),
    };
    return f;
  }
};

template <>
struct Record<ImportPropertyRow> {
  static constexpr std::string_view name = "ImportPropertyRow";
  static const std::vector<Field<ImportPropertyRow>>& fields() {
    using R = ImportPropertyRow;
    static const std::vector<Field<R>> f = {
        req("line", &R::line),
        opt("ownerId", &R::owner_id),
        req("input", &R::input),
    };
    return f;
  }
};

}  // namespace qm::wire
