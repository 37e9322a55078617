// The tenant facts: the raw payment history from which the user interface computes the tenant
// file and the reliability score, read in one pass for one tenant or for all of them.
#pragma once
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "wire/records/tenants.h"

namespace qm {

// The fixed condition, written for a lease `l` on its unit `u`, that holds when the owner bound
// as ?2 held the unit's property at some moment of the lease (its planned end, else the date of
// its end, else open).
std::string lease_owner_scope_sql();

// The texts of the statements of `load_tenant_facts` in the order it runs them: leases, charges,
// allocations, deposit settlements, receipts, other owners' leases; then those that
// `all_tenant_facts` reads in place of the charges and allocations: the listed charges, the
// confirmed payments that no reversal names, and the allocations (used to measure them bare).
std::vector<std::string> tenant_fact_statements();

// The facts of the tenant `tenant_id` (or of every tenant when none), restricted to what
// concerns the owner `owner_id` when one is given, keyed by tenant id. A tenant without any
// selected row has no entry. The same statements run whatever the number of tenants; the
// receipts are read only when asked and a tenant is given. Every value is bound (?1 the tenant,
// ?2 the owner).
Result<std::unordered_map<std::string, TenantFacts>> load_tenant_facts(sqlite3* db,
                                                                       std::optional<std::string_view> tenant_id,
                                                                       std::optional<std::string_view> owner_id,
                                                                       bool with_documents);

// The facts of one tenant, archived or not, with its receipts: NOT_FOUND:tenant.
Result<TenantFacts> tenant_facts(sqlite3* db, std::string_view tenant_id, std::optional<std::string_view> owner_id);

// The facts of every current tenant for the tenants list, by last name then first name: the
// charges with what was paid on them (no allocations, no receipts, none of the charges' texts).
// With `settled_rents_due_by` (a date), the rents paid in full and due on or before it are
// counted by days late instead of listed: the list's score needs no more of them, and the answer
// stays the size of what is still open. INVALID_DATE:settledRentsDueBy.
Result<std::vector<TenantListFacts>> all_tenant_facts(sqlite3* db, std::optional<std::string_view> owner_id,
                                                      std::optional<std::string_view> settled_rents_due_by =
                                                          std::nullopt);

}  // namespace qm
