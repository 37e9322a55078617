#include "tenants/facts.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "base/civil_date.h"
#include "daybook/balances.h"
#include "domain/common.h"
#include "domain/ownership.h"
#include "storage/query.h"
#include "storage/row_texts.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

const std::string kTenantCondition = "(?1 IS NULL OR l.tenant_id = ?1)";

std::string lease_condition() { return "(?2 IS NULL OR " + lease_owner_scope_sql() + ")"; }
std::string charge_condition() {
  return "(?2 IS NULL OR " + owner_at_date_sql("c.property_id", "c.due_date") + " = ?2)";
}
std::string settlement_condition() {
  return "(?2 IS NULL OR " + owner_at_date_sql("u.property_id", "d.settled_on") + " = ?2)";
}

// The texts of the six statements, built once: fixed SQL whose only inputs are ?1 and ?2.
struct FactQueries {
  std::string leases, charges, allocations, settlements, documents, other_owner_leases, listed_charges,
      charge_payments, charge_allocations;
};

const FactQueries& queries() {
  static const FactQueries q = [] {
    FactQueries f;
    f.leases =
        "SELECT l.tenant_id, l.id, u.property_id, p.name, l.unit_id, u.label, p.currency, l.status, l.starts_on, "
        "l.ends_on, l.ended_at, l.monthly_rent_minor, l.security_deposit_minor "
        "FROM leases l JOIN property_units u ON u.id = l.unit_id JOIN properties p ON p.id = u.property_id "
        "WHERE " + kTenantCondition + " AND " + lease_condition() +
        " ORDER BY l.starts_on DESC, l.created_at DESC, l.id";
    f.charges =
        "SELECT l.tenant_id, c.id, c.lease_id, c.property_id, c.unit_id, c.category, c.description, c.currency, "
        "c.amount_minor, c.due_date, c.period_start, c.period_end, c.status "
        "FROM charges c JOIN leases l ON l.id = c.lease_id "
        "WHERE " + kTenantCondition + " AND c.status NOT IN ('draft', 'cancelled') AND " + charge_condition() +
        " ORDER BY c.due_date DESC, c.created_at DESC, c.id";
    f.allocations =
        "SELECT l.tenant_id, a.charge_id, a.payment_id, pay.received_on, a.amount_minor, "
        "(pay.status <> 'confirmed' OR EXISTS (SELECT 1 FROM payment_reversals r WHERE r.payment_id = pay.id)) "
        "AS reversed "
        "FROM payment_allocations a JOIN payments pay ON pay.id = a.payment_id JOIN charges c ON c.id = a.charge_id "
        "JOIN leases l ON l.id = c.lease_id "
        "WHERE " + kTenantCondition + " AND c.status NOT IN ('draft', 'cancelled') AND " + charge_condition() +
        " ORDER BY pay.received_on, a.payment_id, a.charge_id";
    f.settlements =
        "SELECT l.tenant_id, d.lease_id, d.collected_minor, d.refunded_minor, d.withheld_minor, d.settled_on "
        "FROM deposit_settlements d JOIN leases l ON l.id = d.lease_id JOIN property_units u ON u.id = l.unit_id "
        "WHERE " + kTenantCondition + " AND " + settlement_condition() + " ORDER BY d.settled_on, d.created_at, d.id";
    // Reprints of one receipt share its kind and number: one entry, the one created last.
    f.documents =
        "SELECT d.id, d.kind, d.number, d.label, d.file_path, d.issued_on, max(d.created_at) AS created_at, "
        "d.payment_id, d.charge_id "
        "FROM documents d LEFT JOIN payments pay ON pay.id = d.payment_id LEFT JOIN charges c ON c.id = d.charge_id "
        "LEFT JOIN leases l ON l.id = coalesce(c.lease_id, pay.lease_id, d.lease_id) "
        "WHERE d.kind IN ('payment_receipt', 'rent_receipt') AND (l.tenant_id = ?1 OR pay.tenant_id = ?1) "
        "AND (?2 IS NULL OR coalesce(" + owner_at_date_sql("pay.property_id", "pay.received_on") + ", " +
        owner_at_date_sql("c.property_id", "c.due_date") + ") = ?2) "
        "GROUP BY d.kind, coalesce(d.number, d.id) ORDER BY created_at DESC";
    // The charges of the list, read lease by lease from the charges' own index of them, in no
    // order (the list orders what it keeps in memory); and what was paid on each: the allocations
    // of confirmed payments that no reversal names, of a positive amount: those payments, and every
    // allocation, each read whole from an index in no order and joined in memory (a look-up of the
    // payment of each allocation, or of the allocations of each payment, costs more than both
    // reads). A charge is settled on the receipt date of the allocation that, in the order of
    // receipt then payment, brings the sum to its amount.
    f.listed_charges =
        "SELECT l.tenant_id, c.id, c.lease_id, c.category, c.currency, c.amount_minor, c.due_date, c.status, "
        "c.created_at FROM leases l CROSS JOIN charges c ON c.lease_id = l.id "
        "WHERE " + kTenantCondition + " AND c.status NOT IN ('draft', 'cancelled') AND " + charge_condition();
    f.charge_payments =
        "SELECT pay.id, pay.received_on FROM payments pay WHERE pay.status = 'confirmed' "
        "AND NOT EXISTS (SELECT 1 FROM payment_reversals r WHERE r.payment_id = pay.id)";
    f.charge_allocations =
        "SELECT a.payment_id, a.charge_id, a.amount_minor FROM payment_allocations a WHERE a.amount_minor > 0";
    f.other_owner_leases =
        "SELECT l.tenant_id, count(*) FROM leases l JOIN property_units u ON u.id = l.unit_id "
        "WHERE " + kTenantCondition + " AND NOT " + lease_owner_scope_sql() + " GROUP BY l.tenant_id";
    return f;
  }();
  return q;
}

