// The journal's speed: posting 100,000 entries of 2 to 4 lines through post_journal_entry in
// transactions of 1,000, next to bare prepared inserts of the same rows; listing one month of
// that journal; and a year's dashboard over 20,000 charges. Prints its figures; never fails.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "app/opening.h"
#include "base/clock.h"
#include "daybook/dashboard.h"
#include "daybook/journal.h"
#include "storage/migrations.h"
#include "storage/sqlite.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::check;
using bench::median_of;
using bench::ms_since;

// Must be a multiple of kBatch: the inner loops run to i + kBatch without looking at this limit,
// so 100,500 entries would really post 101,000.
constexpr int kEntries = 100000;
constexpr int kBatch = 1000;
constexpr int kCharges = 20000;

// Owns one open database. The handle from h() is borrowed, valid while db lives, and must not be
// asked for before open has set db.
struct Bench {
  std::unique_ptr<qm::Db> db;
  sqlite3* h() const { return db->conn.get(); }
};

bool open(Bench& b, const fs::path& path) {
  // Opened as the program opens its database: the same pragmas and migrations.
  auto db = qm::open_plain_database(path);
  if (!db) return check(qm::fail(db.error()), "open");
  b.db = std::move(*db);
  // Property p1 belongs to awa and p2 to self, which is what lets main measure listings and
  // dashboards for one owner. The closing ends in 2019, before any date used by the entries or
  // charges.
  return check(
      qm::sql::exec(b.h(), 
          "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) VALUES "
          "('org', 'Bench organization', 'BJ', 'XOF', 'x', 'x');"
          "INSERT INTO owners (id, organization_id, kind, name, is_self, created_at, updated_at) VALUES "
          "('self', 'org', 'company', 'Bench', 1, 'x', 'x'), ('awa', 'org', 'person', 'Awa', 0, 'x', 'x');"
          "INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
          "created_at, updated_at) VALUES ('p1', 'org', 'Bench A', 'single', 'apartment', 'Cotonou', 'BJ', 'XOF', 'x', 'x'),"
          "('p2', 'org', 'Bench B', 'single', 'apartment', 'Cotonou', 'BJ', 'XOF', 'x', 'x');"
          "INSERT INTO property_ownerships (id, property_id, owner_id, created_at) VALUES ('po1', 'p1', 'awa', 'x'), "
          "('po2', 'p2', 'self', 'x');"
          "INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at) VALUES "
          "('cl', 'awa', 'XOF', '2019-01-01', '2019-12-31', 'x');"),
      "seed");
}

// The i-th entry: 2 to 4 lines, dated over 2025, on one of the two properties (one of them Awa's).
qm::JournalEntryDraft entry_of(int i) {
  // The entry depends on i alone, so both databases receive the same dates, amounts and lines.
  // Both timed loops build their entries through this call, which adds the same work to each side
  // of the ratio.
  qm::JournalEntryDraft d;
  char date[16];
  // A journal grows with time: entries are written in date order, 28 days a month over 2025.
  int day = i * (12 * 28) / kEntries;
  // The day counter runs from 0 to 335. Entry 50,000 has day 168, which gives 2025-07-01, and the
  // last entry has day 335, which gives 2025-12-28.
  std::snprintf(date, sizeof date, "2025-%02d-%02d", 1 + day / 28, 1 + day % 28);
  d.entry_date = date;
  d.currency = "XOF";
  d.description = "Bench entry";
  d.source_type = "payment";
  d.source_id = "s" + std::to_string(i);
  // Odd entries fall on Awa's property, so filtering by her selects about half of the journal.
  d.property_id = i % 2 ? "p1" : "p2";
  int n = 2 + i % 3;
  int64_t amount = 1000 + i;
  // All lines but one are debits of the full amount, and the closing credit is their sum. For i =
  // 5 there are four lines: three debits of 1,005 and a credit of 3,015, so the entry balances for
  // every i.
  for (int k = 0; k < n - 1; ++k) {
    qm::JournalLineDraft l;
    l.role = k == 0 ? "cash" : "bank";
    l.account_code = k == 0 ? "571" : "521";
    l.debit_minor = amount;
    d.lines.push_back(l);
  }
  qm::JournalLineDraft c;
  c.role = "tenant_receivable";
  c.account_code = "411";
  c.credit_minor = amount * (n - 1);
  d.lines.push_back(c);
  return d;
}

