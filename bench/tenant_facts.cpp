// The facts of every tenant: all_tenant_facts over 1,000 tenants with 24 rents and 24 payment
// allocations each (grouped in memory and encoded as the command answers them), next to the same
// statements stepped bare (no grouping, no JSON). Prints its figures; never fails.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "storage/migrations.h"
#include "storage/sqlite.h"
#include "tenants/facts.h"
#include "wire/wire.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::median;
using bench::ms_since;

// With kMonths this sets the size of the data: 1,000 leases, and 1,000 x 24 = 24,000 rows each of
// charges, payments and allocations.
constexpr int kTenants = 1000;
constexpr int kMonths = 24;
// An odd count, so a median is the middle measured value (the fourth of seven in order) and one
// slow round, such as a first one on cold caches, hardly moves it.
constexpr int kRounds = 7;

// Runs SQL whose rows, if there were some, would be dropped, as no callback is given. SQLite
// allocates the error text, so it is freed here on both paths; freeing the null left by a success
// does nothing.
bool exec(sqlite3* h, const std::string& sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) std::printf("fill failed: %s\n", message ? message : "?");
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

bool fill(sqlite3* h) {
  // Counts i from 1 to kTenants: the recursive step adds i + 1 only while i is below the limit, so
  // 1,000 is the last value.
  const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                        std::to_string(kTenants) + ") ";
  // Counts k from 0 to 23, hence the minus one. Where both counters are needed, substr(15) cuts
  // the 15 characters of "WITH RECURSIVE " so that this text can follow n and a comma in a single
  // WITH clause; changing the prefix means changing that number.
  const std::string m = "WITH RECURSIVE m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m WHERE k < " +
                        std::to_string(kMonths - 1) + ") ";
  // Month k of the 24: period start and due date, as text.
  const std::string start = "date('2024-01-01', '+' || k || ' months')";
  // One transaction, stopped at the first statement that fails. Parents go in before the rows that
  // name them, and the ids are built from i and k so that they match without a lookup: payment
  // 'pay5-3' settles charge 'c5-3' of lease 'l5' in full. For k = 1 the period runs from
  // 2024-02-01 to 2024-02-29 and the rent is due on 2024-02-05; the payment date falls k % 9 days
  // after the period start.
  return exec(h, "BEGIN") &&
         exec(h, "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
                 "VALUES ('org', 'Bench', 'BJ', 'XOF', 'c', 'c')") &&
         exec(h, "INSERT INTO owners (id, organization_id, kind, name, is_self, created_at, updated_at) "
                 "VALUES ('self', 'org', 'person', 'Bench', 1, 'c', 'c')") &&
         exec(h, "INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, "
                 "currency, created_at, updated_at) VALUES ('p', 'org', 'Immeuble', 'multi', 'apartment_building', "
                 "'Cotonou', 'BJ', 'XOF', 'c', 'c')") &&
         exec(h, "INSERT INTO property_ownerships (id, property_id, owner_id, created_at) VALUES ('po', 'p', 'self', 'c')") &&
         exec(h, n + "INSERT INTO property_units (id, property_id, label, unit_type, created_at, updated_at) "
                     "SELECT 'u' || i, 'p', 'U' || i, 'apartment', 'c', 'c' FROM n") &&
         exec(h, n + "INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) "
                     "SELECT 't' || i, 'org', 'Nom' || printf('%05d', i), 'P', 'c', 'c' FROM n") &&
         exec(h, n + "INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, "
                     "security_deposit_minor, charge_tracking_starts_on, created_at, updated_at) "
                     "SELECT 'l' || i, 'u' || i, 't' || i, 'active', '2024-01-01', 100000, 200000, '2024-01-01', 'c', "
                     "'c' FROM n") &&
         exec(h, n + ", " + m.substr(15) +
                     "INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, "
                     "amount_minor, due_date, period_start, period_end, status, created_at, updated_at) "
                     "SELECT 'c' || i || '-' || k, 'p', 'u' || i, 'l' || i, 'rent', 'Loyer', 'XOF', 100000, "
                     "date(" + start + ", '+4 days'), " + start + ", date(" + start + ", '+1 month', '-1 day'), "
                     "'paid', 'c', 'c' FROM n, m") &&
         exec(h, n + ", " + m.substr(15) +
                     "INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, tenant_id, method, "
                     "currency, amount_minor, received_on, idempotency_key, created_at) "
                     "SELECT 'pay' || i || '-' || k, 'org', 'p', 'u' || i, 'l' || i, 't' || i, 'cash', 'XOF', 100000, "
                     "date(" + start + ", '+' || (k % 9) || ' days'), 'key' || i || '-' || k, 'c' FROM n, m") &&
         exec(h, n + ", " + m.substr(15) +
                     "INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) "
                     "SELECT 'pay' || i || '-' || k, 'c' || i || '-' || k, 100000, 'c' FROM n, m") &&
         exec(h, "COMMIT");
}

}  // namespace

