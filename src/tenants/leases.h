// Leases: the lease query and its record, contract references, the creation of a lease (typed in
// or imported, possibly already ended) and the change of an active lease's terms. Every operation
// runs inside the caller's transaction and neither commits nor rolls back.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "storage/sqlite.h"
#include "wire/records/leases.h"

namespace qm {

// ---- the lease query -------------------------------------------------------------------------

// One row of the lease query as a Lease, each column read by its name.
Lease read_lease_row(const sql::Statement& row);
// The lease with that id; "NOT_FOUND:lease" when there is none.
Result<Lease> lease_by_id(sqlite3* db, std::string_view lease_id);
// Every lease: the active ones first, then the others, each group latest start first.
Result<std::vector<Lease>> list_leases(sqlite3* db);

// ---- contract references ---------------------------------------------------------------------

// The next generated reference "WF-BAIL-<year>-<number of six digits or more>", the counter
// first raised above every number already used in that form. Advances the counter.
Result<std::string> next_lease_reference(sqlite3* db, std::string_view year);
// Whether any lease, whatever its status, has exactly that reference; `except_lease` is left out.
Result<bool> lease_reference_taken(sqlite3* db, std::string_view reference,
                                   std::optional<std::string_view> except_lease = std::nullopt);

// ---- creation --------------------------------------------------------------------------------

// The occupancy status of a unit that is not archived; none when there is no such unit.
Result<std::optional<std::string>> unit_occupancy_status(sqlite3* db, std::string_view unit_id);
// Whether a tenant that is not archived has that id.
Result<bool> active_tenant_exists(sqlite3* db, std::string_view tenant_id);
// The latest end among the active and ended leases of the unit that meet the closed interval
// [starts_on, ends_on or open]; none when no lease with a known end meets it.
Result<std::optional<std::string>> overlapping_lease_end(sqlite3* db, std::string_view unit_id,
                                                         std::string_view starts_on,
                                                         const std::optional<std::string>& ends_on);

// Creates a lease and answers it. Without `ended_on` the lease is active and its unit becomes
// occupied at the lease's rent and deposit; with it (a canonical date) the lease is stored
// already ended on that date and the unit is left as it is.
Result<Lease> create_lease_tx(sqlite3* db, const LeaseInput& input,
                              const std::optional<std::string>& ended_on = std::nullopt);
// An imported lease whose end lies in the past: `ended_on` is checked as the field "endedOn",
// then the lease is created ended on it.
Result<Lease> import_ended_lease(sqlite3* db, const LeaseInput& input, std::string_view ended_on);

// ---- change of terms -------------------------------------------------------------------------

// Replaces the terms of an active lease, carries the rent and deposit to its unit, records the
// audit event and answers the lease as stored.
Result<Lease> update_lease_tx(sqlite3* db, std::string_view lease_id, const LeaseUpdateInput& input);

}  // namespace qm