// Answers the elapsed milliseconds, or -1 as soon as a transaction or a posting fails. The hundred
// commits are inside the measured time, as they are in bare_all.
double post_all(Bench& b) {
  auto t0 = Clock::now();
  for (int i = 0; i < kEntries; i += kBatch) {
    auto tx = qm::sql::Transaction::begin(b.h());
    if (!tx) return -1;
    for (int k = i; k < i + kBatch; ++k) {
      auto r = qm::post_journal_entry(b.h(), "org", entry_of(k));
      if (!r) {
        std::printf("post failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
        return -1;
      }
    }
    if (!check(tx->commit(), "commit")) return -1;
  }
  return ms_since(t0);
}

// The yardstick for post_all: same entries, same transaction size, but two statements prepared
// once and run directly. New ids and timestamps are still made for the rows, so the ratio does not
// charge that work to posting alone.
double bare_all(Bench& b) {
  auto t0 = Clock::now();
  auto entry = qm::sql::Statement::prepare(
      b.h(),
      "INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, source_id, "
      "currency, created_at, owner_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  auto line = qm::sql::Statement::prepare(
      b.h(),
      "INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor, unit_id, lease_id, memo) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!entry || !line) return -1;
  for (int i = 0; i < kEntries; i += kBatch) {
    auto tx = qm::sql::Transaction::begin(b.h());
    if (!tx) return -1;
    for (int k = i; k < i + kBatch; ++k) {
      auto d = entry_of(k);
      // Kept in a variable because every line of this entry has to carry it as entry_id.
      std::string id = qm::new_id();
      // SQLite refuses new bindings on a statement that has been stepped until it is reset, hence
      // a reset ahead of each bind here and in the loops below.
      entry->reset();
      entry->bind(1, id).bind(2, "org").bind(3, d.property_id).bind(4, d.entry_date).bind(5, d.description)
          .bind(6, d.source_type).bind(7, d.source_id).bind(8, d.currency).bind(9, qm::now_timestamp()).bind(10, nullptr);
      if (!check(entry->run(), "entry")) return -1;
      for (const auto& l : d.lines) {
        line->reset();
        line->bind(1, qm::new_id()).bind(2, id).bind(3, l.role).bind(4, l.account_code).bind(5, l.debit_minor)
            .bind(6, l.credit_minor).bind(7, l.unit_id).bind(8, l.lease_id).bind(9, l.memo);
        if (!check(line->run(), "line")) return -1;
      }
    }
    if (!check(tx->commit(), "commit")) return -1;
  }
  return ms_since(t0);
}

// Adds the charges the dashboard reads, all in one transaction. This is preparation and is not
// timed.
bool charges(Bench& b) {
  auto tx = qm::sql::Transaction::begin(b.h());
  if (!tx) return false;
  auto st = qm::sql::Statement::prepare(
      b.h(),
      "INSERT INTO charges (id, property_id, category, description, currency, amount_minor, amount_paid_minor, due_date, "
      "period_start, period_end, status, created_at, updated_at) VALUES (?1, ?2, ?3, 'x', 'XOF', ?4, ?5, ?6, ?7, ?8, ?9, "
      "'x', 'x')");
  if (!st) return false;
  for (int i = 0; i < kCharges; ++i) {
    char due[16], start[16], end[16];
    int month = 1 + i % 12;
    std::snprintf(due, sizeof due, "2025-%02d-05", month);
    std::snprintf(start, sizeof start, "2025-%02d-01", month);
    std::snprintf(end, sizeof end, "2025-%02d-28", month);
    // Every tenth charge is a deposit. Those indexes are even, so deposits all land on p2, while
    // p1 has rent charges alone.
    bool deposit = i % 10 == 0;
    int64_t amount = 30000 + i;
    // Payment cycles through three states: i = 3 is paid in full, i = 4 pays 15,002 of 30,004, and
    // i = 5 pays nothing. Amounts start at 30,000, so a half is never zero and the status below
    // always matches its case.
    int64_t paid = i % 3 == 0 ? amount : (i % 3 == 1 ? amount / 2 : 0);
    const char* status = paid == amount ? "paid" : (paid > 0 ? "partially_paid" : "due");
    st->reset();
    st->bind(1, "ch" + std::to_string(i)).bind(2, i % 2 ? "p1" : "p2").bind(3, deposit ? "deposit" : "rent")
        .bind(4, amount).bind(5, paid).bind(6, due);
    // The nulls have to be bound explicitly, because a reset keeps the earlier bindings: a deposit
    // would otherwise take the period of the rent charge before it.
    if (deposit) st->bind(7, nullptr).bind(8, nullptr);
    else st->bind(7, start).bind(8, end);
    st->bind(9, status);
    if (!check(st->run(), "charge")) return false;
  }
  return check(tx->commit(), "commit");
}

}  // namespace

int main() {
  fs::path dir = fs::temp_directory_path() / ("qm-bench-journal-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Two separate files, so that neither run inserts into tables and indexes already filled by the
  // other. The listings and dashboards below use the posted one.
  Bench posted, bare;
  if (!open(posted, dir / "posted.db") || !open(bare, dir / "bare.db")) {
    fs::remove_all(dir);
    return 0;
  }
  double bare_ms = bare_all(bare);
  double post_ms = post_all(posted);
  std::printf("post %d entries (2-4 lines, transactions of %d): %9.1f ms  (%.1f us/entry)\n", kEntries, kBatch, post_ms,
              post_ms * 1000 / kEntries);
  std::printf("bare prepared inserts of the same rows:           %9.1f ms  (%.1f us/entry)\n", bare_ms,
              bare_ms * 1000 / kEntries);
  // The test also covers a failed bare run, whose -1 would otherwise print a negative ratio.
  std::printf("ratio posting / bare inserts:                      %9.2f   (target <= 3)\n",
              bare_ms > 0 ? post_ms / bare_ms : 0.0);

  size_t rows = 0;
  // Each listing twice: the first run reads the pages from the file, the rest from the cache.
  double list_ms = median_of(9, [&] {
    qm::JournalFilter f;
    f.from = "2025-03-01";
    f.to = "2025-03-31";
    auto r = qm::journal_rows_query(posted.h(), f);
    if (!r) return false;
    rows = r->size();
    return true;
  });
  std::printf("list one month (%zu lines):                        %9.1f ms  (target < 50)\n", rows, list_ms);
  size_t owner_rows = 0;
  // Same month, restricted to the entries of p1, so roughly half as many lines. Comparing it with
  // the figure above shows what the owner filter costs.
  double owner_ms = median_of(5, [&] {
    qm::JournalFilter f;
    f.from = "2025-03-01";
    f.to = "2025-03-31";
    f.owner_id = "awa";
    auto r = qm::journal_rows_query(posted.h(), f);
    if (!r) return false;
    owner_rows = r->size();
    return true;
  });
  std::printf("list one month of one owner (%zu lines):           %9.1f ms\n", owner_rows, owner_ms);

  // Done after the journal listings, so these rows weigh on the dashboard figures alone.
  if (!charges(posted)) {
    fs::remove_all(dir);
    return 0;
  }
  qm::PeriodInput year{"2025-01-01", "2025-12-31"};
  // Only success or failure leaves the callback; the summary itself is dropped, and its
  // destruction is part of the measured run.
  double dash_ms = median_of(5, [&] { return qm::dashboard_summary(posted.h(), year, "2025-06-30", std::nullopt).has_value(); });
  std::printf("dashboard of a year (%d charges, %d entries):  %9.1f ms  (target < 200)\n", kCharges, kEntries, dash_ms);
  double dash_owner_ms =
      median_of(5, [&] { return qm::dashboard_summary(posted.h(), year, "2025-06-30", std::string("awa")).has_value(); });
  std::printf("dashboard of a year for one owner:                 %9.1f ms\n", dash_owner_ms);
  // BENCH_KEEP=1 keeps the two databases (their folder is printed) for a look at the plans.
  if (std::getenv("BENCH_KEEP")) std::printf("databases kept in %s\n", dir.c_str());
  else fs::remove_all(dir);
  return 0;
}
