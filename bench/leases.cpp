// The lease list: list_leases (the lease query with its four derived figures, read and encoded)
// on 2,000 leases of 24 charges and 24 payments each, beside the same query without the derived
// columns, in the same run; then once more with the index of payments on their lease dropped, to
// show what that index is worth. Prints its figures; never fails.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "app/opening.h"
#include "storage/migrations.h"
#include "storage/sqlite.h"
#include "tenants/leases.h"
#include "wire/wire.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;
using bench::ms_since;

// Keep this a multiple of 20: fill creates kLeases / 20 properties of 20 units each, here 100, and
// the integer division would silently drop a remainder.
constexpr int kLeases = 2000;
constexpr int kPerLease = 24;  // charges, and payments
constexpr int kRounds = 15;

// SQLite sets msg only when it has an error text, hence the "?" fallback. The text belongs to the
// caller, and sqlite3_free accepts null, so one call serves both outcomes.
bool exec(sqlite3* h, const std::string& sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) std::printf("fill failed: %s\n", msg ? msg : "?");
  sqlite3_free(msg);
  return rc == SQLITE_OK;
}

// Writes everything in one transaction, since a commit for each row would dominate the fill. The
// first failure returns false without a COMMIT, and main then gives up and deletes the directory.
bool fill(sqlite3* h) {
  const std::string c = "'2026-01-01T00:00:00.000Z'";
  if (!exec(h, "BEGIN;") ||
      !exec(h, "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
               "VALUES ('org', 'Bench organization', 'BJ', 'XOF', " + c + ", " + c + ")"))
    return false;
  // Resets the statement after every run, failed or not, because SQLite refuses new bindings on a
  // statement that has been stepped and not reset. The result is taken first, so the reset does
  // not affect what is reported.
  auto run = [&](qm::sql::Statement& st) {
    auto r = st.run();
    if (!r) std::printf("fill failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
    st.reset();
    return r.has_value();
  };
  auto property = qm::sql::Statement::prepare(
      h, "INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
         "created_at, updated_at) VALUES (?1, 'org', ?1, 'multi', 'apartment_building', 'Cotonou', 'BJ', 'XOF', ?2, ?2)");
  auto unit = qm::sql::Statement::prepare(
      h, "INSERT INTO property_units (id, property_id, label, unit_type, occupancy_status, created_at, updated_at) "
         "VALUES (?1, ?2, ?1, 'apartment', 'occupied', ?3, ?3)");
  auto tenant = qm::sql::Statement::prepare(
      h, "INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) "
         "VALUES (?1, 'org', 'Tenant', ?1, ?2, ?2)");
  // ?5 fills both starts_on and charge_tracking_starts_on, so charges are tracked from the first
  // day of the lease; ?1 doubles as the contract reference.
  auto lease = qm::sql::Statement::prepare(
      h, "INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
         "contract_reference, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 100000, ?5, ?1, ?6, ?6)");
  // The due date is the same for every charge. ?7 gives both ends of the period, so a single null
  // clears the two together.
  auto charge = qm::sql::Statement::prepare(
      h, "INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, "
         "amount_paid_minor, due_date, period_start, period_end, status, created_at, updated_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, 'x', 'XOF', 100000, ?6, '2025-01-05', ?7, ?7, ?8, ?9, ?9)");
  // The idempotency key reuses the payment id, which keeps it distinct for each row.
  auto payment = qm::sql::Statement::prepare(
      h, "INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, tenant_id, method, currency, "
         "amount_minor, received_on, idempotency_key, status, created_at) "
         "VALUES (?1, 'org', ?2, ?3, ?4, ?5, 'cash', 'XOF', 50000, '2025-01-05', ?1, ?6, ?7)");
  if (!property || !unit || !tenant || !lease || !charge || !payment) return false;
  const std::string now = "2026-01-01T00:00:00.000Z";
  for (int p = 0; p < kLeases / 20; ++p) {
    std::string pid = "p" + std::to_string(p);
    property->bind(1, pid).bind(2, now);
    if (!run(*property)) return false;
    for (int u = 0; u < 20; ++u) {
      // Numbers the units across all properties: p = 3 and u = 4 give 64, hence u64, t64 and l64.
      // Unit, tenant and lease correspond one to one.
      int i = p * 20 + u;
      std::string uid = "u" + std::to_string(i), tid = "t" + std::to_string(i), lid = "l" + std::to_string(i);
      unit->bind(1, uid).bind(2, pid).bind(3, now);
      tenant->bind(1, tid).bind(2, now);
      char start[16];
      std::snprintf(start, sizeof start, "20%02d-%02d-01", 10 + i % 15, 1 + i % 12);
      // Every third lease is ended, 667 of the 2,000, so both sides of the status ordering have
      // rows. Start dates vary too: i = 64 gives 2014-05-01 and an active lease.
      lease->bind(1, lid).bind(2, uid).bind(3, tid).bind(4, i % 3 == 0 ? "ended" : "active").bind(5, start).bind(6, now);
      // The unit and the tenant go in before the lease that names them, and the lease before its
      // charges and payments.
      if (!run(*unit) || !run(*tenant) || !run(*lease)) return false;
      for (int k = 0; k < kPerLease; ++k) {
        std::string cid = lid + "c" + std::to_string(k);
        char period[16];
        // Two consecutive years of months: k = 0 gives 2023-01-01, k = 13 gives 2024-02-01 and k =
        // 23 gives 2024-12-01.
        std::snprintf(period, sizeof period, "20%02d-%02d-01", 23 + k / 12, 1 + k % 12);
        bool deposit = k == 0;
        // Cycles through the payment states by fours. Of 24 charges, 12 are paid in full, 6 hold
        // 40,000 of 100,000 and 6 hold nothing. The status below is derived from this amount, so
        // the two always agree.
        int64_t paid = k % 4 == 3 ? 0 : (k % 4 == 2 ? 40000 : 100000);
        const char* status = paid == 0 ? "overdue" : paid < 100000 ? "partially_paid" : "paid";
        charge->bind(1, cid).bind(2, pid).bind(3, uid).bind(4, lid).bind(5, deposit ? "deposit" : "rent").bind(6, paid);
        // Slot 7 is bound in both branches, so a deposit never depends on the period an earlier
        // charge left in the reused statement.
        if (deposit) charge->bind(7, nullptr);
        else charge->bind(7, period);
        charge->bind(8, status).bind(9, now);
        // One payment in each lease, the sixth, is reversed, so the payments of a lease do not all
        // share one status.
        payment->bind(1, lid + "pay" + std::to_string(k)).bind(2, pid).bind(3, uid).bind(4, lid).bind(5, tid)
            .bind(6, k == 5 ? "reversed" : "confirmed").bind(7, now);
        if (!run(*charge) || !run(*payment)) return false;
      }
    }
  }
  return exec(h, "COMMIT;");
}

// The lease query without the four derived columns, read and encoded the same way.
qm::Result<std::vector<qm::Lease>> bare_list(sqlite3* h) {
  // The rows go through qm::read_lease_row, so this column list has to keep the shape which that
  // function reads. In the ordering, the comparison yields 1 or 0, and DESC therefore puts active
  // leases first.
  auto st = qm::sql::Statement::prepare(
      h, "SELECT l.id, l.unit_id, l.tenant_id, u.property_id, p.currency, u.label AS unit_label, "
         "p.name AS property_name, t.first_name || ' ' || t.last_name AS tenant_name, l.status, l.starts_on, l.ends_on, "
         "l.ended_at, l.due_day, l.monthly_rent_minor, l.security_deposit_minor, l.charge_tracking_starts_on, "
         "l.prorate_first_month, l.prorate_last_month, l.late_fee_enabled, l.late_fee_basis_points, "
         "l.late_fee_after_days, l.contract_reference, l.notes, l.created_at, l.updated_at "
         "FROM leases l JOIN property_units u ON u.id = l.unit_id JOIN properties p ON p.id = u.property_id "
         "JOIN tenants t ON t.id = l.tenant_id ORDER BY l.status = 'active' DESC, l.starts_on DESC");
  if (!st) return qm::fail(st.error());
  std::vector<qm::Lease> out;
  if (auto r = st->each_row([&](const qm::sql::Statement& row) { out.push_back(qm::read_lease_row(row)); }); !r)
    return qm::fail(r.error());
  return out;
}

// Times the listing together with its encoding and dump to text. It returns 0 when a listing
// fails, which is why the callers test bare > 0 before dividing. The row count is that of the last
// round and stays untouched if the first one fails.
template <class F>
double timed(F&& list, size_t& rows) {
  std::vector<double> v;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = Clock::now();
    auto r = list();
    if (!r) {
      std::printf("list failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
      return 0;
    }
    auto json = qm::wire::encode(*r).dump();
    v.push_back(ms_since(t0));
    rows = r->size();
  }
  return median(v);
}

}  // namespace