using FactMap = std::unordered_map<std::string, TenantFacts>;

// The facts of `tenant`, created empty at its first row.
TenantFacts& facts_of(FactMap& map, std::string tenant) {
  auto it = map.find(tenant);
  if (it == map.end()) {
    it = map.emplace(tenant, TenantFacts{}).first;
    it->second.tenant_id = std::move(tenant);
  }
  return it->second;
}

// Prepares `sql`, binds the tenant and the owner, and hands every row to `each`.
template <class F>
Status run_query(sqlite3* db, const std::string& sql, std::optional<std::string_view> tenant_id,
                 std::optional<std::string_view> owner_id, F&& each) {
  return sql::each(db, sql, tenant_id, owner_id, each);
}

// A row of the leases' statement, and of the settlements' statement.
TenantLeaseFact lease_fact(const sql::Statement& r) {
  return {
      .id = r.text(1),
      .property_id = r.text(2),
      .property_name = r.text(3),
      .unit_id = r.text(4),
      .unit_label = r.text(5),
      .currency = r.text(6),
      .status = r.text(7),
      .starts_on = r.text(8),
      .ends_on = r.opt_text(9),
      .ended_at = r.opt_text(10),
      .monthly_rent_minor = r.int64(11),
      .security_deposit_minor = r.int64(12),
  };
}

TenantDepositFact settlement_fact(const sql::Statement& r) {
  return {
      .lease_id = r.text(1),
      .collected_minor = r.int64(2),
      .refunded_minor = r.int64(3),
      .withheld_minor = r.int64(4),
      .settled_on = r.text(5),
  };
}

}  // namespace

std::string lease_owner_scope_sql() {
  return "EXISTS (SELECT 1 FROM property_ownerships po WHERE po.property_id = u.property_id AND po.owner_id = ?2 "
         "AND (po.starts_on IS NULL OR po.starts_on <= coalesce(l.ends_on, substr(l.ended_at, 1, 10), '9999-12-31')) "
         "AND (po.ends_on IS NULL OR po.ends_on >= l.starts_on))";
}

std::vector<std::string> tenant_fact_statements() {
  const FactQueries& q = queries();
  return {q.leases,    q.charges,           q.allocations,    q.settlements,
          q.documents, q.other_owner_leases, q.listed_charges, q.charge_payments,
          q.charge_allocations};
}

