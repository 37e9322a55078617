#include "daybook/dashboard.h"

#include <cmath>
#include <map>
#include <set>
#include <algorithm>

#include "daybook/balances.h"
#include "daybook/deposits_held.h"
#include "daybook/journal.h"
#include "daybook/overdue.h"
#include "domain/common.h"
#include "domain/ownership.h"
#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// Parameters of the figures' statement: ?1 currency, ?2 start, ?3 end, ?4 as-of, ?5 owner.
std::string owned(const std::string& owner_expr) { return " AND (?5 IS NULL OR " + owner_expr + " = ?5)"; }

// The figures read from the charges, payments, expenses and deposit settlements, each from the
// rows of its own condition through an index (the owner of a row is worked out once): in order
// rent expected and settled, collected, collected rent, expenses, receivables, overdue, deposits
// due. The deposits held are the owner statement's count (`deposits_held_by_owner`).
constexpr int kStoredFigures = 8;

std::string figures_sql() {
  const std::string charge_owner = owned(owner_at_date_sql("c.property_id", "c.due_date"));
  const std::string payment_owner = owned(owner_at_date_sql("p.property_id", "p.received_on"));
  const std::string expense_owner = owned(owner_at_date_sql("x.property_id", "x.incurred_on"));
  auto sum = [](const std::string& when, const std::string& what) {
    return "coalesce(sum(CASE WHEN " + when + " THEN " + what + " END), 0)";
  };
  // The rent of the period, through the index by category, currency and period.
  const std::string rent =
      "SELECT coalesce(sum(c.amount_minor), 0) AS rent_expected, coalesce(sum(c.amount_paid_minor), 0) AS rent_settled "
      "FROM charges c INDEXED BY charges_category_period_idx WHERE c.category = 'rent' AND c.currency = ?1 "
      "AND coalesce(c.period_start, c.due_date) BETWEEN ?2 AND ?3 AND c.status NOT IN ('cancelled', 'draft')" +
      charge_owner;
  // The charges still open at the end of the period, through the index by status and due date.
  const std::string open =
      "SELECT " + sum("c.category <> 'deposit'", "c.amount_minor - c.amount_paid_minor") + " AS receivables, " +
      sum("c.category <> 'deposit' AND c.due_date < ?4", "c.amount_minor - c.amount_paid_minor") + " AS overdue, " +
      sum("c.category = 'deposit'", "c.amount_minor - c.amount_paid_minor") +
      " AS deposits_due FROM charges c INDEXED BY charges_status_due_idx WHERE c.status IN ('due', "
      "'partially_paid', 'overdue') AND c.due_date <= ?3 AND c.currency = ?1" + charge_owner;
  const std::string payments =
      "SELECT coalesce(sum(p.amount_minor), 0) AS collected FROM payments p INDEXED BY payments_figures_idx "
      "WHERE p.currency = ?1 "
      "AND p.status = 'confirmed' AND p.received_on BETWEEN ?2 AND ?3" + payment_owner;
  // The rent collected: the allocations of the period's payments.
  const std::string collected_rent =
      "SELECT coalesce(sum(a.amount_minor), 0) AS collected_rent FROM payments p INDEXED BY payments_figures_idx "
      "CROSS JOIN payment_allocations a INDEXED BY payment_allocations_amounts_idx CROSS JOIN charges c INDEXED BY "
      "charges_id_category_idx WHERE a.payment_id = p.id "
      "AND c.id = a.charge_id AND p.currency = ?1 AND p.status = 'confirmed' AND p.received_on BETWEEN ?2 AND ?3 "
      "AND c.category = 'rent'" + payment_owner;
  const std::string expenses =
      "SELECT coalesce(sum(x.amount_minor), 0) AS expenses FROM expenses x WHERE x.currency = ?1 "
      "AND x.voided_at IS NULL AND x.incurred_on BETWEEN ?2 AND ?3" + expense_owner;
  return "SELECT rt.rent_expected, rt.rent_settled, pa.collected, cr.collected_rent, ex.expenses, op.receivables, "
         "op.overdue, op.deposits_due FROM (" + rent + ") rt, (" + open + ") op, (" + payments + ") pa, (" +
         collected_rent + ") cr, (" + expenses + ") ex";
}

// The four journal figures of one currency: operating revenue and expenses of the period, the
// tenants' advances and the treasury at the end of the period.
struct JournalFigures {
  int64_t revenue = 0, expenses = 0, prepayments = 0, treasury = 0;
};

// What the dashboard reads of the journal: the currency of every entry, and the four figures of
// every currency.
struct JournalReading {
  std::set<std::string> currencies;
  std::map<std::string, JournalFigures> figures;
};

