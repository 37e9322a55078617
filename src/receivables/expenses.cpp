/*
 * Records the costs of a property together with their journal entries, and reads them back by id
 * or by filter. record_expense_tx checks the draft, then the property and unit it names, inserts
 * the row, and holds the sent entry against it: currency, date, property, expense debit and the
 * side that pays for it. Only then does it post the entry and write the audit event. It opens no
 * transaction, so when a check fails after the insert, the caller has to roll back. Both ways of
 * reading turn rows into Expense through read_expense_row.
 */
#include "receivables/expenses.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "domain/properties.h"
#include "domain/ownership.h"
#include "receivables/entry_checks.h"
#include "receivables/entry_ties.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

// "interest_expense" is tested by name because its word order escapes the prefix test.
bool is_expense_role(std::string_view role) { return role.starts_with("expense_") || role == "interest_expense"; }

}  // namespace

// Credits lower the total: 1,200 debited to one expense role and 200 credited to another give
// 1,000. The value returned on overflow is negative, while record_expense_tx compares it with an
// amount already found to be above zero.
int64_t expense_debit_minor(const std::vector<JournalLineDraft>& lines) {
  int64_t total = 0;
  for (const auto& l : lines) {
    if (!is_expense_role(l.role)) continue;
    int64_t delta = 0;
    if (__builtin_sub_overflow(l.debit_minor, l.credit_minor, &delta) || __builtin_add_overflow(total, delta, &total))
      return std::numeric_limits<int64_t>::min();  // out of range: never equal to an amount
  }
  return total;
}

// Columns are found by name, so the order of the table's columns does not matter to the SELECT *
// queries that feed this.
Expense read_expense_row(const sql::Statement& st) {
  auto col = [&](const char* name) { return st.column_index(name); };
  Expense e;
  e.id = st.text(col("id"));
  e.organization_id = st.text(col("organization_id"));
  e.property_id = st.text(col("property_id"));
  e.unit_id = st.opt_text(col("unit_id"));
  e.category = st.text(col("category"));
  e.vendor = st.opt_text(col("vendor"));
  e.description = st.text(col("description"));
  e.currency = st.text(col("currency"));
  e.amount_minor = st.int64(col("amount_minor"));
  e.incurred_on = st.text(col("incurred_on"));
  e.paid_on = st.opt_text(col("paid_on"));
  e.paid_with = st.opt_text(col("paid_with"));
  e.reference = st.opt_text(col("reference"));
  e.created_at = st.text(col("created_at"));
  e.updated_at = st.text(col("updated_at"));
  e.voided_at = st.opt_text(col("voided_at"));
  return e;
}

// A voided expense is still found by its id, whereas list_expenses leaves it out.
Result<Expense> expense_by_id(sqlite3* db, std::string_view id) {
  auto row = sql::first(db, "SELECT * FROM expenses WHERE id = ?1", id, read_expense_row);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("expense"));
  return std::move(**row);
}

