/*
 * Fills one OwnerStatementData through a run of separate reads; the first that fails ends the
 * build with its error. Journal lines cover the period itself and read_openings sums what came
 * before, so the two meet at the start date without overlap. Payments, reversals and deposit
 * charges count for whoever owned the property on their own date, while the lease and property
 * lists take in any property the owner has an ownership row for, whatever its dates.
 */
#include "owners/statements.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "daybook/balances.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "domain/ownership.h"
#include "daybook/deposits_held.h"
#include "storage/query.h"

namespace qm {

namespace {

// No date is tested, so leases on a property the owner has since given up still get their labels.
Result<std::vector<LeaseLabel>> owner_leases(sqlite3* db, std::string_view owner_id) {
  std::vector<LeaseLabel> out;
  if (auto r = sql::each(
          db,
          "SELECT DISTINCT l.id, p.id, p.name, u.label, t.first_name || ' ' || t.last_name "
          "FROM leases l JOIN property_units u ON u.id = l.unit_id JOIN properties p ON p.id = u.property_id "
          "JOIN tenants t ON t.id = l.tenant_id "
          // The owner's properties are read once, not searched for again for every lease.
          "WHERE p.id IN (SELECT po.property_id FROM property_ownerships po WHERE po.owner_id = ?1) "
          "ORDER BY p.name, u.label",
          owner_id,
          [&](const sql::Statement& row) {
            // The columns go into LeaseLabel by position and all five are strings, so a changed
            // column order would still compile and silently swap the labels.
            out.push_back({row.text(0), row.text(1), row.text(2), row.text(3), row.text(4)});
          });
      !r)
    return fail(r.error());
  return out;
}

// DISTINCT matters here: the join gives one row per ownership period, and a property held twice by
// the same owner would otherwise be listed twice.
Result<std::vector<std::vector<std::string>>> owner_properties(sqlite3* db, std::string_view owner_id) {
  std::vector<std::vector<std::string>> out;
  if (auto r = sql::each(db,
                         "SELECT DISTINCT p.id, p.name FROM properties p JOIN property_ownerships po ON "
                         "po.property_id = p.id WHERE po.owner_id = ?1 ORDER BY p.name",
                         owner_id, [&](const sql::Statement& row) { out.push_back({row.text(0), row.text(1)}); });
      !r)
    return fail(r.error());
  return out;
}

// Over the owner's deposit charges in the currency dated by the period end and not cancelled by
// then: their amount less what payments received by then, and not reversed by then, allocated.
Result<int64_t> deposits_due_at(sqlite3* db, std::string_view owner_id, std::string_view currency,
                                std::string_view period_end) {
  // A charge of 100,000 with 60,000 received by the period end and 40,000 received later still
  // counts 40,000. A payment reversed only after the period end counts as paid, and a charge
  // cancelled only after it counts as due. A cancelled charge without a cancellation time is left
  // out, because the empty text never sorts after a date.
  auto due = sql::one<int64_t>(
      db,
      "SELECT coalesce(sum(c.amount_minor - coalesce((SELECT sum(a.amount_minor) FROM payment_allocations a "
      "JOIN payments p ON p.id = a.payment_id LEFT JOIN payment_reversals r ON r.payment_id = p.id "
      "WHERE a.charge_id = c.id AND p.received_on <= ?3 AND (r.id IS NULL OR r.occurred_on > ?3)), 0)), 0) "
      "FROM charges c WHERE c.category = 'deposit' AND c.currency = ?2 AND c.due_date <= ?3 "
      "AND (c.status <> 'cancelled' OR substr(coalesce(c.cancelled_at, ''), 1, 10) > ?3) "
      "AND " + owner_at_date_sql("c.property_id", "c.due_date") + " = ?1",
      owner_id, currency, period_end);
  if (!due) return fail(due.error());
  // The floor of 0 applies to the total, not to each charge.
  return *due ? std::max<int64_t>(0, **due) : 0;
}

// The four opening figures: the owner's balances of the currency on the day before the start, the
// receivables lease by lease in the order each first appeared.
Status read_openings(sqlite3* db, OwnerStatementData& d) {
  // For a start of 2024-03-01 this is 2024-02-29, so the start day itself belongs to the period's
  // lines only.
  auto through = day_before(d.period_start);
  if (!through) return {};  // no day before the first one: nothing opens the statement
  struct Sum {
    int64_t debit = 0, credit = 0;
    std::string first;
    std::optional<std::string> property_id;
  };
  // Folds one role sum into a running total, failing on overflow. The smallest first_key seen wins
  // and brings its property along, whatever order the sums arrive in.
  auto add = [](Sum& s, const RoleBalance& b) -> Status {
    if (auto r = add_checked(s.debit, b.debit_minor); !r) return r;
    if (auto r = add_checked(s.credit, b.credit_minor); !r) return r;
    if (s.first.empty() || b.first_key < s.first) {
      s.first = b.first_key;
      s.property_id = b.property_id;
    }
    return {};
  };
  std::optional<Sum> cash, deposits, advances;
  std::map<std::string, Sum> receivables;
  // Takes only the leading kBalanceRoleCount entries of kMonthTotalRoles, so the order of that
  // array decides which roles are read here.
  const std::vector<std::string_view> roles(std::begin(kMonthTotalRoles),
                                           std::begin(kMonthTotalRoles) + kBalanceRoleCount);
  auto read = for_each_role_sum(db, d.currency, roles, std::nullopt, *through, d.owner.id, [&](const RoleBalance& b) -> Status {
    // A receivable that carries no lease is skipped and appears in none of the openings.
    if (b.role == "tenant_receivable") return b.lease_id ? add(receivables[*b.lease_id], b) : Status{};
    // Cash is the fallback: a role added to the leading part of the array would be counted as
    // treasury unless it gets a case here.
    auto& kind = b.role == "security_deposit_liability" ? deposits : b.role == "tenant_prepayment" ? advances : cash;
    if (!kind) kind.emplace();
    return add(*kind, b);
  });
  if (!read) return read;
  // Both sums add up amounts of 0 or more: their difference stays in range.
  auto balance = [](const Sum& s) { return s.debit - s.credit; };
  if (cash) d.opening_cash_minor = balance(*cash);
  // Deposits and advances are liabilities, so the sign is turned: debits of 20,000 against credits
  // of 100,000 balance to -80,000 and are stored as 80,000.
  if (deposits) d.opening_deposit_liability_minor = -balance(*deposits);
  if (advances) d.opening_advances_minor = -balance(*advances);
  // The map iterates by lease id, so the leases are sorted again by first key. The pointers stay
  // valid because the map is no longer changed. A lease whose balance comes to 0 is still listed.
  std::vector<std::pair<std::string, const Sum*>> order;
  for (const auto& [lease, s] : receivables) order.emplace_back(lease, &s);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.second->first < b.second->first; });
  for (const auto& [lease, s] : order) d.opening_receivables.push_back({lease, s->property_id, balance(*s)});
  return {};
}

}  // namespace

