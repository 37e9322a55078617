#include "daybook/dashboard.h"

#include <cmath>

#include "daybook/journal.h"
#include "daybook/overdue.h"
#include "domain/common.h"
#include "owners/ownership.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// Parameters of the figures' statement: ?1 currency, ?2 start, ?3 end, ?4 as-of, ?5 owner.
std::string owned(const std::string& owner_expr) { return " AND (?5 IS NULL OR " + owner_expr + " = ?5)"; }

std::string figures_sql() {
  const std::string charge_owner = owned(owner_at_date_sql("c.property_id", "coalesce(c.period_start, c.due_date)"));
  const std::string payment_owner = owned(owner_at_date_sql("p.property_id", "p.received_on"));
  const std::string expense_owner = owned(owner_at_date_sql("x.property_id", "x.incurred_on"));
  const std::string settlement_owner = owned(owner_at_date_sql("u.property_id", "d.settled_on"));
  const std::string entry_owner = owned(journal_owner_sql());
  const std::string open_status = " AND c.status IN ('due', 'partially_paid', 'overdue')";
  const std::string rent_rows =
      " FROM charges c WHERE c.currency = ?1 AND c.category = 'rent' AND c.status NOT IN ('cancelled', 'draft') "
      "AND coalesce(c.period_start, c.due_date) BETWEEN ?2 AND ?3" + charge_owner;
  const std::string lines = " FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id WHERE e.currency = ?1";
  auto sum = [](const std::string& body) { return "coalesce((SELECT sum(" + body + "), 0)"; };
  std::vector<std::string> s = {
      // 1, 2: rent of the period
      sum("c.amount_minor)" + rent_rows),
      sum("c.amount_paid_minor)" + rent_rows),
      // 3: collected
      sum("p.amount_minor) FROM payments p WHERE p.currency = ?1 AND p.status = 'confirmed' "
          "AND p.received_on BETWEEN ?2 AND ?3" + payment_owner),
      // 4: collected rent
      sum("a.amount_minor) FROM payment_allocations a JOIN payments p ON p.id = a.payment_id "
          "JOIN charges c ON c.id = a.charge_id WHERE p.currency = ?1 AND p.status = 'confirmed' "
          "AND p.received_on BETWEEN ?2 AND ?3 AND c.category = 'rent'" + payment_owner),
      // 5: expenses
      sum("x.amount_minor) FROM expenses x WHERE x.currency = ?1 AND x.voided_at IS NULL "
          "AND x.incurred_on BETWEEN ?2 AND ?3" + expense_owner),
      // 6, 7: operating revenue and expenses of the journal
      sum("l.credit_minor - l.debit_minor)" + lines +
          " AND e.entry_date BETWEEN ?2 AND ?3 AND l.role IN ('rent_revenue', 'late_fee_revenue', 'other_revenue')" +
          entry_owner),
      sum("l.debit_minor - l.credit_minor)" + lines +
          " AND e.entry_date BETWEEN ?2 AND ?3 AND l.role IN ('expense_maintenance', 'expense_utilities', "
          "'expense_insurance', 'expense_property_tax', 'expense_management_fees', 'expense_bank_fees', "
          "'expense_other', 'bad_debt_expense')" + entry_owner),
      // 8, 9: receivables at the end, overdue at the as-of date
      sum("c.amount_minor - c.amount_paid_minor) FROM charges c WHERE c.currency = ?1 AND c.category <> 'deposit'" +
          open_status + " AND c.due_date <= ?3" + charge_owner),
      sum("c.amount_minor - c.amount_paid_minor) FROM charges c WHERE c.currency = ?1 AND c.category <> 'deposit'" +
          open_status + " AND c.due_date <= ?3 AND c.due_date < ?4" + charge_owner),
      // 10, 11: deposits received and settled
      sum("a.amount_minor) FROM payment_allocations a JOIN payments p ON p.id = a.payment_id "
          "JOIN charges c ON c.id = a.charge_id WHERE p.currency = ?1 AND p.status = 'confirmed' "
          "AND p.received_on <= ?3 AND c.category = 'deposit'" + payment_owner),
      sum("d.collected_minor) FROM deposit_settlements d JOIN leases le ON le.id = d.lease_id "
          "JOIN property_units u ON u.id = le.unit_id JOIN properties pr ON pr.id = u.property_id "
          "WHERE pr.currency = ?1 AND d.settled_on <= ?3" + settlement_owner),
      // 12: deposits due
      sum("c.amount_minor - c.amount_paid_minor) FROM charges c WHERE c.currency = ?1 AND c.category = 'deposit'" +
          open_status + " AND c.due_date <= ?3" + charge_owner),
      // 13, 14: advances and treasury at the end
      sum("l.debit_minor - l.credit_minor)" + lines + " AND e.entry_date <= ?3 AND l.role = 'tenant_prepayment'" +
          entry_owner),
      sum("l.debit_minor - l.credit_minor)" + lines +
          " AND e.entry_date <= ?3 AND l.role IN ('cash', 'bank', 'mobile_money')" + entry_owner),
  };
  std::string sql = "SELECT ";
  for (size_t i = 0; i < s.size(); ++i) sql += (i ? ", " : "") + s[i];
  return sql;
}

