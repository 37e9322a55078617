// The rules and queries about one unit that its edit, archive, delete and the restructuring of
// its property share.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "domain/properties.h"
#include "wire/records/properties.h"

namespace qm {

// Whether one active unit may leave the property (the count includes that unit): "LAST_UNIT" for
// a single-unit property or a last unit, "UNIT_REMOVAL_BREAKS_MULTI" for one of exactly two.
Status check_unit_removal(sqlite3* db, std::string_view property_id);
// Whether a lease with status 'active' names the unit.
Result<bool> unit_has_active_lease(sqlite3* db, std::string_view unit_id);
// The number of leases with status 'active' that name the unit.
Result<int64_t> count_active_leases_on_unit(sqlite3* db, std::string_view unit_id);
// Leases of every status, plus charges, payments, expenses and journal lines naming the unit.
Result<int64_t> unit_history_count(sqlite3* db, std::string_view unit_id);
// The active leases on the property's active units.
Result<int64_t> active_lease_count(sqlite3* db, std::string_view property_id);
// The property of the unit, archived or not; "NOT_FOUND:unit" when there is no such unit.
Result<std::string> unit_property_id(sqlite3* db, std::string_view unit_id);

// ---- changing units ----------------------------------------------------------------------------
// Each runs in one transaction of its own with its audit event and answers the unit as stored.

// The edit of an active unit: label, type (one its property's type admits), status (an occupied
// unit stays occupied), rent, deposit and surface; the structure rule holds afterwards.
Result<Unit> update_unit(sqlite3* db, const std::string& unit_id, const UnitInput& in);
// Only a unit without history ("UNIT_HAS_HISTORY") that may leave its property, with its documents.
Result<DeleteOutcome> delete_unit(sqlite3* db, const std::string& unit_id);
// Archives (`archive`) or restores one unit: refused for an archive while a lease is active or
// when the property would break its structure, and for a restore of a unit of an archived property.
Result<Unit> set_unit_archived(sqlite3* db, const std::string& unit_id, bool archive);

}  // namespace qm
