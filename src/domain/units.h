// The rules and queries about one unit that its edit, archive, delete and the restructuring of
// its property share.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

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

}  // namespace qm
