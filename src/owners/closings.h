// Owner period closings: one owner's period in one currency, locked for the journal while the
// closing is in force. This file holds the reading side.
#pragma once
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "storage/sqlite.h"
#include "receivables/expenses.h"
#include "wire/records/owners.h"
#include "wire/wire.h"

namespace qm {

struct OwnerClosing {
  std::string id;
  std::string owner_id;
  std::string currency;
  std::string period_start;
  std::string period_end;
  std::string closed_at;
  wire::Json totals;  // the stored totals, null when the text does not parse
  std::optional<std::string> cancelled_at;
  std::optional<std::string> cancellation_reason;
  std::vector<std::string> fee_expense_ids;  // by the expenses' creation time, voided ones included
};

// A closing from a row of `SELECT * FROM owner_closings`, without its fee expenses.
OwnerClosing read_owner_closing_row(const sql::Statement& row);

// The closings of one owner (none: of every owner), cancelled ones included, latest period start
// first, then latest closed; each with its fee expense ids.
Result<std::vector<OwnerClosing>> load_owner_closings(sqlite3* db, const std::optional<std::string>& owner_id);

// One closing with its fee expense ids; "NOT_FOUND:closing".
Result<OwnerClosing> get_owner_closing(sqlite3* db, std::string_view id);

// The start and end of one closing in force of the owner in the currency that shares a day with
// the period, or none.
Result<std::optional<std::pair<std::string, std::string>>> overlapping_closing(sqlite3* db, std::string_view owner_id,
                                                                               std::string_view currency,
                                                                               std::string_view period_start,
                                                                               std::string_view period_end);

// Closes the period inside the caller's transaction: checks, the fee expenses with their entries,
// the closing row, the fees' link to it and the audit event.
Result<OwnerClosing> close_owner_period(sqlite3* db, const CloseInput& in);

// The closings in force of the owner and currency that start after `date`.
Result<int64_t> later_closings_count(sqlite3* db, std::string_view owner_id, std::string_view currency,
                                     std::string_view date);

// The first reversal of the list for that expense, or none.
const FeeReversal* find_fee_reversal(const std::vector<FeeReversal>& reversals, std::string_view expense_id);

// Credits on "expense_management_fees" over the lines.
int64_t management_fee_credits_minor(const std::vector<JournalLineDraft>& lines);

// Cancels the latest closing in force of its owner and currency inside the caller's transaction,
// voiding each fee expense with its reversal entry.
Result<OwnerClosing> cancel_owner_closing(sqlite3* db, const CancelClosingInput& in);

// The fee expenses of the closing still in force, by creation time; an unknown id gives none.
Result<std::vector<Expense>> closing_expenses(sqlite3* db, std::string_view closing_id);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<OwnerClosing> {
  static constexpr std::string_view name = "OwnerClosing";
  static const std::vector<Field<OwnerClosing>>& fields() {
    using R = OwnerClosing;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("ownerId", &R::owner_id),
        out("currency", &R::currency),
        out("periodStart", &R::period_start),
        out("periodEnd", &R::period_end),
        out("closedAt", &R::closed_at),
        out("totals", &R::totals),
        opt("cancelledAt", &R::cancelled_at),
        opt("cancellationReason", &R::cancellation_reason),
        out("feeExpenseIds", &R::fee_expense_ids),
    };
    return f;
  }
};

}  // namespace qm::wire
