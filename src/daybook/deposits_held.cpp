/*
 * Computes what an owner holds for tenants, per currency in minor units, straight from the
 * database. Each function builds grouped SQL whose rows give a currency and an amount, and
 * add_rows folds them into one map with a sign. Deposits combine four such queries, three over
 * payments and settlements and one over the journal, while advances need a single journal query.
 * All the queries share the placeholders ?1 owner, ?2 last date and ?3 property, so any new one
 * must keep that numbering.
 */
#include "daybook/deposits_held.h"

#include <string>

#include "daybook/journal.h"
#include "domain/ownership.h"
#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// Adds `sign` × the (currency, amount) rows of `query` (?1 owner, ?2 date, ?3 property or NULL).
Status add_rows(sqlite3* db, const std::string& query, const std::optional<std::string>& owner_id, std::string_view through,
                const std::optional<std::string>& property_id, int64_t sign, std::map<std::string, int64_t>& held) {
  return sql::each(db, query, owner_id, through, property_id,
                   [&](const sql::Statement& row) { held[row.text(0)] += sign * row.int64(1); });
}

}  // namespace

Result<std::map<std::string, int64_t>> deposits_held_by_owner(sqlite3* db, const std::optional<std::string>& owner_id,
                                                              std::string_view through,
                                                              const std::optional<std::string>& property_id) {
  std::map<std::string, int64_t> held;
  // A null ?1 makes the condition true for every row, so one query text serves both a single owner
  // and all of them.
  auto owned = [](const std::string& owner) { return " AND (?1 IS NULL OR " + owner + " = ?1)"; };
  const std::string collected =
      "SELECT c.currency, sum(a.amount_minor) FROM payment_allocations a JOIN payments p ON p.id = a.payment_id "
      "JOIN charges c ON c.id = a.charge_id WHERE c.category = 'deposit' AND p.received_on <= ?2 "
      "AND (?3 IS NULL OR p.property_id = ?3)" + owned(owner_at_date_sql("p.property_id", "p.received_on")) +
      " GROUP BY c.currency";
  // Ownership is taken on the reversal date, not the receipt date. If 500 is received under A and
  // reversed after the property passed to B, A keeps +500, B gets -500, and the count without an
  // owner is 0.
  const std::string reversed =
      "SELECT c.currency, sum(a.amount_minor) FROM payment_allocations a JOIN payments p ON p.id = a.payment_id "
      "JOIN payment_reversals r ON r.payment_id = p.id JOIN charges c ON c.id = a.charge_id "
      "WHERE c.category = 'deposit' AND r.occurred_on <= ?2 AND (?3 IS NULL OR p.property_id = ?3)" +
      owned(owner_at_date_sql("p.property_id", "r.occurred_on")) + " GROUP BY c.currency";
  const std::string settled =
      "SELECT pr.currency, sum(s.collected_minor) FROM deposit_settlements s JOIN leases l ON l.id = s.lease_id "
      "JOIN property_units u ON u.id = l.unit_id JOIN properties pr ON pr.id = u.property_id "
      "WHERE s.settled_on <= ?2 AND (?3 IS NULL OR pr.id = ?3)" + owned(owner_at_date_sql("pr.id", "s.settled_on")) +
      " GROUP BY pr.currency";
  // Only transfer entries are read from the journal: an entry crediting the role 300 adds 300 to
  // its owner, one debiting it 300 takes 300 away.
  const std::string transferred =
      "SELECT e.currency, sum(l.credit_minor) - sum(l.debit_minor) FROM journal_lines l "
      "JOIN journal_entries e ON e.id = l.entry_id WHERE e.source_type = 'deposit_transfer' "
      "AND l.role = 'security_deposit_liability' AND e.entry_date <= ?2 AND (?3 IS NULL OR e.property_id = ?3)" +
      owned(journal_owner_sql()) + " GROUP BY e.currency";
  const std::pair<const std::string*, int64_t> parts[] = {{&collected, 1}, {&reversed, -1}, {&settled, -1}, {&transferred, 1}};
  for (const auto& [query, sign] : parts)
    if (auto s = add_rows(db, *query, owner_id, through, property_id, sign, held); !s) return fail(s.error());
  // 500 collected and 500 settled leave the currency's key in the map at 0, so it has to be erased
  // explicitly.
  std::erase_if(held, [](const auto& kv) { return kv.second == 0; });
  return held;
}

Result<std::map<std::string, int64_t>> advances_held_by_owner(sqlite3* db, std::string_view owner_id,
                                                              std::string_view through, std::string_view property_id) {
  std::map<std::string, int64_t> held;
  // The owner is required here, so ?1 is compared directly; an entry whose owner resolves to NULL
  // matches nobody. Credits of 1000 and debits of 400 give 600.
  const std::string query =
      "SELECT e.currency, sum(l.credit_minor) - sum(l.debit_minor) FROM journal_lines l "
      "JOIN journal_entries e ON e.id = l.entry_id WHERE l.role = 'tenant_prepayment' AND e.entry_date <= ?2 "
      "AND e.property_id = ?3 AND " + journal_owner_sql() + " = ?1 GROUP BY e.currency";
  if (auto s = add_rows(db, query, std::string(owner_id), through, std::string(property_id), 1, held); !s)
    return fail(s.error());
  std::erase_if(held, [](const auto& kv) { return kv.second == 0; });
  return held;
}

}  // namespace qm
