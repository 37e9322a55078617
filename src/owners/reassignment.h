// Giving a property to another owner, since its origin or from a date, with the transfer of the
// security deposits the former owner held on it.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "domain/ownership.h"
#include "storage/sqlite.h"
#include "wire/records/journal.h"
#include "wire/records/owners.h"
#include "wire/wire.h"

namespace qm {

// A charge due before the change date that keeps a dated change from going through.
struct BlockingCharge {
  std::string charge_id;
  std::string description;
  std::string due_date;
  std::string currency;
  int64_t outstanding_minor = 0;
  bool settled_after = false;  // a confirmed payment received on or after the date settles it
};

// What the current owner holds for the tenants of the property in one currency: the collected
// security deposits, and the tenants' advances not yet applied. Both move with the property.
struct DepositHeld {
  std::string currency;
  int64_t amount_minor = 0;
  int64_t advances_minor = 0;
};

// A charge that falls due on or after the change date and is in the current owner's books: issued
// there before the date, or collected there before it. It is the new owner's, and moves with the
// property: its revenue (when issued before the date), what the current owner collected of it,
// and the receivable between the two.
struct MovedCharge {
  std::string charge_id;
  std::string description;
  std::string due_date;
  std::string currency;
  std::optional<std::string> lease_id;
  std::optional<std::string> unit_id;
  std::string category;
  int64_t amount_minor = 0;
  int64_t revenue_minor = 0;    // the amount when the current owner issued it, else 0
  int64_t collected_minor = 0;  // what the current owner collected of it before the date
};

struct ReassignmentPreview {
  std::string current_owner_id;
  bool since_origin_allowed = false;
  std::optional<std::string> closed_until;
  std::vector<BlockingCharge> blocking;
  // One entry per currency the change moves money in (deposits, advances, moved charges).
  std::vector<DepositHeld> deposits_held;
  std::vector<MovedCharge> charges_moved;
};

// Reads the six columns of a blocking charge by position.
BlockingCharge read_blocking_charge_row(const sql::Statement& row);

// Debits (`debit` true) or credits of the entry's lines on `role` ("security_deposit_liability"
// unless told).
int64_t deposit_liability_total(const JournalEntryDraft& entry, bool debit,
                                std::string_view role = "security_deposit_liability");

// What a change of owner of `property_id` to `new_owner` (optional) from `from` (optional,
// trimmed by the caller) would meet. Without a date both lists are empty.
Result<ReassignmentPreview> compute_reassignment_preview(sqlite3* db, std::string_view property_id,
                                                         const std::optional<std::string>& new_owner,
                                                         const std::optional<std::string>& from);

// Performs the change inside the caller's transaction and answers the property's periods after it.
Result<std::vector<PropertyOwnership>> assign_property_owner(sqlite3* db, const AssignInput& in);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<BlockingCharge> {
  static constexpr std::string_view name = "BlockingCharge";
  static const std::vector<Field<BlockingCharge>>& fields() {
    using R = BlockingCharge;
    static const std::vector<Field<R>> f = {
        out("chargeId", &R::charge_id),   out("description", &R::description),
        out("dueDate", &R::due_date),     out("currency", &R::currency),
        out("outstandingMinor", &R::outstanding_minor), out("settledAfter", &R::settled_after),
    };
    return f;
  }
};

template <>
struct Record<DepositHeld> {
  static constexpr std::string_view name = "DepositHeld";
  static const std::vector<Field<DepositHeld>>& fields() {
    using R = DepositHeld;
    static const std::vector<Field<R>> f = {out("currency", &R::currency), out("amountMinor", &R::amount_minor),
                                            out("advancesMinor", &R::advances_minor)};
    return f;
  }
};

template <>
struct Record<MovedCharge> {
  static constexpr std::string_view name = "MovedCharge";
  static const std::vector<Field<MovedCharge>>& fields() {
    using R = MovedCharge;
    static const std::vector<Field<R>> f = {
        out("chargeId", &R::charge_id),     out("description", &R::description),
        out("dueDate", &R::due_date),       out("currency", &R::currency),
        opt("leaseId", &R::lease_id),       opt("unitId", &R::unit_id),
        out("category", &R::category),      out("amountMinor", &R::amount_minor),
        out("revenueMinor", &R::revenue_minor), out("collectedMinor", &R::collected_minor),
    };
    return f;
  }
};

template <>
struct Record<ReassignmentPreview> {
  static constexpr std::string_view name = "ReassignmentPreview";
  static const std::vector<Field<ReassignmentPreview>>& fields() {
    using R = ReassignmentPreview;
    static const std::vector<Field<R>> f = {
        out("currentOwnerId", &R::current_owner_id),
        out("sinceOriginAllowed", &R::since_origin_allowed),
        opt("closedUntil", &R::closed_until),
        out("blocking", &R::blocking),
        out("depositsHeld", &R::deposits_held),
        out("chargesMoved", &R::charges_moved),
    };
    return f;
  }
};

}  // namespace qm::wire
