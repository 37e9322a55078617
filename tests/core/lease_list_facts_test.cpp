// The facts the triggers keep per lease for the list of leases (`lease_list_facts`): after every
// kind of write that moves them they are what the payments and charges say, the list answers
// each lease as its own query does, and a file migrated to them gets the same as one written
// since.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "journal_fixture.h"
#include "storage/query.h"
#include "storage/migrations.h"
#include "tenants/leases.h"
#include "wire/wire.h"

using namespace qm;
using namespace qm::testing;

namespace {

// Three leases on two units, with no charge or payment yet; L3 is one that is deleted later.
void seed_leases(const std::function<void(const std::string&)>& exec) {
  exec("INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
       "VALUES ('org', 'Agence Sud', 'BJ', 'XOF', 'x', 'x')");
  exec("INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
       "created_at, updated_at) VALUES ('p1', 'org', 'p1', 'multi', 'apartment_building', 'Cotonou', 'BJ', 'XOF', "
       "'x', 'x')");
  exec("INSERT INTO property_units (id, property_id, label, unit_type, created_at, updated_at) VALUES "
       "('u1', 'p1', 'A', 'apartment', 'x', 'x'), ('u2', 'p1', 'B', 'apartment', 'x', 'x')");
  exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) "
       "VALUES ('t1', 'org', 'Koné', 'Ali', 'x', 'x')");
  exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
       "created_at, updated_at) VALUES ('L1', 'u1', 't1', 'active', '2026-01-01', 1000, '2026-01-01', 'x', 'x'), "
       "('L2', 'u2', 't1', 'active', '2026-01-01', 1000, '2026-01-01', 'x', 'x'), "
       "('L3', 'u2', 't1', 'ended', '2025-01-01', 1000, '2025-01-01', 'x', 'x')");
}

std::string charge(const std::string& id, const std::string& lease, const std::string& category,
                   const std::string& period, int64_t paid = 0) {
  const std::string p = period.empty() ? "NULL" : "'" + period + "'";
  return "INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, "
         "amount_paid_minor, due_date, period_start, period_end, status, created_at, updated_at) VALUES ('" + id +
         "', 'p1', 'u1', '" + lease + "', '" + category + "', 'x', 'XOF', 1000, " + std::to_string(paid) +
         ", '2026-01-05', " + p + ", " + p + ", '" + (paid > 0 ? "partially_paid" : "due") + "', 'x', 'x')";
}

std::string payment(const std::string& id, const std::string& lease, const std::string& status) {
  return "INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, tenant_id, method, currency, "
         "amount_minor, received_on, idempotency_key, status, created_at) VALUES ('" + id + "', 'org', 'p1', 'u1', '" +
         lease + "', 't1', 'cash', 'XOF', 500, '2026-01-05', '" + id + "', '" + status + "', 'x')";
}

// Each lease's row of facts, as stored, and as worked out again from every payment and charge.
std::vector<std::string> facts_of(sqlite3* h, const std::string& query) {
  std::vector<std::string> out;
  EXPECT_TRUE(sql::each(h, query, [&](const sql::Statement& r) { out.push_back(r.text(0)); }));
  return out;
}
const std::string kStored =
    "SELECT lease_id || ' ' || confirmed_payments || ' ' || paid_charges || ' ' || "
    "coalesce(last_rent_period_start, '-') FROM lease_list_facts ORDER BY lease_id";
const std::string kFromTheRows =
    "SELECT id || ' ' || confirmed || ' ' || paid || ' ' || coalesce(latest, '-') FROM ("
    " SELECT id, (SELECT count(*) FROM payments WHERE lease_id = x.id AND status = 'confirmed') AS confirmed, "
    "  (SELECT count(*) FROM charges WHERE lease_id = x.id AND amount_paid_minor > 0) AS paid, "
    "  (SELECT max(period_start) FROM charges WHERE lease_id = x.id AND category = 'rent') AS latest "
    " FROM (SELECT lease_id AS id FROM charges UNION SELECT lease_id FROM payments) x WHERE id IS NOT NULL) "
    "WHERE confirmed > 0 OR paid > 0 OR latest IS NOT NULL ORDER BY id";

// Each step writes as one of the book's writers does, one after another on the same book; after
// each the stored facts are those of the rows, and `expected` those of the lease it names.
struct Step {
  const char* what;
  std::vector<std::string> writes;
  std::string expected;  // "<lease> <confirmed payments> <paid charges> <latest rent period or ->", or none
};