// Works in two passes: the payment and reversal rows first, then their allocations attached to
// those rows. A payment received and reversed within the period gives two rows.
Result<std::vector<StatementCollection>> owner_collections_query(sqlite3* db, std::string_view owner_id,
                                                                 std::string_view currency,
                                                                 std::string_view period_start,
                                                                 std::string_view period_end) {
  std::vector<StatementCollection> out;
  // Reads by position, so both halves of the UNION must keep the same eight columns in the same
  // order.
  auto read = [&](const sql::Statement& row) {
    StatementCollection c;
    c.payment_id = row.text(0);
    c.property_id = row.text(1);
    c.lease_id = row.opt_text(2);
    c.date = row.text(3);
    c.kind = row.text(4);
    c.currency = row.text(5);
    c.prepayment_minor = row.int64(6);
    c.receipt_number = row.opt_text(7);
    out.push_back(std::move(c));
  };
  // Both ends of the period are included. CROSS JOIN makes SQLite keep the reversals as the outer
  // loop. Rows of the same date have no set order between them.
  if (auto r = sql::each(
      db,
      "SELECT p.id, p.property_id, p.lease_id, p.received_on AS on_date, 'payment' AS kind, p.currency, "
      "p.prepayment_minor, p.receipt_number FROM payments p WHERE p.currency = ?2 AND p.received_on BETWEEN ?3 AND ?4 "
      "AND " + owner_at_date_sql("p.property_id", "p.received_on") + " = ?1 "
      "UNION ALL "
      // The period's reversals by their date, then each one's payment.
      "SELECT p.id, p.property_id, p.lease_id, r.occurred_on AS on_date, 'reversal' AS kind, p.currency, "
      "p.prepayment_minor, p.receipt_number FROM payment_reversals r CROSS JOIN payments p ON p.id = r.payment_id "
      "WHERE p.currency = ?2 AND r.occurred_on BETWEEN ?3 AND ?4 "
      "AND " + owner_at_date_sql("p.property_id", "r.occurred_on") + " = ?1 "
      "ORDER BY on_date",
      owner_id, currency, period_start, period_end, read);
      !r)
    return fail(r.error());
  if (out.empty()) return out;
  // Every row's allocations in one statement, in the order they were written; a payment and its
  // reversal carry the same ones.
  std::unordered_map<std::string_view, std::vector<StatementCollection*>> by_payment;
  // The keys are views of the payment ids inside `out` and the values point at its elements, so
  // `out` must not grow or be reordered while this map is in use.
  by_payment.reserve(out.size());
  nlohmann::json ids = nlohmann::json::array();
  for (auto& c : out) {
    auto& rows = by_payment[c.payment_id];
    // A payment and its reversal share an id, which is listed once.
    if (rows.empty()) ids.push_back(c.payment_id);
    rows.push_back(&c);
  }
  // The ids travel as one JSON array in a single parameter, so their number does not run into
  // SQLite's limit on bound variables. Allocations with an advance_applied_on date are left out.
  if (auto r = sql::each(
          db,
          "SELECT a.payment_id, c.category, a.amount_minor FROM payment_allocations a JOIN charges c ON c.id = a.charge_id "
          "WHERE a.payment_id IN (SELECT value FROM json_each(?1)) AND a.advance_applied_on IS NULL ORDER BY a.rowid",
          ids.dump(),
          [&](const sql::Statement& row) {
            auto it = by_payment.find(row.text(0));
            if (it == by_payment.end()) return;
            // A reversal gets the same positive amounts as its payment; only `kind` tells the two
            // apart, so whoever adds them up must apply the sign.
            for (auto* c : it->second) c->allocations.push_back({row.text(1), row.int64(2)});
          });
      !r)
    return fail(r.error());
  return out;
}