int main() {
  auto conn = qm::sql::Connection::open(":memory:");
  if (!conn) {
    std::printf("cannot open a database\n");
    return 0;
  }
  // Borrowed from conn, which has to stay alive for as long as h is used.
  sqlite3* h = conn->get();
  // Must come before fill, which inserts into the tables that the migrations create.
  if (auto r = qm::run_migrations(h); !r) {
    std::printf("migrations failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
    return 0;
  }
  if (!fill(h)) return 0;

  // The same statements as the command, bare: prepared, bound (no tenant, no owner) and
  // stepped to the end, reading nothing; the receipts and other owners' leases are not run
  // without a tenant and an owner.
  const auto statements = qm::tenant_fact_statements();
  // The list reads the leases, the charges, the payments and allocations paid on them, and the
  // settlements.
  std::vector<std::string> bare = {statements[0], statements[6], statements[7], statements[8], statements[3]};
  // Written out here, with its sort, so that the bare side also pays for listing the tenants in
  // order.
  bare.push_back("SELECT id FROM tenants WHERE archived_at IS NULL ORDER BY last_name, first_name, created_at, id");

  std::vector<double> command_ms, bare_ms, load_ms, encode_ms, write_ms, tree_ms;
  // Both are overwritten in each round, so the figures printed are those of the last one.
  size_t answer_bytes = 0, rows = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = Clock::now();
    auto facts = qm::all_tenant_facts(h, std::nullopt);
    if (!facts) {
      std::printf("all_tenant_facts failed: %s\n", qm::app_error_to_wire(facts.error()).c_str());
      return 0;
    }
    load_ms.push_back(ms_since(t0));
    // The command writes its answer straight as text.
    auto t1 = Clock::now();
    std::string text;
    qm::wire::write(*facts, text);
    write_ms.push_back(ms_since(t1));
    // Measured from the same t0 as the load, so it covers reading, grouping and writing. It has to
    // be taken before the tree is built below, or that work would count as the command's.
    command_ms.push_back(ms_since(t0));
    answer_bytes = text.size();
    // The former path, for comparison: the value tree, then its text.
    t1 = Clock::now();
    auto encoded = qm::wire::encode(*facts);
    // t1 is not reset after this, so tree_ms holds the encoding as well as the text made from it.
    encode_ms.push_back(ms_since(t1));
    std::string tree_text = qm::wire::answer_text(encoded);
    tree_ms.push_back(ms_since(t1));
    // Compared after both timings are stored, so the check costs neither of them; a difference is
    // printed and the rounds go on.
    if (tree_text != text) std::printf("the text answer differs from the tree's\n");

    // Preparing the statements falls inside this span too, not just stepping them.
    t0 = Clock::now();
    rows = 0;
    for (const auto& sql : bare) {
      auto st = qm::sql::Statement::prepare(h, sql);
      if (!st) return 0;
      // Only statements with parameters are bound; the tenant list has none. Both values are null,
      // matching the nullopt given to all_tenant_facts.
      if (sql.find("?1") != std::string::npos) st->bind(1, nullptr).bind(2, nullptr);
      while (true) {
        auto more = st->step();
        // An error ends the loop just as the last row does, and rows keeps what was counted until
        // then.
        if (!more || !*more) break;
        ++rows;
      }
    }
    bare_ms.push_back(ms_since(t0));
  }
  double c = median(command_ms), b = median(bare_ms);
  std::printf("all_tenant_facts: %d tenants, %d rents and %d allocations each (%zu rows, %zu bytes answered)\n",
              kTenants, kMonths, kMonths, rows, answer_bytes);
  std::printf("  command (statements, grouping, JSON): median %.1f ms over %d rounds\n", c, kRounds);
  // These medians are taken separately, so the two parts need not add up exactly to the command's
  // median.
  std::printf("    of which reading and grouping %.1f ms, writing the answer as text %.1f ms\n", median(load_ms),
              median(write_ms));
  // The second figure already contains the first; they are not to be added.
  std::printf("  former answer path (value tree %.1f ms, then its text): %.1f ms\n", median(encode_ms),
              median(tree_ms));
  std::printf("  statements alone:                     median %.1f ms\n", b);
  // For example, 30 ms against 20 ms prints 1.50. The tree path has no part in it, and a zero bare
  // time prints 0.00 instead of dividing by zero.
  std::printf("  ratio: %.2f (target: within 2)\n", b > 0 ? c / b : 0.0);
  return 0;
}