TEST(LeaseListFacts, EveryWriteThatMovesThemKeepsThemAsTheRowsSay) {
  auto db = migrated_memory_db();
  sqlite3* h = db->conn.get();
  auto run = [&](const std::string& s) { run_sql(h, s); };
  seed_leases(run);
  const std::vector<Step> steps = {
      {"a rent due", {charge("r1", "L1", "rent", "2026-01-01")}, "L1 0 0 2026-01-01"},
      {"a payment confirmed", {payment("pay1", "L1", "confirmed")}, "L1 1 0 2026-01-01"},
      {"a payment written reversed", {payment("pay2", "L1", "reversed")}, "L1 1 0 2026-01-01"},
      {"the payment reversed", {"UPDATE payments SET status = 'reversed' WHERE id = 'pay1'"}, "L1 0 0 2026-01-01"},
      {"a rent paid in part", {"UPDATE charges SET amount_paid_minor = 400, status = 'partially_paid' WHERE id = 'r1'"},
       "L1 0 1 2026-01-01"},
      {"more of it paid", {"UPDATE charges SET amount_paid_minor = 1000, status = 'paid' WHERE id = 'r1'"},
       "L1 0 1 2026-01-01"},
      {"the paid rent cancelled", {"UPDATE charges SET status = 'cancelled' WHERE id = 'r1'"}, "L1 0 1 2026-01-01"},
      {"what was paid of it given back", {"UPDATE charges SET amount_paid_minor = 0 WHERE id = 'r1'"},
       "L1 0 0 2026-01-01"},
      {"a rent of a later period", {charge("r2", "L1", "rent", "2026-02-01")}, "L1 0 0 2026-02-01"},
      {"a rent of an earlier period", {charge("r0", "L1", "rent", "2025-12-01")}, "L1 0 0 2026-02-01"},
      {"a fee of a later period", {charge("f1", "L1", "fee", "2026-09-01")}, "L1 0 0 2026-02-01"},
      {"the later rent removed", {"DELETE FROM charges WHERE id = 'r2'"}, "L1 0 0 2026-01-01"},
      {"a rent's period moved back", {"UPDATE charges SET period_start = '2025-11-01', period_end = '2025-11-01' "
                                      "WHERE id = 'r1'"}, "L1 0 0 2025-12-01"},
      {"a rent turned into a fee", {"UPDATE charges SET category = 'fee' WHERE id = 'r0'"}, "L1 0 0 2025-11-01"},
      {"a paid deposit on another lease", {charge("d2", "L2", "deposit", "", 300)}, "L2 0 1 -"},
      {"a rent moved to that lease", {"UPDATE charges SET lease_id = 'L2' WHERE id = 'r1'"}, "L2 0 1 2025-11-01"},
      {"a payment moved to that lease", {"UPDATE payments SET lease_id = 'L2', status = 'confirmed' WHERE id = 'pay2'"},
       "L2 1 1 2025-11-01"},
      {"a draft lease's paid charge and rent", {charge("d3", "L3", "deposit", "", 500), charge("r3", "L3", "rent",
                                                                                            "2025-01-01")},
       "L3 0 1 2025-01-01"},
      {"the draft lease deleted", {"DELETE FROM charges WHERE lease_id = 'L3'", "DELETE FROM leases WHERE id = 'L3'"},
       ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    for (const auto& w : step.writes) run(w);
    const auto stored = facts_of(h, kStored);
    EXPECT_EQ(stored, facts_of(h, kFromTheRows));
    if (!step.expected.empty())
      EXPECT_TRUE(std::find(stored.begin(), stored.end(), step.expected) != stored.end())
          << step.expected << " is not in " << ::testing::PrintToString(stored);
    // The list answers each lease as its own query does.
    auto listed = list_leases(h);
    ASSERT_TRUE(listed) << app_error_to_wire(listed.error());
    for (const auto& l : *listed) {
      auto one = lease_by_id(h, l.id);
      ASSERT_TRUE(one) << app_error_to_wire(one.error());
      EXPECT_EQ(wire::encode(l), wire::encode(*one)) << l.id;
    }
  }
  // L1 is left with a fee and an unpaid rent moved away, L3 with nothing at all: L1 keeps no row.
  EXPECT_EQ(facts_of(h, kStored), (std::vector<std::string>{"L2 1 1 2025-11-01"}));
}

// A file written before the facts were kept gets them from its migration, the same as those the
// triggers keep in a file written since.
TEST(LeaseListFacts, AnOlderFileGetsTheSameFactsAsOneWrittenSince) {
  auto seed = [](const std::function<void(const std::string&)>& exec) {
    seed_leases(exec);
    for (const auto& s :
         {charge("r1", "L1", "rent", "2026-01-01", 1000), charge("r2", "L1", "rent", "2026-02-01"),
          charge("f1", "L1", "fee", "2026-03-01", 200), charge("d2", "L2", "deposit", "", 300),
          charge("r3", "L3", "rent", "2025-03-01"), payment("pay1", "L1", "confirmed"),
          payment("pay2", "L1", "reversed"), payment("pay3", "L2", "reversed")})
      exec(s);
  };
  auto older = memory_db_before(32);
  seed([&](const std::string& s) { run_sql(older.get(), s); });
  ASSERT_TRUE(run_migrations(older.get()));

  auto newer = migrated_memory_db();
  seed([&](const std::string& s) { run_sql(newer->conn.get(), s); });
  const auto migrated = facts_of(older.get(), kStored);
  EXPECT_EQ(migrated, (std::vector<std::string>{"L1 1 2 2026-02-01", "L2 0 1 -", "L3 0 0 2025-03-01"}));
  EXPECT_EQ(migrated, facts_of(newer->conn.get(), kStored));
  EXPECT_EQ(migrated, facts_of(older.get(), kFromTheRows));
}

}  // namespace
