// The tenant directory: the people who rent, or once rented, the organization's units, with
// their identity, their two unique contacts, free notes and optional personal details.
#pragma once
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "storage/sqlite.h"
#include "wire/records/tenants.h"

namespace qm {

// The identity checks of a creation and an update, stopping at the first failure:
// REQUIRED:lastName, REQUIRED:firstName, PHONE_FORMAT:phoneE164. A telephone must be "+" and at
// least seven digits, nothing else; its first digit is left to the table's CHECK.
Status check_tenant_identity(const TenantInput& in);

// A stored e-mail: trimmed of Unicode white space and lower-cased (`unicode_lower`); none when
// nothing is left.
std::optional<std::string> normalized_tenant_email(const std::optional<std::string>& email);

// The tenant of a row of "SELECT * FROM tenants", its columns read by name.
Tenant read_tenant_row(const sql::Statement& row);

// The tenant of that id, archived or not; NOT_FOUND:tenant when there is none.
Result<Tenant> get_tenant(sqlite3* db, std::string_view id);

// Creates one tenant inside the caller's transaction: the organization (NOT_FOUND:organization),
// the identity checks, the row, the "created" audit event (no detail), then the stored tenant.
// A contact already held by a current tenant of the organization fails the insert
// (CONFLICT:TENANT_EMAIL / CONFLICT:TENANT_PHONE once rendered).
Result<Tenant> create_tenant_tx(sqlite3* db, const TenantInput& in);

// Changes the identity, contacts and notes of the current tenant `id` inside the caller's
// transaction; the details stay. The identity checks come first, NOT_FOUND:tenant after the
// write found no current row. Always sets updated_at and appends one "updated" event.
Result<Tenant> update_tenant_tx(sqlite3* db, std::string_view id, const TenantInput& in);

// What a deletion did: the row removed, or (the tenant having a lease or a payment) archived.
struct TenantRemoval {
  bool deleted = false;
  bool archived = false;
};

// Deletes the current tenant `id` when no lease and no payment names it, else archives it,
// inside the caller's transaction: NOT_FOUND:tenant, TENANT_HAS_ACTIVE_LEASE.
Result<TenantRemoval> delete_tenant_tx(sqlite3* db, std::string_view id);

// The current tenants by last name, then first name, in byte order.
// The tenants in name order; archived ones only when asked for.
Result<std::vector<Tenant>> list_tenants(sqlite3* db, bool include_archived = false);

// True when the ten details are pairwise equal: both absent, or both present and the same bytes.
bool same_tenant_details(const TenantDetails& a, const TenantDetails& b);

// Normalises and checks the details, then writes the whole set to the current tenant `id` when
// at least one value differs from the stored one, with one "details_updated" event naming the
// changed keys (never their values). Runs inside the caller's transaction. Failures in order:
// TOO_LONG:<key>|<limit>, PHONE_FORMAT:<key> (first failing detail), UNKNOWN_VALUE:idDocumentType,
// REQUIRED:idDocumentType, NOT_FOUND:tenant.
Status update_tenant_details_tx(sqlite3* db, std::string_view id, const TenantDetails& details);

}  // namespace qm