Result<OwnerStatementData> build_owner_statement_data(sqlite3* db, std::string_view owner_id, std::string_view currency,
                                                      std::string_view period_start, std::string_view period_end) {
  auto start = canonical_date_field(period_start, "periodStart");
  if (!start) return fail(start.error());
  auto end = canonical_date_field(period_end, "periodEnd");
  if (!end) return fail(end.error());
  // Equal dates pass: a period may be a single day.
  if (*end < *start) return fail(invariant("ENDS_BEFORE_START:periodEnd"));
  auto owner = get_owner(db, owner_id);
  if (!owner) return fail(owner.error());
  auto org = require_organization(db);
  if (!org) return fail(org.error());

  OwnerStatementData d;
  // The owner is moved out here, so the reads below use d.owner.id.
  d.owner = std::move(*owner);
  d.currency = std::string(currency);
  d.period_start = *start;
  d.period_end = *end;
  d.vat_basis_points = org->management_vat_basis_points;
  JournalFilter filter;
  filter.from = *start;
  filter.to = *end;
  filter.currency = d.currency;
  filter.owner_id = d.owner.id;
  auto lines = journal_rows_query(db, filter);
  if (!lines) return fail(lines.error());
  d.lines = std::move(*lines);
  // Takes the currency, start date and owner from `d`, so those must be set before this call.
  if (auto r = read_openings(db, d); !r) return fail(r.error());
  auto collections = owner_collections_query(db, d.owner.id, d.currency, *start, *end);
  if (!collections) return fail(collections.error());
  d.collections = std::move(*collections);
  auto leases = owner_leases(db, d.owner.id);
  if (!leases) return fail(leases.error());
  d.leases = std::move(*leases);
  auto properties = owner_properties(db, d.owner.id);
  if (!properties) return fail(properties.error());
  d.properties = std::move(*properties);
  auto held_until = properties_held_until(db, d.owner.id, *start, *end);
  if (!held_until) return fail(held_until.error());
  for (auto& [property, day] : *held_until) d.properties_held_until.push_back({property, day});
  auto mandates = query_mandates(db, d.owner.id);
  if (!mandates) return fail(mandates.error());
  d.mandates = std::move(*mandates);
  auto closings = load_owner_closings(db, d.owner.id);
  if (!closings) return fail(closings.error());
  d.closings = std::move(*closings);
  auto due = deposits_due_at(db, d.owner.id, d.currency, *end);
  if (!due) return fail(due.error());
  d.deposits_due_end_minor = *due;
  auto held = deposits_held_by_owner(db, d.owner.id, *end);
  if (!held) return fail(held.error());
  // The deposits held come keyed by currency; one that is absent means nothing is held in it.
  auto it = held->find(d.currency);
  d.deposits_held_end_minor = it == held->end() ? 0 : it->second;
  return d;
}

}  // namespace qm