Result<std::vector<std::string>> currencies_in_use(sqlite3* db, const std::optional<std::string>& owner_id) {
  auto st = sql::Statement::prepare(
      db,
      "SELECT pr.currency FROM properties pr WHERE pr.archived_at IS NULL AND (?1 IS NULL OR EXISTS "
      "(SELECT 1 FROM property_ownerships po WHERE po.property_id = pr.id AND po.owner_id = ?1)) "
      "UNION SELECT currency FROM journal_entries ORDER BY 1");
  if (!st) return fail(st.error());
  st->bind(1, owner_id);
  std::vector<std::string> out;
  auto read = st->each_row([&](const sql::Statement& r) { out.push_back(r.text(0)); });
  if (!read) return fail(read.error());
  return out;
}

}  // namespace

double collection_rate(int64_t settled, int64_t expected) {
  if (expected <= 0) return 0;
  return std::round(static_cast<double>(settled) / static_cast<double>(expected) * 1000.0) / 10.0;
}

Result<std::vector<DashboardSummary>> dashboard_summary(sqlite3* db, const PeriodInput& period,
                                                        std::string_view as_of,
                                                        const std::optional<std::string>& owner_id) {
  auto start = canonical_date_field(period.start, "start");
  if (!start) return fail(start.error());
  auto end = canonical_date_field(period.end, "end");
  if (!end) return fail(end.error());
  auto asof = canonical_date_field(as_of, "asOf");
  if (!asof) return fail(asof.error());
  if (auto r = refresh_overdue_charges(db, today_for_organization(db)); !r) return fail(r.error());
  if (auto org = require_organization(db); !org) return fail(org.error());

  auto currencies = currencies_in_use(db, owner_id);
  if (!currencies) return fail(currencies.error());
  std::vector<DashboardSummary> out;
  if (currencies->empty()) return out;
  static const std::string sql = figures_sql();
  auto st = sql::Statement::prepare(db, sql);
  if (!st) return fail(st.error());
  for (const auto& currency : *currencies) {
    st->reset();
    st->bind(1, currency).bind(2, *start).bind(3, *end).bind(4, *asof).bind(5, owner_id);
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(AppError::sqlite("the dashboard figures returned no row"));
    int64_t v[14];
    for (int i = 0; i < 14; ++i) v[i] = st->int64(i);
    int64_t outstanding = 0, net = 0, held = 0, prepaid = 0;
    if (__builtin_sub_overflow(v[0], v[1], &outstanding) || __builtin_sub_overflow(v[5], v[6], &net) ||
        __builtin_sub_overflow(v[9], v[10], &held) || __builtin_sub_overflow(int64_t{0}, v[12], &prepaid))
      return fail(invariant("dashboard figures out of range"));
    DashboardSummary d;
    d.currency = currency;
    d.rent_expected_minor = v[0];
    d.rent_settled_minor = v[1];
    d.rent_outstanding_minor = outstanding;
    d.rent_collection_rate = collection_rate(v[1], v[0]);
    d.collected_total_minor = v[2];
    d.collected_rent_minor = v[3];
    d.expenses_minor = v[4];
    d.net_operating_minor = net;
    d.receivables_minor = v[7];
    d.overdue_minor = v[8];
    d.deposits_held_minor = held;
    d.deposits_due_minor = v[11];
    d.prepayments_minor = prepaid;
    d.cash_balance_minor = v[13];
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace qm
