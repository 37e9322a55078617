// The owner statement data of one month for an owner with 50 properties and five years of
// history (a rent charge and its payment each month on each property), beside the journal query
// of the same lines that the statement data runs first. Prints its figures; never fails.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "daybook/journal.h"
#include "owners/statements.h"
#include "storage/migrations.h"
#include "storage/sqlite.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::check;
using bench::ms_since;

constexpr int kProperties = 50;
// The seed starts in 2022, so five years end in December 2026, the month that main asks for.
// Changing this count moves the end of the history but not the dates in main.
constexpr int kYears = 5;
constexpr int kRuns = 15;

// Pads with zeros to the YYYY-MM-DD form, in which text order is date order: 2026, 3, 5 gives
// 2026-03-05. The buffer has room for those ten characters and the terminator.
std::string month_day(int year, int month, int day) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", year, month, day);
  return b;
}

// Creates two owners, but every property belongs to awa, the one who is not marked is_self, so her
// statement covers the whole data set.
bool seed(sqlite3* db) {
  if (!check(qm::sql::exec(db,
                           "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
                           "VALUES ('org', 'Bench', 'BJ', 'XOF', 'x', 'x');"
                           "INSERT INTO owners (id, organization_id, kind, name, is_self, created_at, updated_at) VALUES "
                           "('self', 'org', 'company', 'Bench', 1, 'x', 'x'), ('awa', 'org', 'person', 'Awa', 0, 'x', 'x');"),
             "organization"))
    return false;
  // One transaction for all properties and months; without it each INSERT would commit by itself
  // and the seeding would be far slower.
  if (!check(qm::sql::exec(db, "BEGIN"), "begin")) return false;
  for (int p = 0; p < kProperties; ++p) {
    const std::string pid = "p" + std::to_string(p), uid = pid + "-A";
    std::string sql = "INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
                      "created_at, updated_at) VALUES ('" + pid + "', 'org', 'Bien " + pid +
                      "', 'single', 'apartment', 'Cotonou', 'BJ', 'XOF', 'x', 'x');"
                      "INSERT INTO property_units (id, property_id, label, unit_type, created_at, updated_at) VALUES ('" +
                      uid + "', '" + pid + "', 'A', 'apartment', 'x', 'x');"
                      "INSERT INTO property_ownerships (id, property_id, owner_id, created_at) VALUES ('po" + pid + "', '" +
                      pid + "', 'awa', 'x');";
    if (!check(qm::sql::exec(db, sql), "property")) return false;
    for (int y = 2022; y < 2022 + kYears; ++y)
      for (int m = 1; m <= 12; ++m) {
        // The month is not padded here, but the dashes keep keys distinct: p7-2024-1 and
        // p7-2024-11 cannot collide. One-letter or longer prefixes then separate the charge,
        // payment, entry and line ids built from the same key.
        const std::string key = pid + "-" + std::to_string(y) + "-" + std::to_string(m);
        const std::string due = month_day(y, m, 5), paid = month_day(y, m, 6);
        // A month is one closed cycle. On the 5th the charge debits 411 and credits 706 for
        // 100,000; on the 6th the payment debits 571 and credits 411 for the same sum. The
        // receivable returns to zero, and each month leaves two entries and four lines. Charges
        // and payments precede the allocation that joins them.
        std::string s =
            "INSERT INTO charges (id, property_id, unit_id, category, description, currency, amount_minor, amount_paid_minor, "
            "due_date, status, created_at, updated_at) VALUES ('c" + key + "', '" + pid + "', '" + uid +
            "', 'rent', 'Loyer', 'XOF', 100000, 100000, '" + due + "', 'paid', 'x', 'x');"
            "INSERT INTO payments (id, organization_id, property_id, unit_id, method, currency, amount_minor, received_on, "
            "idempotency_key, created_at) VALUES ('y" + key + "', 'org', '" + pid + "', '" + uid + "', 'cash', 'XOF', 100000, '" +
            paid + "', 'k" + key + "', 'x');"
            "INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES ('y" + key + "', 'c" +
            key + "', 100000, 'x');"
            "INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, source_id, "
            "currency, created_at) VALUES ('ec" + key + "', 'org', '" + pid + "', '" + due + "', 'Loyer', 'charge', 'c" + key +
            "', 'XOF', 'x'), ('ep" + key + "', 'org', '" + pid + "', '" + paid + "', 'Encaissement', 'payment', 'y" + key +
            "', 'XOF', 'x');"
            "INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor) VALUES "
            "('lc1" + key + "', 'ec" + key + "', 'tenant_receivable', '411', 100000, 0), "
            "('lc2" + key + "', 'ec" + key + "', 'rent_revenue', '706', 0, 100000), "
            "('lp1" + key + "', 'ep" + key + "', 'cash', '571', 100000, 0), "
            "('lp2" + key + "', 'ep" + key + "', 'tenant_receivable', '411', 0, 100000);";
        if (!check(qm::sql::exec(db, s), "month")) return false;
      }
  }
  return check(qm::sql::exec(db, "COMMIT"), "commit");
}

// Stops at the first failed run and returns -1, a value no measured time can have. Otherwise it
// sorts the samples and takes the middle one, t[7] of 15.
double median_ms(const std::function<bool()>& run) {
  std::vector<double> t;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    if (!run()) return -1;
    t.push_back(ms_since(t0));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("qm-bench-owner-statement-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    // The connection lives inside this block so that it is closed before the directory is removed
    // below.
    auto c = qm::sql::Connection::open((dir / "bench.db").string());
    if (!c) return 0;
    sqlite3* db = c->get();
    if (!check(c->exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"), "pragmas") ||
        !check(qm::run_migrations(db), "migrations"))
      return 0;
    auto t0 = Clock::now();
    if (!seed(db)) return 0;
    // 50 properties over 60 months at 4 lines a month make 12,000 journal lines.
    std::printf("seeded %d properties x %d months (%d journal lines) in %.0f ms\n", kProperties, kYears * 12,
                kProperties * kYears * 12 * 4, ms_since(t0));

    size_t lines = 0, collections = 0;
    // Keeps the sizes from the last run for the printed line. An error is wrapped in a Status so
    // that check can report it, and the resulting false ends median_ms.
    const double statement = median_ms([&] {
      auto d = qm::build_owner_statement_data(db, "awa", "XOF", "2026-12-01", "2026-12-31");
      if (!d) return check(qm::Status(std::unexpected(d.error())), "statement data");
      lines = d->lines.size();
      collections = d->collections.size();
      return true;
    });
    // The filter sets an upper date but no lower one, so it reaches back to the first seeded month
    // and not just to December. Owner and currency match those of the statement above.
    const double journal = median_ms([&] {
      qm::JournalFilter f;
      f.to = "2026-12-31";
      f.currency = "XOF";
      f.owner_id = "awa";
      auto r = qm::journal_rows_query(db, f);
      return r ? true : check(qm::Status(std::unexpected(r.error())), "journal");
    });
    std::printf("owner_statement_data, one month: %.1f ms median of %d (%zu lines, %zu collections)\n", statement, kRuns,
                lines, collections);
    std::printf("journal_rows_query of the same lines: %.1f ms median of %d\n", journal, kRuns);
    // Skips the ratio when the journal measurement failed and returned -1, which also avoids a
    // division by zero.
    if (journal > 0) std::printf("ratio: %.2f (target: within 2)\n", statement / journal);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
