// The members of the wire records declared in properties.h.
#include "wire/records/properties.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

// Describes the wire keys of properties and units through their creation, edit, import,
// restructuring and deletion. Unit input is the shared building block: it stands alone, inside a
// new property, in an import row and among the new units of a restructuring. A change to its table
// therefore reaches all of these inputs.
const std::vector<Field<UnitInput>>& Record<UnitInput>::fields() {
  using R = UnitInput;
  // The surface is a floating-point number, whereas rent and deposit are whole minor units, so
  // money never passes through a fraction here.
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

const std::vector<Field<PropertyInput>>& Record<PropertyInput>::fields() {
  using R = PropertyInput;
  // A property sent without units gets an empty list rather than being refused for the missing
  // key.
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

const std::vector<Field<UnitTypeCorrection>>& Record<UnitTypeCorrection>::fields() {
  using R = UnitTypeCorrection;
  static const std::vector<Field<R>> f = {
      req("unitId", &R::unit_id),
      req("unitType", &R::unit_type),
  };
  return f;
}

const std::vector<Field<PropertyUpdateInput>>& Record<PropertyUpdateInput>::fields() {
  using R = PropertyUpdateInput;
  // Differs from creation on purpose of content: the acquisition and valuation keys are absent, as
  // those figures travel in PatrimonyInput, and corrections to unit types take the place of the
  // unit list.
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
      opt("notes", &R::notes),
      def("unitTypeCorrections", &R::unit_type_corrections, std::vector<UnitTypeCorrection>{}),
  };
  return f;
}

const std::vector<Field<DeleteOutcome>>& Record<DeleteOutcome>::fields() {
  using R = DeleteOutcome;
  // Both flags are output members, filled by the program and sent to the interface.
  static const std::vector<Field<R>> f = {
      out("deleted", &R::deleted),
      out("archived", &R::archived),
  };
  return f;
}

const std::vector<Field<ImportUnitRow>>& Record<ImportUnitRow>::fields() {
  using R = ImportUnitRow;
  static const std::vector<Field<R>> f = {
      req("line", &R::line),
      req("propertyId", &R::property_id),
      req("input", &R::input),
  };
  return f;
}

const std::vector<Field<ImportPropertyRow>>& Record<ImportPropertyRow>::fields() {
  using R = ImportPropertyRow;
  // The owner is optional and sits beside the property input, not inside it, because PropertyInput
  // has no owner key.
  static const std::vector<Field<R>> f = {
      req("line", &R::line),
      opt("ownerId", &R::owner_id),
      req("input", &R::input),
  };
  return f;
}

const std::vector<Field<RestructuredUnit>>& Record<RestructuredUnit>::fields() {
  using R = RestructuredUnit;
  // Here the unit type is required, while UnitInput leaves it optional. The lease decision and the
  // lease end are independent keys in this table, so it accepts "end" without the endLease record.
  static const std::vector<Field<R>> f = {
      req("unitId", &R::unit_id),
      req("label", &R::label),
      req("unitType", &R::unit_type),
      opt("monthlyRentMinor", &R::monthly_rent_minor),
      opt("securityDepositMinor", &R::security_deposit_minor),
      opt("surfaceM2", &R::surface_m2),
      opt("leaseDecision", &R::lease_decision),
      opt("endLease", &R::end_lease),
  };
  return f;
}

const std::vector<Field<RestructureInput>>& Record<RestructureInput>::fields() {
  using R = RestructureInput;
  // One record serves both directions, so the keys of either direction can be left out: the lists
  // become empty and the kept unit stays unset. Only the property and its target type are
  // required.
  static const std::vector<Field<R>> f = {
      req("propertyId", &R::property_id),
      req("targetPropertyType", &R::target_property_type),
      def("existingUnits", &R::existing_units, std::vector<RestructuredUnit>{}),
      def("newUnits", &R::new_units, std::vector<UnitInput>{}),
      opt("keepUnitId", &R::keep_unit_id),
      opt("keptUnitLabel", &R::kept_unit_label),
      def("deleteUnitIds", &R::delete_unit_ids, std::vector<std::string>{}),
      def("archiveUnitIds", &R::archive_unit_ids, std::vector<std::string>{}),
  };
  return f;
}

const std::vector<Field<PatrimonyInput>>& Record<PatrimonyInput>::fields() {
  using R = PatrimonyInput;
  // Because a missing key clears its stored figure, a caller changing one value must send the
  // other five again. Sending only currentValueMinor would clear both dates, the acquisition cost,
  // the fees and the works.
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

}  // namespace qm::wire