// The journal part of the dashboard. The currencies in use come one seek each from the index of
// the entries by currency and date; the revenue and expenses of the period, and the tenants'
// advances and the treasury at its end, from the month totals of those roles and the lines of
// the months the period covers in part.
Result<JournalReading> read_journal(sqlite3* db, const std::string& start, const std::string& end,
                                    const std::optional<std::string>& owner_id) {
  JournalReading out;
  auto cs = sql::Statement::prepare(
      db, "WITH RECURSIVE c(x) AS (SELECT min(currency) FROM journal_entries UNION ALL "
          "SELECT (SELECT min(currency) FROM journal_entries WHERE currency > c.x) FROM c WHERE c.x IS NOT NULL) "
          "SELECT x FROM c WHERE x IS NOT NULL");
  if (!cs) return fail(cs.error());
  if (auto r = cs->each_row([&](const sql::Statement& r) { out.currencies.insert(r.text(0)); }); !r)
    return fail(r.error());
  if (out.currencies.empty()) return out;

  // The operating revenue and expenses of the period; the tenants' advances and the treasury at its end.
  const std::vector<std::string_view> period_roles(std::begin(kMonthTotalRoles) + kBalanceRoleCount,
                                                   std::end(kMonthTotalRoles));
  const std::vector<std::string_view> balance_roles = {"tenant_prepayment", "cash", "bank", "mobile_money"};
  for (const auto& currency : out.currencies) {
    JournalFigures& f = out.figures[currency];
    auto add = [&](const RoleBalance& b) -> Status {
      // Both sums add up amounts of 0 or more: their difference stays in range.
      const bool revenue = b.role.ends_with("_revenue");
      int64_t& figure = revenue                          ? f.revenue
                        : b.role == "tenant_prepayment" ? f.prepayments
                        : is_treasury_role(b.role)      ? f.treasury
                                                        : f.expenses;
      return add_checked(figure, revenue ? b.credit_minor - b.debit_minor : b.debit_minor - b.credit_minor);
    };
    if (auto r = for_each_role_sum(db, currency, period_roles, start, end, owner_id, add); !r) return fail(r.error());
    if (auto r = for_each_role_sum(db, currency, balance_roles, std::nullopt, end, owner_id, add); !r)
      return fail(r.error());
  }
  return out;
}

// The currencies of the properties that are not archived (of the owner's properties when an owner
// is given).
Result<std::set<std::string>> property_currencies(sqlite3* db, const std::optional<std::string>& owner_id) {
  std::set<std::string> out;
  auto read = sql::each(
      db,
      "SELECT DISTINCT pr.currency FROM properties pr WHERE pr.archived_at IS NULL AND (?1 IS NULL OR EXISTS "
      "(SELECT 1 FROM property_ownerships po WHERE po.property_id = pr.id AND po.owner_id = ?1))",
      owner_id, [&](const sql::Statement& r) { out.insert(r.text(0)); });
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

  // The currencies in use, ascending by code: the properties' and the journal's.
  auto currencies = property_currencies(db, owner_id);
  if (!currencies) return fail(currencies.error());
  auto journal = read_journal(db, *start, *end, owner_id);
  if (!journal) return fail(journal.error());
  currencies->insert(journal->currencies.begin(), journal->currencies.end());
  std::vector<DashboardSummary> out;
  if (currencies->empty()) return out;
  auto held_by_owner = deposits_held_by_owner(db, owner_id, *end);
  if (!held_by_owner) return fail(held_by_owner.error());
  static const std::string sql = figures_sql();
  auto st = sql::Statement::prepare(db, sql);
  if (!st) return fail(st.error());
  for (const auto& currency : *currencies) {
    st->reset();
    st->bind(1, currency).bind(2, *start).bind(3, *end).bind(4, *asof).bind(5, owner_id);
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(AppError::sqlite("the dashboard figures returned no row"));
    int64_t s[kStoredFigures];
    for (int i = 0; i < kStoredFigures; ++i) s[i] = st->int64(i);
    JournalFigures j;
    if (auto it = journal->figures.find(currency); it != journal->figures.end()) j = it->second;
    auto h = held_by_owner->find(currency);
    const int64_t held = h == held_by_owner->end() ? 0 : h->second;
    // In the order of the answer's figures.
    int64_t v[14] = {s[0], s[1], s[2], s[3], s[4], j.revenue, j.expenses, s[5], s[6], held, 0, s[7],
                     j.prepayments, j.treasury};
    int64_t outstanding = 0, net = 0, prepaid = 0;
    if (__builtin_sub_overflow(v[0], v[1], &outstanding) || __builtin_sub_overflow(v[5], v[6], &net) ||
        __builtin_sub_overflow(int64_t{0}, v[12], &prepaid))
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
