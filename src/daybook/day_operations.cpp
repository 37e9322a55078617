/*
 * Reads one day's receipts, reversals, expenses and charges from SQLite with four statements run
 * one after the other. Each is built from fixed text and an owner condition, then run by one
 * helper that binds the date as ?1 and the owner as ?2 and turns rows into records. The first
 * failure ends the load, so the result is all four lists or an error.
 */
#include "daybook/day_operations.h"

#include "domain/ownership.h"
#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// Expects tenants under the alias t. Each part falls back to '' because || with a NULL gives NULL:
// 'Ana' without a last name becomes 'Ana ' and is trimmed to 'Ana'. With no tenant row nothing is
// left, and nullif gives NULL.
constexpr std::string_view kTenantName =
    "nullif(trim(coalesce(t.first_name, '') || ' ' || coalesce(t.last_name, '')), '')";

// Both arguments are pasted in as SQL, so they must be column expressions, not values. The outer
// parentheses keep the OR apart from the AND conditions around it. With an owner asked, a row
// whose owner works out as NULL is left out.
std::string owner_filter(std::string_view property, std::string_view date) {
  return "(?2 IS NULL OR " + owner_at_date_sql(property, date) + " = ?2)";
}

// Runs `sql` with the date and the owner id and appends one record per row through `read`.
template <class T, class F>
Status collect(sqlite3* db, const std::string& sql, std::string_view date, const std::optional<std::string>& owner_id,
               std::vector<T>& out, F read) {
  return sql::each(db, sql, date, owner_id, [&](const sql::Statement& row) { out.push_back(read(row)); });
}

}  // namespace

Result<DayOperations> load_day_operations(sqlite3* db, std::string_view date, const std::optional<std::string>& owner_id) {
  DayOperations ops;
  std::string tenant(kTenantName);

  std::string receipts =
      "SELECT p.id, p.currency, p.method, p.amount_minor, p.received_on, p.receipt_number, p.reference, "
      "r.occurred_on, " + tenant + ", pr.name, u.label "
      "FROM payments p JOIN properties pr ON pr.id = p.property_id "
      "LEFT JOIN payment_reversals r ON r.payment_id = p.id LEFT JOIN tenants t ON t.id = p.tenant_id "
      "LEFT JOIN property_units u ON u.id = p.unit_id "
      "WHERE p.received_on = ?1 AND " + owner_filter("p.property_id", "p.received_on") + " ORDER BY p.created_at";
  if (auto s = collect(db, receipts, date, owner_id, ops.receipts, [](const sql::Statement& st) {
        // Columns are read by position, so the SELECT list, this call and the order of the
        // struct's members change together.
        return DayReceipt{st.text(0),     st.text(1),     st.text(2),     st.int64(3),
                          st.text(4),     st.opt_text(5), st.opt_text(6), st.opt_text(7),
                          st.opt_text(8), st.text(9),     st.opt_text(10)};
      });
      !s)
    return fail(s.error());

  // Payment and owner are both looked at from the reversal's date: a payment of the 3rd reversed
  // on the 5th is listed for the 5th, under the owner of the 5th.
  std::string reversals =
      "SELECT r.id, r.payment_id, p.currency, p.method, r.amount_minor, r.occurred_on, r.reason, p.received_on, "
      "p.receipt_number, " + tenant + ", pr.name "
      "FROM payment_reversals r JOIN payments p ON p.id = r.payment_id JOIN properties pr ON pr.id = p.property_id "
      "LEFT JOIN tenants t ON t.id = p.tenant_id "
      "WHERE r.occurred_on = ?1 AND " + owner_filter("p.property_id", "r.occurred_on") + " ORDER BY r.created_at";
  if (auto s = collect(db, reversals, date, owner_id, ops.reversals, [](const sql::Statement& st) {
        return DayReversal{st.text(0), st.text(1), st.text(2),     st.text(3),     st.int64(4), st.text(5),
                           st.text(6), st.text(7), st.opt_text(8), st.opt_text(9), st.text(10)};
      });
      !s)
    return fail(s.error());

  // The owner is the one on the incurred date even when the paid date matched: incurred on the 1st
  // and paid on the 5th, it is listed on both days for the owner of the 1st.
  std::string expenses =
      "SELECT e.id, e.currency, e.amount_minor, e.incurred_on, e.paid_on, e.paid_with, e.category, e.description, "
      "e.vendor, pr.name FROM expenses e JOIN properties pr ON pr.id = e.property_id "
      "WHERE e.voided_at IS NULL AND (e.paid_on = ?1 OR e.incurred_on = ?1) AND " +
      owner_filter("e.property_id", "e.incurred_on") + " ORDER BY e.created_at";
  if (auto s = collect(db, expenses, date, owner_id, ops.expenses, [](const sql::Statement& st) {
        return DayExpense{st.text(0),     st.text(1), st.int64(2), st.text(3),     st.opt_text(4),
                          st.opt_text(5), st.text(6), st.text(7),  st.opt_text(8), st.text(9)};
      });
      !s)
    return fail(s.error());

  // The owner is taken at the start of the charged period, or on the due date when there is none.
  // Lease, tenant and unit are left joins, so a charge lacking them still comes.
  std::string charges =
      "SELECT c.id, c.currency, c.amount_minor, c.amount_paid_minor, c.due_date, c.category, c.description, "
      "c.status, " + tenant + ", pr.name, u.label "
      "FROM charges c JOIN properties pr ON pr.id = c.property_id "
      "LEFT JOIN leases l ON l.id = c.lease_id LEFT JOIN tenants t ON t.id = l.tenant_id "
      "LEFT JOIN property_units u ON u.id = c.unit_id "
      "WHERE c.due_date = ?1 AND c.status NOT IN ('draft', 'cancelled') AND " +
      owner_filter("c.property_id", "coalesce(c.period_start, c.due_date)") + " ORDER BY pr.name, u.label";
  if (auto s = collect(db, charges, date, owner_id, ops.charges, [](const sql::Statement& st) {
        return DayCharge{st.text(0), st.text(1),     st.int64(2), st.int64(3),     st.text(4), st.text(5),
                         st.text(6), st.text(7),     st.opt_text(8), st.text(9), st.opt_text(10)};
      });
      !s)
    return fail(s.error());

  return ops;
}

}  // namespace qm