Result<std::string> record_expense_tx(sqlite3* db, const ExpenseDraft& x, const JournalEntryDraft& sent) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto d = parse_date_field(x.incurred_on, "incurredOn"); !d) return fail(d.error());
  if (auto s = check_currency_format(x.currency); !s) return fail(s.error());
  // The trimmed text is what is checked, stored and audited, so a description made only of blanks
  // is refused.
  const std::string description(trim_unicode(x.description));
  if (description.empty()) return fail(invariant("REQUIRED:description"));
  if (x.amount_minor <= 0) return fail(invariant("MUST_BE_POSITIVE:amountMinor"));
  // Both fields set means paid at once, both absent means owed; one without the other is refused.
  // The choice of journal check further down relies on this.
  if (x.paid_on.has_value() != x.paid_with.has_value()) return fail(invariant("REQUIRED:paidWith"));
  if (x.paid_on)
    if (auto d = parse_date_field(*x.paid_on, "paidOn"); !d) return fail(d.error());
  auto currency = active_property_currency(db, x.property_id);
  if (!currency) return fail(currency.error());
  if (!*currency) return fail(AppError::not_found("property"));
  if (**currency != x.currency) return fail(invariant("expense currency differs from property currency"));
  std::optional<std::string_view> unit;
  if (x.unit_id) unit = *x.unit_id;
  // The lease argument is empty because an expense belongs to a property and perhaps a unit, with
  // no lease of its own.
  if (auto s = check_scope(db, x.property_id, unit, std::nullopt); !s) return fail(s.error());

  const std::string id = new_id();
  const std::string now = now_timestamp();
  if (auto r =
          sql::exec(db,
                    "INSERT INTO expenses (id, organization_id, property_id, unit_id, category, vendor, description, "
                    "currency, amount_minor, incurred_on, paid_on, paid_with, reference, created_at, updated_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?14)",
                    id, org->id, x.property_id, x.unit_id, x.category, x.vendor, description, x.currency,
                    x.amount_minor, x.incurred_on, x.paid_on, x.paid_with, x.reference, now);
      !r)
    return fail(r.error());

  // The entry is copied so that its source can be set to the row just stored, whatever source the
  // caller sent.
  JournalEntryDraft entry = sent;
  entry.source_id = id;
  entry.source_type = "expense";
  if (entry.currency != x.currency) return fail(invariant("journal entry currency differs from expense currency"));
  // The tie carries no lease, so entry_tied_to compares only the date and the property here.
  if (!entry_tied_to(entry, {x.incurred_on, x.property_id})) return fail(invariant("EXPENSE_ENTRY_MISMATCH"));
  if (expense_debit_minor(entry.lines) != x.amount_minor)
    return fail(invariant("journal entry expense debit must equal the expense amount"));
  // A paid expense of 5,000 must take 5,000 out of the treasury; an unpaid one must credit a net
  // 5,000 to "supplier_payable". If that credit overflows, credited_minor answers none, which
  // never equals the amount.
  const bool moves = x.paid_with ? treasury_outflow_minor(entry.lines) == x.amount_minor
                                 : credited_minor(entry.lines, "supplier_payable") == std::optional<int64_t>(x.amount_minor);
  if (!moves) return fail(invariant("journal entry must move cash or the supplier payable by the expense amount"));
  if (auto posted = post_journal_entry(db, org->id, entry); !posted) return fail(posted.error());
  nlohmann::json details = {{"amountMinor", x.amount_minor}, {"category", x.category}, {"currency", x.currency},
                            {"description", description}};
  if (auto s = insert_audit_event(db, "expense", id, "recorded", details); !s) return fail(s.error());
  return id;
}

Result<std::vector<Expense>> list_expenses(sqlite3* db, const PaymentFilter& f) {
  std::string sql = "SELECT * FROM expenses WHERE voided_at IS NULL";
  std::vector<std::string> values;
  // Keeps the value and answers its number, "?1" for the first filter present, "?2" for the next.
  // The numbers hold only while the values are bound in the order they were pushed.
  auto placeholder = [&](const std::string& v) {
    values.push_back(v);
    return "?" + std::to_string(values.size());
  };
  if (f.property_id) sql += " AND property_id = " + placeholder(*f.property_id);
  if (f.from) sql += " AND incurred_on >= " + placeholder(*f.from);
  if (f.to) sql += " AND incurred_on <= " + placeholder(*f.to);
  if (f.owner_id)
    sql += " AND " + owner_at_date_sql("expenses.property_id", "expenses.incurred_on") + " = " + placeholder(*f.owner_id);
  // The limit is a clamped integer, so it is written into the text: 0 becomes 1 and 9,000 becomes
  // 5,000.
  sql += " ORDER BY incurred_on DESC, created_at DESC LIMIT " +
         std::to_string(f.limit ? std::clamp<int64_t>(*f.limit, 1, 5'000) : 500);
  std::vector<Expense> out;
  if (auto s =
          sql::each(db, sql, sql::spread(values), [&](const sql::Statement& r) { out.push_back(read_expense_row(r)); });
      !s)
    return fail(s.error());
  return out;
}

}  // namespace qm
