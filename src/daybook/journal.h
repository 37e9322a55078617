// The double-entry journal: checking and posting an entry, the owner of an entry, the treasury
// outflow of an entry, and the one query that reads the journal back line by line.
//
// Every financial write (charges, payments, expenses, deposits, owner movements, imports) posts
// its entry with `post_journal_entry` inside its own transaction, so that the business rows and
// their entry are committed together or not at all.
#pragma once
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wire/records/journal.h"

namespace qm {

// The 28 account roles the core knows, compared byte for byte (case matters).
inline constexpr std::array<std::string_view, 28> kAccountRoles = {
    "cash", "bank", "mobile_money", "tenant_receivable", "tenant_prepayment", "security_deposit_liability",
    "supplier_payable", "vat_collected", "vat_deductible", "investment_property", "accumulated_depreciation",
    "loan_payable", "owner_equity", "owner_drawings", "retained_earnings", "rent_revenue", "late_fee_revenue",
    "other_revenue", "expense_maintenance", "expense_utilities", "expense_insurance", "expense_property_tax",
    "expense_management_fees", "expense_bank_fees", "expense_other", "bad_debt_expense", "depreciation_expense",
    "interest_expense"};

bool is_account_role(std::string_view role);
// "cash", "bank" or "mobile_money".
bool is_treasury_role(std::string_view role);

// Checks and stores one journal entry with its lines, and answers the new entry's id.
//
// Runs on the caller's connection INSIDE THE CALLER'S TRANSACTION: it never begins, commits or
// rolls back. On any failure nothing of the entry has been written (checks) or the caller's
// rollback removes it (a database error while inserting); the error is returned unchanged so
// the caller can hand it on.
//
// `organization_id` is stored on the entry. `explicit_owner_id` is the owner that the entry
// belongs to whatever its property (owner contributions and payouts, deposit transfers at an
// owner change); every other caller passes none. It is stored in `journal_entries.owner_id`.
//
// Checks, in this order, each an `Invariant` error (wire form "INVARIANT:" + text):
//   1. `entryDate` a civil date: "INVALID_DATE:entryDate" (stored in its canonical form);
//   2. `currency` three letters A to Z: "invalid currency code '<code>'";
//   3. at least two lines: "a journal entry needs at least two lines";
//   4. per line, in order, the first fault of the first faulty line:
//      "unknown account role '<role>'", "account code required" (blank after trimming; the
//      code is stored as sent, blanks included), "negative journal amount",
//      "a line must be either debit or credit"; a total that would leave the signed 64-bit
//      range: "journal totals out of range";
//   5. "unbalanced entry: debit <D> ≠ credit <C>";
//   6. the closed-period guard: the explicit owner, else the owner of the entry's property on
//      the entry date; inside an uncancelled closing of that owner in the entry's currency:
//      "PERIOD_CLOSED:<start>|<end>|<owner's display name, or the owner id when unreadable>".
//   7. the journal's totals in the entry's currency, debit and credit apart for each group of roles
//      that figures add (the treasury, the operating revenue, the expenses, every other role
//      alone), stay within ±(2^53 − 1) with the entry's lines: "AMOUNT_OUT_OF_RANGE:amountMinor".
// Writes no audit event: the calling command writes its own.
Result<std::string> post_journal_entry(sqlite3* db, std::string_view organization_id, const JournalEntryDraft& entry,
                                       std::optional<std::string_view> explicit_owner_id = std::nullopt);

// The owner of `property_id` on `date` ("YYYY-MM-DD"): the covering ownership period with the
// latest start; none when no period covers the date.
Result<std::optional<std::string>> owner_of_property_on(sqlite3* db, std::string_view property_id,
                                                        std::string_view date);

// Sum over the lines of the treasury roles of credit minus debit: positive when money leaves the
// treasury; 0 without such lines. Saturates at the bounds of the signed 64-bit range.
int64_t treasury_outflow_minor(const std::vector<JournalLineDraft>& lines);

// The SQL expression naming the owner of the journal entry aliased `e`: the owner stored on
// the entry, else the owner of its property on its date, else (no property) the self owner.
std::string journal_owner_sql();

// The owners of journal entries by the rule of `journal_owner_sql`, read as entries come: the
// owner of a property on a date and the self owner are each looked up once per resolver.
class JournalOwners {
 public:
  explicit JournalOwners(sqlite3* db) : db_(db) {}
  // The owner of an entry with the stored owner `stored`, on `property` (none: no property) at
  // `date`.
  Result<std::optional<std::string>> of(const std::optional<std::string>& stored,
                                        const std::optional<std::string>& property, const std::string& date);

 private:
  sqlite3* db_;
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> by_property_;
  std::optional<std::optional<std::string>> self_;
};

// Calls `each` with every journal line matching `filter`, with its entry and owner, by entry date,
// posting time and line order (the row passed is refilled for the next line). `expected`, when
// given, is first told how many lines will come (not with an owner filter, whose count would
// cost as much as the listing).
Status for_each_journal_row(sqlite3* db, const JournalFilter& filter, const std::function<void(size_t)>& expected,
                            const std::function<void(const JournalRow&)>& each);

// The same over one page of the matching entries in the same order (`page.offset` entries
// skipped, then at most `page.limit`, both kept within their bounds), every line of each; answers
// how many entries match the filter in all.
Result<int64_t> for_each_journal_page_row(sqlite3* db, const JournalFilter& filter, const JournalPage& page,
                                          const std::function<void(const JournalRow&)>& each);

// Every journal line matching `filter`, with its entry and owner, by entry date, posting time and
// line order.
Result<std::vector<JournalRow>> journal_rows_query(sqlite3* db, const JournalFilter& filter);

// Every journal line in one sum: the lines summed per currency, property, owner (as the listing
// computes it), role, source type and side (debit lines apart from credit lines), separately for
// each part of the calendar the statements tell apart: before `period.start` or not, up to
// `period.end` or not (the days before, within and after a period that does not end before it
// starts). Every figure of a statement of the period (its opening balances included) over any
// property and owner is a sum of these, and they come in the order of their first line in the
// listing, so that "in the order the lines came" holds for them too. Dates are canonical dates (errors
// "INVARIANT:INVALID_DATE:start" / ":end").
Result<std::vector<JournalSum>> journal_sums(sqlite3* db, const PeriodInput& period);

// The journal CSV: byte-order mark, ";" between cells, LF after every row, the 15 columns of the
// export; `account_codes` maps a role to the code of the current chart ("account_code" column),
// "posted_account_code" keeps the stored code.
std::string journal_csv(const std::vector<JournalRow>& rows, const std::map<std::string, std::string>* account_codes);

// A text cell that a spreadsheet would run as a formula gets a leading apostrophe: a text that
// begins with "=", "+", "@", a tab or a carriage return, or with "-" when it is not a number.
std::string protect_csv_cell(std::string_view cell);

}  // namespace qm