Result<FactMap> load_tenant_facts(sqlite3* db, std::optional<std::string_view> tenant_id,
                                  std::optional<std::string_view> owner_id, bool with_documents) {
  const FactQueries& q = queries();
  FactMap map;
  auto leases = run_query(db, q.leases, tenant_id, owner_id, [&](const sql::Statement& r) {
    facts_of(map, r.text(0)).leases.push_back(lease_fact(r));
  });
  if (!leases) return fail(leases.error());
  auto charges = run_query(db, q.charges, tenant_id, owner_id, [&](const sql::Statement& r) {
    facts_of(map, r.text(0)).charges.push_back({
        .id = r.text(1),
        .lease_id = r.opt_text(2),
        .property_id = r.text(3),
        .unit_id = r.opt_text(4),
        .category = r.text(5),
        .description = r.text(6),
        .currency = r.text(7),
        .amount_minor = r.int64(8),
        .due_date = r.text(9),
        .period_start = r.opt_text(10),
        .period_end = r.opt_text(11),
        .status = r.text(12),
    });
  });
  if (!charges) return fail(charges.error());
  auto allocations = run_query(db, q.allocations, tenant_id, owner_id, [&](const sql::Statement& r) {
    facts_of(map, r.text(0)).allocations.push_back({
        .charge_id = r.text(1),
        .payment_id = r.text(2),
        .received_on = r.text(3),
        .amount_minor = r.int64(4),
        .reversed = r.int64(5) != 0,
    });
  });
  if (!allocations) return fail(allocations.error());
  auto settlements = run_query(db, q.settlements, tenant_id, owner_id, [&](const sql::Statement& r) {
    facts_of(map, r.text(0)).deposit_settlements.push_back(settlement_fact(r));
  });
  if (!settlements) return fail(settlements.error());
  if (with_documents && tenant_id) {
    std::vector<TenantDocumentFact> documents;
    auto read = run_query(db, q.documents, tenant_id, owner_id, [&](const sql::Statement& r) {
      documents.push_back({
          .id = r.text(0),
          .kind = r.text(1),
          .number = r.opt_text(2),
          .label = r.text(3),
          .file_path = r.text(4),
          .issued_on = r.opt_text(5),
          .created_at = r.text(6),
          .payment_id = r.opt_text(7),
          .charge_id = r.opt_text(8),
      });
    });
    if (!read) return fail(read.error());
    if (!documents.empty()) facts_of(map, std::string(*tenant_id)).documents = std::move(documents);
  }
  if (owner_id) {
    auto others = run_query(db, q.other_owner_leases, tenant_id, owner_id, [&](const sql::Statement& r) {
      facts_of(map, r.text(0)).other_owner_lease_count = r.int64(1);
    });
    if (!others) return fail(others.error());
  }
  return map;
}

Result<TenantFacts> tenant_facts(sqlite3* db, std::string_view tenant_id, std::optional<std::string_view> owner_id) {
  auto row = sql::one<std::string>(db, "SELECT id FROM tenants WHERE id = ?1", tenant_id);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("tenant"));
  auto map = load_tenant_facts(db, tenant_id, owner_id, true);
  if (!map) return fail(map.error());
  if (auto it = map->find(std::string(tenant_id)); it != map->end()) return std::move(it->second);
  TenantFacts empty;
  empty.tenant_id = std::string(tenant_id);
  return empty;
}

namespace {

// The texts of the rows the tenants list gathers, in one buffer: the many charges and payments
// read cost no text of their own and move as plain values.
using Texts = sql::RowTexts;
using Span = Texts::Span;

// A charge of the tenants list while its facts are gathered: where it goes, what the list
// answers of it, and the creation time that orders it after its due date.
struct ListedCharge {
  TenantListFacts* facts = nullptr;
  Span id, lease_id, category, currency, due_date, status, created_at, settled_on;
  int64_t amount_minor = 0, paid_minor = 0;
};

// An allocation paid on a listed charge, by the charge's place among them.
struct ChargePayment {
  uint32_t charge = 0;
  Span received_on, payment_id;
  int64_t amount_minor = 0;
};

// The days from the due date of a rent to its settlement, when the rent is paid in full, due on
// or before `due_by` and both dates read: such a rent is counted, not listed.
std::optional<int64_t> counted_delay(const ListedCharge& c, const Texts& texts,
                                     const std::optional<std::string>& due_by) {
  if (!due_by || texts[c.category] != "rent" || c.settled_on.null() || c.paid_minor < c.amount_minor ||
      texts[c.due_date] > *due_by)
    return std::nullopt;
  auto due = parse_civil_date(texts[c.due_date]);
  auto on = parse_civil_date(texts[c.settled_on]);
  if (!due || !on) return std::nullopt;
  return (date::sys_days(*on) - date::sys_days(*due)).count();
}

}  // namespace

