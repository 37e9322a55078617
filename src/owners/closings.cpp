/*
 * Closes an owner's accounts for a period in one currency, and cancels such a closing again.
 * Closing checks the period, records each management fee as an expense with its journal entry,
 * then inserts the closing row and links the expenses to it through owner_closing_id. Cancelling
 * follows that link back, posts one reversal for each fee not yet voided and voids it, while the
 * closing row stays with a cancellation time and reason. Both can fail after some rows are
 * written, so the caller must run them in a transaction that it rolls back on error.
 */
#include "owners/closings.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "domain/owners.h"
#include "domain/ownership.h"
#include "receivables/entry_ties.h"
#include "receivables/expenses.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

constexpr std::string_view kClosingSelect =
    "SELECT id, owner_id, currency, period_start, period_end, closed_at, totals_json, cancelled_at, "
    "cancellation_reason FROM owner_closings";

// Voided expenses are included, so a cancelled closing still lists the fees it once had;
// closing_expenses leaves them out.
Status load_fee_expense_ids(sqlite3* db, OwnerClosing& c) {
  return sql::each(db, "SELECT id FROM expenses WHERE owner_closing_id = ?1 ORDER BY created_at, rowid", c.id,
                   [&](const sql::Statement& row) { c.fee_expense_ids.push_back(row.text(0)); });
}

}  // namespace

// Columns are found by name, so their order in the query is free, but each name used here must be
// in it.
OwnerClosing read_owner_closing_row(const sql::Statement& st) {
  auto col = [&](std::string_view name) { return st.column_index(name); };
  OwnerClosing c;
  c.id = st.text(col("id"));
  c.owner_id = st.text(col("owner_id"));
  c.currency = st.text(col("currency"));
  c.period_start = st.text(col("period_start"));
  c.period_end = st.text(col("period_end"));
  c.closed_at = st.text(col("closed_at"));
  // Parsing does not throw: text that is not valid JSON gives a discarded value, which becomes
  // null below, so one bad row does not stop a whole list from loading.
  c.totals = wire::Json::parse(st.text(col("totals_json")), nullptr, /*allow_exceptions=*/false);
  if (c.totals.is_discarded()) c.totals = nullptr;
  c.cancelled_at = st.opt_text(col("cancelled_at"));
  c.cancellation_reason = st.opt_text(col("cancellation_reason"));
  return c;
}

// Without an owner id the parameter is bound as NULL and the first condition lets the closings of
// all owners through. The newest period comes first.
Result<std::vector<OwnerClosing>> load_owner_closings(sqlite3* db, const std::optional<std::string>& owner_id) {
  std::vector<OwnerClosing> out;
  if (auto r = sql::each(db,
                         std::string(kClosingSelect) +
                             " WHERE (?1 IS NULL OR owner_id = ?1) ORDER BY period_start DESC, closed_at DESC",
                         owner_id, [&](const sql::Statement& row) { out.push_back(read_owner_closing_row(row)); });
      !r)
    return fail(r.error());
  // The fee ids are loaded with one more query per closing, after the list query has ended.
  for (auto& c : out)
    if (auto r = load_fee_expense_ids(db, c); !r) return fail(r.error());
  return out;
}

Result<OwnerClosing> get_owner_closing(sqlite3* db, std::string_view id) {
  auto row = sql::first(db, std::string(kClosingSelect) + " WHERE id = ?1", id, read_owner_closing_row);
  // Two layers are unwrapped here: the outer one is a database error, the inner one a query that
  // found no row.
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("closing"));
  OwnerClosing c = std::move(**row);
  if (auto r = load_fee_expense_ids(db, c); !r) return fail(r.error());
  return c;
}