int main() {
  fs::path dir = fs::temp_directory_path() / ("qm-bench-leases-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path path = dir / "quillmere.db";
  auto db = qm::open_plain_database(path);
  if (!db) {
    std::printf("cannot create the database: %s\n", qm::app_error_to_wire(db.error()).c_str());
    fs::remove_all(dir);
    return 0;
  }
  // Borrowed from db, which owns the connection: h must not be used after db->reset() below.
  sqlite3* h = (*db)->conn.get();
  auto t_fill = Clock::now();
  if (!fill(h)) {
    fs::remove_all(dir);
    return 0;
  }
  // Gathers the planner's statistics, so it has to follow the fill; run earlier, it would describe
  // empty tables.
  exec(h, "ANALYZE");
  std::printf("schema version %d; %d leases, %d charges, %d payments, filled in %.0f ms\n", qm::kSchemaVersion, kLeases,
              kLeases * kPerLease, kLeases * kPerLease, ms_since(t_fill));

  size_t n_full = 0, n_bare = 0, n_noindex = 0;
  double bare = timed([&] { return bare_list(h); }, n_bare);
  double full = timed([&] { return qm::list_leases(h); }, n_full);
  std::printf("lease query without derived columns: %8.2f ms (%zu rows, median of %d)\n", bare, n_bare, kRounds);
  std::printf("list_leases:                         %8.2f ms (%zu rows, median of %d)\n", full, n_full, kRounds);
  std::printf("ratio list_leases / bare:            %8.2f (target: within 3)\n", bare > 0 ? full / bare : 0.0);

  bool had_index = false;
  // Three conditions in turn: the query succeeded, it returned a value, and the count is above
  // zero.
  if (auto q = qm::sql::query_int(h, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'payments_lease_idx'");
      q && *q && **q > 0) {
    had_index = true;
    // This changes the schema for good in this file, so the measurements with the index must
    // already be done.
    exec(h, "DROP INDEX payments_lease_idx");
    double noindex = timed([&] { return qm::list_leases(h); }, n_noindex);
    std::printf("list_leases without payments_lease_idx: %8.2f ms (ratio %.2f)\n", noindex, bare > 0 ? noindex / bare : 0.0);
  }
  if (!had_index) std::printf("(no index of payments on lease_id in this schema)\n");
  // Closes the database before its directory is removed.
  db->reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
