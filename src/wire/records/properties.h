// Wire records of a new property with its units, a unit, the edit of a property, their rows in a
// spreadsheet import, and the answer of a delete command.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/records/leases.h"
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

// The type wanted for one active unit of a multi-unit property, sent with its edit.
struct UnitTypeCorrection {
  std::string unit_id;
  std::string unit_type;
};

// The edit of an existing property: the input of update_property.
struct PropertyUpdateInput {
  std::string name;
  std::string category;  // must be the stored category
  std::string property_type;
  std::optional<std::string> address_line1;
  std::optional<std::string> address_line2;
  std::string city;
  std::optional<int64_t> city_geonameid;
  std::optional<std::string> admin1_name;
  std::string country_code;
  std::string currency;
  std::optional<std::string> notes;
  std::vector<UnitTypeCorrection> unit_type_corrections;  // read for a multi-unit property only
};

// The six patrimony figures as entered; an absent or null key clears the stored figure.
struct PatrimonyInput {
  std::optional<std::string> acquisition_date;
  std::optional<int64_t> acquisition_cost_minor;
  std::optional<int64_t> acquisition_fees_minor;
  std::optional<int64_t> works_minor;
  std::optional<int64_t> current_value_minor;
  std::optional<std::string> valuation_date;
};

// The answer of a delete command: removed for good, or archived instead.
struct DeleteOutcome {
  bool deleted = false;
  bool archived = false;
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

// What becomes of a unit that a single property already has when it turns multi-unit.
struct RestructuredUnit {
  std::string unit_id;
  std::string label;
  std::string unit_type;
  std::optional<int64_t> monthly_rent_minor;  // none: the stored rent stays
  std::optional<int64_t> security_deposit_minor;
  std::optional<double> surface_m2;
  std::optional<std::string> lease_decision;  // "keep" or "end", for a unit with an active lease
  std::optional<EndLeaseInput> end_lease;     // the end of that lease with "end"
};

// The change of a property's category: towards multi the existing units and the new ones,
// towards single the kept unit and what becomes of the others.
struct RestructureInput {
  std::string property_id;
  std::string target_property_type;
  std::vector<RestructuredUnit> existing_units;
  std::vector<UnitInput> new_units;
  std::optional<std::string> keep_unit_id;
  std::optional<std::string> kept_unit_label;
  std::vector<std::string> delete_unit_ids;
  std::vector<std::string> archive_unit_ids;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<UnitInput> {
  static constexpr std::string_view name = "UnitInput";
  static const std::vector<Field<UnitInput>>& fields();
};

template <>
struct Record<PropertyInput> {
  static constexpr std::string_view name = "PropertyInput";
  static const std::vector<Field<PropertyInput>>& fields();
};

template <>
struct Record<UnitTypeCorrection> {
  static constexpr std::string_view name = "UnitTypeCorrection";
  static const std::vector<Field<UnitTypeCorrection>>& fields();
};

template <>
struct Record<PropertyUpdateInput> {
  static constexpr std::string_view name = "PropertyUpdateInput";
  static const std::vector<Field<PropertyUpdateInput>>& fields();
};

template <>
struct Record<DeleteOutcome> {
  static constexpr std::string_view name = "DeleteOutcome";
  static const std::vector<Field<DeleteOutcome>>& fields();
};

template <>
struct Record<ImportUnitRow> {
  static constexpr std::string_view name = "ImportUnitRow";
  static const std::vector<Field<ImportUnitRow>>& fields();
};

template <>
struct Record<ImportPropertyRow> {
  static constexpr std::string_view name = "ImportPropertyRow";
  static const std::vector<Field<ImportPropertyRow>>& fields();
};

template <>
struct Record<RestructuredUnit> {
  static constexpr std::string_view name = "RestructuredUnit";
  static const std::vector<Field<RestructuredUnit>>& fields();
};

template <>
struct Record<RestructureInput> {
  static constexpr std::string_view name = "RestructureInput";
  static const std::vector<Field<RestructureInput>>& fields();
};

template <>
struct Record<PatrimonyInput> {
  static constexpr std::string_view name = "PatrimonyInput";
  static const std::vector<Field<PatrimonyInput>>& fields();
};

}  // namespace qm::wire