// Both ends of a period are inclusive, so a closing for 1 to 31 March overlaps a request for 31
// March to 30 April, but not one that starts on 1 April. Cancelled closings do not count, which
// lets a period be closed again. The dates are compared as stored, so they must be in the
// canonical form that close_owner_period passes. If several closings overlap, an arbitrary one is
// returned.
Result<std::optional<std::pair<std::string, std::string>>> overlapping_closing(sqlite3* db, std::string_view owner_id,
                                                                               std::string_view currency,
                                                                               std::string_view period_start,
                                                                               std::string_view period_end) {
  using Found = std::optional<std::pair<std::string, std::string>>;
  auto row = sql::one<std::string, std::string>(
      db,
      "SELECT period_start, period_end FROM owner_closings WHERE owner_id = ?1 AND currency = ?2 AND "
      "cancelled_at IS NULL AND period_start <= ?4 AND period_end >= ?3 LIMIT 1",
      owner_id, currency, period_start, period_end);
  if (!row) return fail(row.error());
  if (!*row) return Found{};
  auto& [start, end] = **row;
  return Found(std::pair{std::move(start), std::move(end)});
}

namespace {

// Any method other than the two named ones falls to the bank role. cancel_owner_closing uses this
// to find which account a fee's reversal must debit.
std::string treasury_role_of(std::string_view method) {
  if (method == "cash") return "cash";
  if (method == "mobile_money") return "mobile_money";
  return "bank";
}

// Sums the debits of the lines with this role, 0 if there are none. An overflow gives the lowest
// int64 rather than a wrapped sum that might happen to equal a fee.
int64_t debits_on(const std::vector<JournalLineDraft>& lines, std::string_view role) {
  int64_t total = 0;
  for (const auto& l : lines)
    if (l.role == role && __builtin_add_overflow(total, l.debit_minor, &total)) return std::numeric_limits<int64_t>::min();
  return total;
}

}  // namespace

// The checks on the period come before any write, while each fee is checked and recorded in turn,
// so a bad third fee is found after two have been stored.
Result<OwnerClosing> close_owner_period(sqlite3* db, const CloseInput& in) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto s = require_manager_profile(org->usage_profile); !s) return fail(s.error());
  auto owner = get_owner(db, in.owner_id);
  if (!owner) return fail(owner.error());
  if (auto s = check_currency_format(in.currency); !s) return fail(s.error());
  auto start = canonical_date_field(in.period_start, "periodStart");
  if (!start) return fail(start.error());
  auto end = canonical_date_field(in.period_end, "periodEnd");
  if (!end) return fail(end.error());
  if (*end < *start) return fail(invariant("ENDS_BEFORE_START:periodEnd"));
  const std::string today = today_for_organization(db);
  // The period may end today, by the organization's own date, but not later.
  if (*end > today) return fail(invariant("CLOSING_IN_FUTURE:periodEnd|" + today));
  auto overlap = overlapping_closing(db, owner->id, in.currency, *start, *end);
  if (!overlap) return fail(overlap.error());
  if (*overlap) return fail(invariant("CLOSING_OVERLAP:periodStart|" + (*overlap)->first + "|" + (*overlap)->second));

  // Pairs each property with the last day in the period on which this owner held it; the fee loop
  // takes its expected date from here.
  auto held = properties_held_until(db, owner->id, *start, *end);
  if (!held) return fail(held.error());
  int64_t fees_minor = 0;
  std::vector<std::string> expense_ids;
  for (const auto& fee : in.fees) {
    const ExpenseDraft& e = fee.expense;
    auto incurred = canonical_date_field(e.incurred_on, "incurredOn");
    // A missing or malformed payment date leaves this empty, which never equals last_day, so both
    // cases end as a fee mismatch below.
    std::optional<std::string> paid;
    if (e.paid_on)
      if (auto p = canonical_date_field(*e.paid_on, "paidOn")) paid = *p;
    // A fee is incurred and paid on the owner's last day of the period on its property: the
    // period end, or, for a property that passed to another owner during it, the day before.
    auto until = std::find_if(held->begin(), held->end(), [&](const auto& h) { return h.first == e.property_id; });
    // For a period of 1 to 31 March and a property that passed on during 16 March, the fee must be
    // dated 15 March. A property not in the list gets the period end here and is left to the
    // holder check below.
    const std::string last_day = until == held->end() ? *end : until->second;
    if (e.category != "management_fees" || e.currency != in.currency || !incurred || *incurred != last_day ||
        paid != last_day)
      return fail(invariant("CLOSING_FEE_MISMATCH"));
    // The fee's entry is the fee's: dated on that day, on the fee's property.
    if (!entry_tied_to(fee.entry, {last_day, e.property_id})) return fail(invariant("CLOSING_FEE_MISMATCH"));
    // The owner held the property that day (the owner of a property held at no time of the
    // period is another one).
    auto holder = owner_of_property_on(db, e.property_id, last_day);
    if (!holder) return fail(holder.error());
    if (*holder != owner->id) return fail(invariant("CLOSING_FOREIGN_PROPERTY"));
    // The sum goes into the audit event only; the totals stored with the closing are the ones the
    // caller supplied.
    if (__builtin_add_overflow(fees_minor, e.amount_minor, &fees_minor)) return fail(invariant("OUT_OF_RANGE:amountMinor"));
    auto id = record_expense_tx(db, ExpenseDraft(e), JournalEntryDraft(fee.entry));
    if (!id) return fail(id.error());
    // The closing has no id yet, so the expense ids are kept and linked once its row exists.
    expense_ids.push_back(*id);
  }

  const std::string id = new_id();
  if (auto r = sql::exec(db,
                         "INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at, "
                         "totals_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                         id, owner->id, in.currency, *start, *end, now_timestamp(), in.totals.dump());
      !r)
    return fail(r.error());
  for (const auto& e : expense_ids)
    if (auto r = sql::exec(db, "UPDATE expenses SET owner_closing_id = ?2 WHERE id = ?1", e, id); !r)
      return fail(r.error());
  nlohmann::json details = {{"owner", owner->display_name}, {"currency", in.currency},  {"periodStart", *start},
                            {"periodEnd", *end},            {"feesMinor", fees_minor}, {"fees", in.fees.size()}};
  if (auto r = insert_audit_event(db, "owner_closing", id, "closed", details); !r) return fail(r.error());
  // Read back from the database so that the result carries the stored values and the linked fee
  // ids.
  return get_owner_closing(db, id);
}

