// The money an owner holds for tenants: the security deposits collected on deposit charges and not
// yet settled, counted for the owner who received them, and the tenants' advances not yet applied.
// One count serves the owner statement, the dashboard, the reassignment preview and the check of
// the transfers of a change of owner.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qm {

// Per currency, the deposits `owner_id` holds at the end of `through` (inclusive), on one
// property or on all of them: the allocations to deposit charges of the payments the owner
// received (by the owner of the property on the receipt date), less those of the payments
// reversed (by the owner on the reversal date), less the settlements of the leases (by the owner
// on the settlement date), plus the deposits transferred to the owner and less those transferred
// away ("deposit_transfer" entries, by the owner of the entry). Without an owner, every owner's
// together. Currencies with nothing held are left out; a count below zero is kept, so that a
// mistake shows.
Result<std::map<std::string, int64_t>> deposits_held_by_owner(sqlite3* db, const std::optional<std::string>& owner_id,
                                                              std::string_view through,
                                                              const std::optional<std::string>& property_id = std::nullopt);

// Per currency, the tenants' advances `owner_id` holds on `property_id` at the end of `through`:
// the balance (credit less debit) of "tenant_prepayment" of the owner's entries on the property
// (advances received, applied, refunded, reversed and transferred). Currencies at 0 are left out.
Result<std::map<std::string, int64_t>> advances_held_by_owner(sqlite3* db, std::string_view owner_id,
                                                              std::string_view through, std::string_view property_id);

}  // namespace qm
