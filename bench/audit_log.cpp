// The audit listing's speed on a log of 1,000,000 events: a page of 100 unfiltered, a page of
// 100 for one month and one entity type, and a page of 100,000 (the export's size). Each figure
// is the best of a few runs. Prints its figures; never fails.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "bench_support.h"
#include "domain/audit.h"
#include "storage/migrations.h"
#include "storage/sqlite.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::check;
using bench::ms_since;

// The seed counts i from 0 to kEvents - 1, so it writes exactly this many rows. The offset of
// 500,000 and the page of 100,000 used in main must stay within it for those pages to come back
// full.
constexpr int kEvents = 1'000'000;

// Lists the same filter three times and keeps the fastest run, which is the one least disturbed by
// other work. A failed listing prints its error and returns without a figure, so the measures
// after it still run. The row count and total printed are those of the last run.
void measure(sqlite3* db, const char* label, const qm::AuditFilter& filter) {
  // Larger than any real time in milliseconds, so the first run replaces it.
  double best = 1e18;
  size_t rows = 0;
  int64_t total = 0;
  for (int run = 0; run < 3; ++run) {
    auto t0 = Clock::now();
    auto page = qm::list_audit_events(db, filter);
    double ms = ms_since(t0);
    if (!page) {
      std::printf("%s failed: %s\n", label, qm::app_error_to_wire(page.error()).c_str());
      return;
    }
    best = std::min(best, ms);
    rows = page->events.size();
    total = page->total;
  }
  std::printf("%-44s %8.1f ms  (%zu rows of %lld)\n", label, best, rows, static_cast<long long>(total));
}

}  // namespace

int main() {
  // The process id in the name keeps two runs at the same time from sharing a folder.
  fs::path dir = fs::temp_directory_path() / ("qm-bench-audit-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    // The inner block ends the life of conn before the folder that holds its file is removed.
    auto conn = qm::sql::Connection::open((dir / "bench.db").string());
    if (!conn) return 0;
    sqlite3* db = conn->get();
    if (!check(conn->exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"), "pragmas")) return 0;
    // The migrations must come before the inserts below, which need their tables.
    if (!check(qm::run_migrations(db), "migrations")) return 0;
    // The DELETE empties the audit table before the seed, so the count is exactly kEvents whatever
    // the steps before it have logged.
    if (!check(conn->exec("INSERT INTO organizations (id, name, country_code, reporting_currency, time_zone, "
                          "created_at, updated_at) VALUES ('org', 'Bench', 'BJ', 'XOF', 'Africa/Porto-Novo', 'x', 'x');"
                          "DELETE FROM audit_events;"),
               "organization"))
      return 0;
    // Ten entity types over about three years, a realistic details text each.
    auto t0 = Clock::now();
    // Events are 95 seconds apart from 2025-01-01, so the last falls in early January 2028. Types
    // rotate with i % 10, which gives each of the ten 100,000 rows spread evenly over the whole
    // period.
    if (!check(conn->exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(kEvents - 1) +
                          ") INSERT INTO audit_events (entity_type, entity_id, action, occurred_at, details_json) "
                          "SELECT CASE i % 10 WHEN 0 THEN 'payment' WHEN 1 THEN 'charge' WHEN 2 THEN 'expense' "
                          "WHEN 3 THEN 'property' WHEN 4 THEN 'unit' WHEN 5 THEN 'lease' WHEN 6 THEN 'tenant' "
                          "WHEN 7 THEN 'document' WHEN 8 THEN 'organization' ELSE 'updates' END, "
                          "lower(hex(randomblob(16))), 'updated', "
                          "strftime('%Y-%m-%dT%H:%M:%f', 1735689600 + i * 95, 'unixepoch') || 'Z', "
                          "'{\"changes\":[{\"field\":\"name\",\"from\":\"Ancien nom\",\"to\":\"Nouveau nom\"}]}' "
                          "FROM n"),
               "seed"))
      return 0;
    std::printf("seeded %d events in %.0f ms\n", kEvents, ms_since(t0));

    // Where the time goes: the two whole-table reads every call makes.
    const std::pair<const char*, const char*> reads[] = {
        {"  of which the count", "SELECT count(*) FROM audit_events a WHERE 1 = 1"},
        {"  of which the entity types", "SELECT DISTINCT entity_type FROM audit_events ORDER BY entity_type"}};
    for (const auto& [label, sql] : reads) {
      double best = 1e18;
      for (int run = 0; run < 3; ++run) {
        // The clock starts before the prepare, so compiling the statement is part of the figure.
        auto t1 = Clock::now();
        auto st = qm::sql::Statement::prepare(db, sql);
        if (!st) return 0;
        // The empty callback only steps the statement to its end; no column is read.
        if (!st->each_row([](const qm::sql::Statement&) {})) return 0;
        best = std::min(best, ms_since(t1));
      }
      std::printf("%-44s %8.1f ms\n", label, best);
    }
    qm::AuditFilter unfiltered;
    unfiltered.limit = 100;
    measure(db, "page of 100, unfiltered", unfiltered);
    // March 2026 holds about 28,190 seeded events, one in ten of them a payment, so about 2,800
    // rows match and the page of 100 is full.
    qm::AuditFilter month;
    month.entity_type = "payment";
    month.from = "2026-03-01";
    month.to = "2026-03-31";
    month.limit = 100;
    measure(db, "page of 100, one month and one type", month);
    // Copies the limit of 100, so that only the offset differs from the first measure.
    qm::AuditFilter deep = unfiltered;
    deep.offset = 500'000;
    measure(db, "page of 100 at offset 500,000", deep);
    qm::AuditFilter big;
    big.limit = 100'000;
    measure(db, "page of 100,000", big);
  }
  // With an error code, remove_all reports a failure there instead of throwing.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