// Counts closings that start strictly after the date. Given a closing's own period end, it leaves
// out that closing and counts one that starts the next day.
Result<int64_t> later_closings_count(sqlite3* db, std::string_view owner_id, std::string_view currency,
                                     std::string_view date) {
  auto n = sql::one<int64_t>(db,
                             "SELECT count(*) FROM owner_closings WHERE owner_id = ?1 AND currency = ?2 AND "
                             "cancelled_at IS NULL AND period_start > ?3",
                             owner_id, currency, date);
  if (!n) return fail(n.error());
  return n->value_or(0);
}

// The pointer refers to an element of the caller's vector and is valid only while that vector is
// unchanged.
const FeeReversal* find_fee_reversal(const std::vector<FeeReversal>& reversals, std::string_view expense_id) {
  for (const auto& r : reversals)
    if (r.expense_id == expense_id) return &r;
  return nullptr;
}

// Credits on this role are what takes a fee expense back. As in debits_on, an overflow gives the
// lowest int64 so that it cannot pass for a real sum.
int64_t management_fee_credits_minor(const std::vector<JournalLineDraft>& lines) {
  int64_t total = 0;
  for (const auto& l : lines)
    if (l.role == "expense_management_fees" && __builtin_add_overflow(total, l.credit_minor, &total))
      return std::numeric_limits<int64_t>::min();
  return total;
}

