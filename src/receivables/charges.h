// Charges: the receivables of the leases. Every charge enters through `insert_charges_tx` with
// the journal entry that records it; its paid amount and status follow the allocations of
// confirmed payments (`recompute_charge_status`) and the date (`refresh_overdue_charges`).
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "storage/sqlite.h"
#include "wire/records/charges.h"
#include "wire/wire.h"

namespace qm {

// A stored charge as the core answers it.
struct Charge {
  std::string id;
  std::string property_id;
  std::optional<std::string> unit_id;
  std::optional<std::string> lease_id;
  std::optional<std::string> parent_charge_id;
  std::string category;
  std::string description;
  std::string currency;
  int64_t amount_minor = 0;
  int64_t amount_paid_minor = 0;
  std::string due_date;
  std::optional<std::string> period_start;
  std::optional<std::string> period_end;
  std::string status;
  std::string source;
  std::optional<int64_t> policy_basis_points;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> cancelled_at;
  std::optional<std::string> cancellation_reason;
};

// The charge of a row of `SELECT * FROM charges …`, read by column name.
Charge read_charge_row(const sql::Statement& row);
// The charge `id`; NOT_FOUND:charge <id> when there is none.
Result<Charge> charge_by_id(sqlite3* db, std::string_view id);
// Rewrites the paid amount and the status of one charge from the allocations of confirmed
// payments (less what lease ends gave back to the advance) and the deposit withheld for it, as of
// `as_of`. Inside the caller's transaction. Refuses an overpayment:
// "charge <id> would be overpaid (<sum> > <amount>)".
Status recompute_charge_status(sqlite3* db, std::string_view id, std::string_view as_of);

// Posts an entry of a charge (its issue, its cancellation, the advance applied to it or given
// back): a charge and what settles it count for the owner of the property on its due date, so
// the entry names that owner when the property changes hands between the entry's date and the
// due date.
Result<std::string> post_charge_entry(sqlite3* db, std::string_view organization_id, const JournalEntryDraft& entry,
                                      std::string_view property_id, std::string_view due_date);

// Stores a batch of charges with their entries inside the caller's transaction (never commits).
// A charge the table already holds (its id, or the one-rent-per-period and one-fee-per-rent
// rules) is skipped; anything else refused fails the whole batch.
Result<ChargeInsertOutcome> insert_charges_tx(sqlite3* db, const std::vector<ChargeWithEntry>& items,
                                              std::string_view as_of);

// The charges matching `filter`, latest due date first, at most its clamped limit (500 when absent).
Result<std::vector<Charge>> list_charges(sqlite3* db, const ChargeFilter& filter);

// Cancels one charge that received nothing, with its reversing entry, in one transaction; answers
// the charge as stored after the commit.
Result<Charge> cancel_charge(sqlite3* db, const CancelChargeInput& in);

// The row limit of a charge listing: absent 500, else clamped to 1 … 50,000.
int64_t charge_list_limit(std::optional<int64_t> limit);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<Charge> {
  static constexpr std::string_view name = "Charge";
  static const std::vector<Field<Charge>>& fields() {
    using R = Charge;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("propertyId", &R::property_id),
        opt("unitId", &R::unit_id),
        opt("leaseId", &R::lease_id),
        opt("parentChargeId", &R::parent_charge_id),
        out("category", &R::category),
        out("description", &R::description),
        out("currency", &R::currency),
        out("amountMinor", &R::amount_minor),
        out("amountPaidMinor", &R::amount_paid_minor),
        out("dueDate", &R::due_date),
        opt("periodStart", &R::period_start),
        opt("periodEnd", &R::period_end),
        out("status", &R::status),
        out("source", &R::source),
        opt("policyBasisPoints", &R::policy_basis_points),
        out("createdAt", &R::created_at),
        out("updatedAt", &R::updated_at),
        opt("cancelledAt", &R::cancelled_at),
        opt("cancellationReason", &R::cancellation_reason),
    };
    return f;
  }
};

}  // namespace qm::wire
