// Deposit settlements: the refund and the withholding of the deposit still held on an ended
// lease, one append-only row with its "deposit_return" journal entry.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "storage/sqlite.h"
#include "wire/records/journal.h"
#include "wire/records/leases.h"
#include "wire/wire.h"

namespace qm {

// A stored settlement.
struct DepositSettlement {
  std::string id;
  std::string lease_id;
  int64_t collected_minor = 0;  // the deposit held when it was settled
  int64_t refunded_minor = 0;
  int64_t withheld_minor = 0;
  std::optional<std::string> method;
  std::string settled_on;
  std::optional<std::string> note;
  std::string created_at;
  int64_t advance_refunded_minor = 0;  // the tenant's advance refunded with the deposit
};

// The settlement of a row of the columns id, lease_id, collected_minor, refunded_minor,
// withheld_minor, method, settled_on, note, created_at, advance_refunded_minor, in that order.
DepositSettlement read_deposit_settlement_row(const sql::Statement& row);
// The settlement `id`; "NOT_FOUND:deposit_settlement" when there is none.
Result<DepositSettlement> deposit_settlement_by_id(sqlite3* db, std::string_view id);
// The lease's settlements by settlement date; empty for a lease without any, existing or not.
Result<std::vector<DepositSettlement>> list_deposit_settlements(sqlite3* db, std::string_view lease_id);

// Debit minus credit over the "security_deposit_liability" lines; none when the sum leaves the
// 64-bit range (such an entry can never match an amount).
std::optional<int64_t> deposit_liability_released(const std::vector<JournalLineDraft>& lines);

// What a settlement takes from the advance and from the withholding for one open charge.
struct SettledCharge {
  std::string charge_id;
  int64_t from_advance_minor = 0;
  int64_t from_deposit_minor = 0;
};

// How the advance `advance` and the withholding `withheld` settle the lease's open charges other
// than deposits, oldest due first: the advance first, then the withholding. Reads only.
Result<std::vector<SettledCharge>> settlement_charges(sqlite3* db, std::string_view lease_id, int64_t advance,
                                                      int64_t withheld);

// Settles the whole deposit and the whole advance held on an ended lease, inside the caller's
// transaction: the row, the charges the advance and the withholding settle (oldest due first),
// its entry and the audit event. Answers the stored settlement.
Result<DepositSettlement> settle_deposit_tx(sqlite3* db, const SettleDepositInput& input);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<DepositSettlement> {
  static constexpr std::string_view name = "DepositSettlement";
  static const std::vector<Field<DepositSettlement>>& fields() {
    using R = DepositSettlement;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("leaseId", &R::lease_id),
        out("collectedMinor", &R::collected_minor),
        out("refundedMinor", &R::refunded_minor),
        out("withheldMinor", &R::withheld_minor),
        opt("method", &R::method),
        out("settledOn", &R::settled_on),
        opt("note", &R::note),
        out("createdAt", &R::created_at),
        out("advanceRefundedMinor", &R::advance_refunded_minor),
    };
    return f;
  }
};

}  // namespace qm::wire