Result<std::vector<TenantListFacts>> all_tenant_facts(sqlite3* db, std::optional<std::string_view> owner_id,
                                                      std::optional<std::string_view> settled_rents_due_by) {
  std::optional<std::string> due_by;
  if (settled_rents_due_by) {
    auto d = canonical_date_field(*settled_rents_due_by, "settledRentsDueBy");
    if (!d) return fail(d.error());
    due_by = std::move(*d);
  }
  const FactQueries& q = queries();
  std::unordered_map<std::string, TenantListFacts> map;
  auto of = [&](std::string tenant) -> TenantListFacts& {
    auto it = map.find(tenant);
    if (it == map.end()) {
      it = map.emplace(tenant, TenantListFacts{}).first;
      it->second.tenant_id = std::move(tenant);
    }
    return it->second;
  };
  auto leases = run_query(db, q.leases, std::nullopt, owner_id, [&](const sql::Statement& r) {
    of(r.text(0)).leases.push_back(lease_fact(r));
  });
  if (!leases) return fail(leases.error());
  Texts texts;
  std::vector<ListedCharge> listed;
  // The rows come lease by lease: the tenant of the row before is most often this row's.
  TenantListFacts* tenant = nullptr;
  auto charges = run_query(db, q.listed_charges, std::nullopt, owner_id, [&](const sql::Statement& r) {
    if (!tenant || tenant->tenant_id != sql::column_view(r, 0)) tenant = &of(r.text(0));
    ListedCharge c;
    c.facts = tenant;
    c.id = texts.add(r, 1);
    c.lease_id = texts.add(r, 2);
    c.category = texts.add(r, 3);
    c.currency = texts.add(r, 4);
    c.amount_minor = r.int64(5);
    c.due_date = texts.add(r, 6);
    c.status = texts.add(r, 7);
    c.created_at = texts.add(r, 8);
    listed.push_back(c);
  });
  if (!charges) return fail(charges.error());
  // The confirmed payments that no reversal names: their ids and receipt dates.
  std::vector<Span> payment_ids, received_on;
  auto confirmed = sql::each(db, q.charge_payments, [&](const sql::Statement& r) {
    payment_ids.push_back(texts.add(r, 0));
    received_on.push_back(texts.add(r, 1));
  });
  if (!confirmed) return fail(confirmed.error());
  std::vector<ChargePayment> payments;
  {
    // The listed charges and the confirmed payments, each found again by its id.
    auto charge_key = [&](size_t i) { return sql::TextPlaces::Key{0, texts[listed[i].id]}; };
    auto payment_key = [&](size_t i) { return sql::TextPlaces::Key{0, texts[payment_ids[i]]}; };
    sql::TextPlaces charge_at, payment_at;
    charge_at.place(listed.size(), charge_key);
    payment_at.place(payment_ids.size(), payment_key);
    auto allocations = sql::each(db, q.charge_allocations, [&](const sql::Statement& r) {
      auto pay = payment_at.find({0, sql::column_view(r, 0)}, payment_key);
      if (!pay) return;
      if (auto charge = charge_at.find({0, sql::column_view(r, 1)}, charge_key))
        payments.push_back({*charge, received_on[*pay], payment_ids[*pay], r.int64(2)});
    });
    if (!allocations) return fail(allocations.error());
  }
  // Each charge's payments together (by the charge's place), then in the order of receipt, then
  // payment.
  std::vector<uint32_t> first(listed.size() + 1, 0);
  for (const auto& p : payments) ++first[p.charge + 1];
  for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  std::vector<uint32_t> order(payments.size());
  {
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (uint32_t i = 0; i < payments.size(); ++i) order[next[payments[i].charge]++] = i;
  }
  for (uint32_t c = 0; c < listed.size(); ++c) {
    auto begin = order.begin() + first[c], end = order.begin() + first[c + 1];
    if (end - begin > 1)
      std::sort(begin, end, [&](uint32_t a, uint32_t b) {
        const auto &x = payments[a], &y = payments[b];
        if (texts[x.received_on] != texts[y.received_on]) return texts[x.received_on] < texts[y.received_on];
        return texts[x.payment_id] < texts[y.payment_id];
      });
    auto& charge = listed[c];
    for (auto it = begin; it != end; ++it) {
      const auto& p = payments[*it];
      if (auto added = add_checked(charge.paid_minor, p.amount_minor); !added) return fail(added.error());
      if (charge.settled_on.null() && charge.paid_minor >= charge.amount_minor) charge.settled_on = p.received_on;
    }
  }
  payments = {};
  order = {};
  auto settlements = run_query(db, q.settlements, std::nullopt, owner_id, [&](const sql::Statement& r) {
    of(r.text(0)).deposit_settlements.push_back(settlement_fact(r));
  });
  if (!settlements) return fail(settlements.error());
  if (owner_id) {
    auto others = run_query(db, q.other_owner_leases, std::nullopt, owner_id, [&](const sql::Statement& r) {
      of(r.text(0)).other_owner_lease_count = r.int64(1);
    });
    if (!others) return fail(others.error());
  }
  // The rents the list counts, by tenant and days late; the charges it lists, by tenant, then due
  // date and creation time descending, then id.
  std::vector<std::pair<TenantListFacts*, int64_t>> counted;
  std::vector<uint32_t> kept;
  for (uint32_t i = 0; i < listed.size(); ++i) {
    if (auto days = counted_delay(listed[i], texts, due_by))
      counted.emplace_back(listed[i].facts, *days);
    else
      kept.push_back(i);
  }
  std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return std::less<>{}(a.first, b.first);
    return a.second < b.second;
  });
  for (const auto& [facts, days] : counted) {
    if (facts->settled_rents.empty() || facts->settled_rents.back().days_late != days)
      facts->settled_rents.push_back({days, 0});
    ++facts->settled_rents.back().count;
  }
  std::sort(kept.begin(), kept.end(), [&](uint32_t a, uint32_t b) {
    const ListedCharge& x = listed[a];
    const ListedCharge& y = listed[b];
    if (x.facts != y.facts) return std::less<>{}(x.facts, y.facts);
    if (texts[x.due_date] != texts[y.due_date]) return texts[x.due_date] > texts[y.due_date];
    if (texts[x.created_at] != texts[y.created_at]) return texts[x.created_at] > texts[y.created_at];
    return texts[x.id] < texts[y.id];
  });
  for (uint32_t i : kept) {
    const ListedCharge& c = listed[i];
    c.facts->charges.push_back({
        .id = std::string(texts[c.id]),
        .lease_id = texts.opt(c.lease_id),
        .category = std::string(texts[c.category]),
        .currency = std::string(texts[c.currency]),
        .amount_minor = c.amount_minor,
        .due_date = std::string(texts[c.due_date]),
        .status = std::string(texts[c.status]),
        .paid_minor = c.paid_minor,
        .settled_on = texts.opt(c.settled_on),
    });
  }
  std::vector<TenantListFacts> out;
  auto r =
      sql::each(db, "SELECT id FROM tenants WHERE archived_at IS NULL ORDER BY last_name, first_name, created_at, id",
                [&](const sql::Statement& row) {
                  std::string id = row.text(0);
                  if (auto it = map.find(id); it != map.end()) {
                    out.push_back(std::move(it->second));
                  } else {
                    TenantListFacts empty;
                    empty.tenant_id = std::move(id);
                    out.push_back(std::move(empty));
                  }
                });
  if (!r) return fail(r.error());
  return out;
}

}  // namespace qm