Result<OwnerClosing> cancel_owner_closing(sqlite3* db, const CancelClosingInput& in) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto s = require_manager_profile(org->usage_profile); !s) return fail(s.error());
  auto closing = get_owner_closing(db, in.closing_id);
  if (!closing) return fail(closing.error());
  if (closing->cancelled_at) return fail(invariant("CLOSING_ALREADY_CANCELLED"));
  // Trimmed before counting, so surrounding spaces do not help to reach five characters, and the
  // trimmed text is what gets stored.
  const std::string reason(trim_unicode(in.reason));
  if (char_count(reason) < 5) return fail(invariant("TOO_SHORT:reason|5"));
  auto later = later_closings_count(db, closing->owner_id, closing->currency, closing->period_end);
  if (!later) return fail(later.error());
  // Closings of one owner and currency are cancelled from the newest back, so that no active
  // closing is left standing after a cancelled one.
  if (*later > 0) return fail(invariant("CLOSING_NOT_LAST:" + std::to_string(*later)));
  if (auto r = sql::exec(db, "UPDATE owner_closings SET cancelled_at = ?2, cancellation_reason = ?3 WHERE id = ?1",
                         closing->id, now_timestamp(), reason);
      !r)
    return fail(r.error());

  std::vector<Expense> fees;
  // Fees that were already voided need no reversal and must not have one in the input.
  if (auto r = sql::each(db, "SELECT * FROM expenses WHERE owner_closing_id = ?1 AND voided_at IS NULL", closing->id,
                         [&](const sql::Statement& row) { fees.push_back(read_expense_row(row)); });
      !r)
    return fail(r.error());
  // Equal counts, together with a match for every fee, make the pairing one to one. With fees A
  // and B and two reversals for A, the counts agree but B finds none, so the request fails.
  if (fees.size() != in.reversals.size()) return fail(invariant("CLOSING_REVERSALS_MISMATCH"));
  for (const auto& fee : fees) {
    const FeeReversal* rev = find_fee_reversal(in.reversals, fee.id);
    if (!rev) return fail(invariant("CLOSING_REVERSALS_MISMATCH"));
    const JournalEntryDraft& e = rev->entry;
    // The reversal gives the fee back to the treasury it was paid from, as well as cancelling
    // the expense: an entry that credits the fee account against anything else would leave
    // the owner's cash short.
    const bool matches = e.source_type == "expense_reversal" && management_fee_credits_minor(e.lines) == fee.amount_minor &&
                         e.property_id == std::optional<std::string>(fee.property_id) && e.currency == fee.currency &&
                         e.entry_date == fee.incurred_on &&
                         (!fee.paid_with || debits_on(e.lines, treasury_role_of(*fee.paid_with)) == fee.amount_minor);
    // A fee of 5000 paid in cash needs credits of 5000 on the fee account and debits of 5000 on
    // the cash role, with the fee's property, currency and incurred date. If the expense has no
    // payment method, the treasury side is not compared.
    if (!matches) return fail(invariant("CLOSING_REVERSALS_MISMATCH"));
    JournalEntryDraft entry = e;
    // The source id is set from the stored expense, whatever the input held, so the posted entry
    // always points to the fee it reverses.
    entry.source_id = fee.id;
    if (auto r = post_journal_entry(db, org->id, entry); !r) return fail(r.error());
    // owner_closing_id is left in place, which keeps the voided fee traceable to its closing.
    if (auto r =
            sql::exec(db, "UPDATE expenses SET voided_at = ?2, updated_at = ?2 WHERE id = ?1", fee.id, now_timestamp());
        !r)
      return fail(r.error());
  }
  auto owner = get_owner(db, closing->owner_id);
  if (!owner) return fail(owner.error());
  nlohmann::json details = {{"owner", owner->display_name},
                            {"currency", closing->currency},
                            {"periodStart", closing->period_start},
                            {"periodEnd", closing->period_end},
                            {"reason", reason}};
  if (auto r = insert_audit_event(db, "owner_closing", closing->id, "cancelled", details); !r) return fail(r.error());
  return get_owner_closing(db, closing->id);
}

// Returns the fees still in force, oldest first. The list is empty for an unknown id and for a
// closing whose fees have all been voided, as after a cancellation; neither is an error.
Result<std::vector<Expense>> closing_expenses(sqlite3* db, std::string_view closing_id) {
  std::vector<Expense> out;
  if (auto r = sql::each(
          db, "SELECT * FROM expenses WHERE owner_closing_id = ?1 AND voided_at IS NULL ORDER BY created_at, rowid",
          closing_id, [&](const sql::Statement& row) { out.push_back(read_expense_row(row)); });
      !r)
    return fail(r.error());
  return out;
}

}  // namespace qm
