// The change of a property's category: a single property turned multi-unit, or a multi-unit one
// turned single, with what becomes of its units and of their active leases.
#pragma once
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "domain/properties.h"
#include "wire/records/leases.h"
#include "wire/records/properties.h"
#include "wire/wire.h"

namespace qm {

// The answer of a restructuring: the property as stored after it, and the leases it ended.
struct RestructureOutcome {
  Property property;
  std::vector<Lease> ended_leases;
};

// The category, the type and each active unit (label order) with its status, rent and active lease.
Result<nlohmann::json> structure_snapshot(sqlite3* db, std::string_view property_id);
// The id of the unit's active lease; none when it has none.
Result<std::optional<std::string>> active_lease_of_unit(sqlite3* db, std::string_view unit_id);

// Restructures the property inside the caller's transaction (never commits): units, leases ended
// by `end_lease_tx`, category and type, the structure rule, one audit event. Answers the
// property and the ended leases as they stand once every write is done.
Result<RestructureOutcome> restructure_property_tx(sqlite3* db, const RestructureInput& input);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<RestructureOutcome> {
  static constexpr std::string_view name = "RestructureOutcome";
  static const std::vector<Field<RestructureOutcome>>& fields() {
    using R = RestructureOutcome;
    static const std::vector<Field<R>> f = {
        out("property", &R::property),
        out("endedLeases", &R::ended_leases),
    };
    return f;
  }
};

}  // namespace qm::wire
