// Opening an already migrated database: the full opening (the checks before writing, pragmas,
// the version checks of the schema migrations, the geographic refresh) next to a bare engine
// open and first query on the same file of 100,000 journal entries, and the cost of the
// opening's `PRAGMA quick_check` alone, warm and after the file left the page cache. Prints its
// figures; never fails.
#include <fcntl.h>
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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;
using bench::ms_since;

constexpr int kEntries = 100000;
constexpr int kRounds = 30;

// Builds the file that all rounds reopen. The database object is local and is released on return,
// so the timed openings do not run beside the connection that filled it.
bool fill(const fs::path& path) {
  auto db = qm::open_plain_database(path);  // creates, migrates and loads the reference once
  if (!db) {
    std::printf("cannot create the database: %s\n", qm::app_error_to_wire(db.error()).c_str());
    return false;
  }
  sqlite3* h = (*db)->conn.get();
  // Two reporters for two kinds of call: this one takes the Status of the wrapped statements,
  // while exec below works on the raw handle and reads its message from there.
  auto ok = [&](qm::Status s) {
    if (!s) std::printf("fill failed: %s\n", s.error().text.c_str());
    return s.has_value();
  };
  auto exec = [&](const char* sql) {
    int rc = sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) std::printf("fill failed: %s\n", sqlite3_errmsg(h));
    return rc == SQLITE_OK;
  };
  if (!exec("BEGIN;") ||
      !exec("INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
            "VALUES ('org', 'Bench organization', 'BJ', 'XOF', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');"))
    return false;
  // ?1 serves as both id and source_id, so every entry names a distinct source.
  auto entry = qm::sql::Statement::prepare(
      h, "INSERT INTO journal_entries (id, organization_id, entry_date, description, source_type, source_id, currency, "
         "created_at) VALUES (?1, 'org', ?2, 'Bench entry', 'expense', ?1, 'XOF', '2026-01-01T00:00:00.000Z')");
  auto line = qm::sql::Statement::prepare(
      h, "INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!entry || !line) return false;
  for (int i = 0; i < kEntries; ++i) {
    std::string id = "e" + std::to_string(i);
    char date[16];
    std::snprintf(date, sizeof date, "2025-%02d-%02d", 1 + i % 12, 1 + i % 28);
    // The reset comes before the binding because SQLite rejects bindings on a statement that was
    // stepped and not reset. On the first pass it has nothing to undo.
    entry->reset();
    entry->bind(1, id).bind(2, date);
    if (!ok(entry->run())) return false;
    // Writes the debit side, then the credit side, for the same amount. Entry e7 gets e7d with a
    // debit of 1007 on 658 and e7c with a credit of 1007 on 571, so it balances.
    for (int side = 0; side < 2; ++side) {
      line->reset();
      line->bind(1, id + (side ? "c" : "d")).bind(2, id).bind(3, side ? "cash" : "expense_other")
          .bind(4, side ? "571" : "658").bind(5, side ? 0 : 1000 + i).bind(6, side ? 1000 + i : 0);
      if (!ok(line->run())) return false;
    }
  }
  return exec("COMMIT;");
}

}  // namespace

int main() {
  fs::path dir = fs::temp_directory_path() / ("qm-bench-open-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path path = dir / "quillmere.db";
  auto t_fill = Clock::now();
  if (!fill(path)) {
    fs::remove_all(dir);
    return 0;
  }
  std::printf("database: %d journal entries, %d lines, %.1f MiB, built in %.0f ms\n", kEntries, 2 * kEntries,
              static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0), ms_since(t_fill));

  std::vector<double> full, bare, runner, check, check_cold;
  // Each measurement sits in its own block, so its connection is closed before the next one opens.
  // Taking them in turn within a round spreads any drift of the machine over all of them.
  for (int round = 0; round < kRounds; ++round) {
    {
      auto t0 = Clock::now();
      sqlite3* h = nullptr;
      int rc = sqlite3_open_v2(path.c_str(), &h, qm::sql::kOpenFlags, nullptr);
      sqlite3_stmt* st = nullptr;
      // Each step runs only if the one before succeeded, with rc carrying the outcome.
      // sqlite3_finalize accepts the null statement left by a failure.
      if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(h, "SELECT count(*) FROM schema_migrations", -1, &st, nullptr);
      if (rc == SQLITE_OK) sqlite3_step(st);
      sqlite3_finalize(st);
      bare.push_back(ms_since(t0));
      // Closing stays outside the measured time. It is done even after a failed open, since SQLite
      // usually hands back a handle in that case too.
      sqlite3_close_v2(h);
    }
    {
      auto t0 = Clock::now();
      auto db = qm::open_plain_database(path);
      full.push_back(ms_since(t0));
      if (!db) {
        std::printf("open failed: %s\n", qm::app_error_to_wire(db.error()).c_str());
        break;
      }
      // Runs the migrations again on the connection just opened. The file is already up to date,
      // so this isolates the cost of the version checks.
      auto t1 = Clock::now();
      auto r = qm::run_migrations((*db)->conn.get());
      runner.push_back(ms_since(t1));
      if (!r) std::printf("migrations failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
    }
    {
      // The quick check alone, on a fresh connection (an empty page cache of the engine).
      auto conn = qm::sql::Connection::open(path.string());
      // Leaves the whole loop, not just this block. The medians then rest on fewer rounds, which
      // is why the quick_check lines print their own sample counts.
      if (!conn) break;
      auto t0 = Clock::now();
      auto r = qm::quick_check_database(conn->get());
      check.push_back(ms_since(t0));
      if (!r) std::printf("quick_check failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
    }
    // Limited to the first five rounds, so the uncached median rests on at most 5 samples against
    // 30 for the warm one.
    if (round < 5) {
      // The same after asking the system to drop the file from its cache (a first start of the day).
      int fd = ::open(path.c_str(), O_RDONLY);
      // The flush comes first because POSIX_FADV_DONTNEED does not drop dirty pages. Offset 0 with
      // length 0 covers the whole file. The call is advice, so the kernel may keep some pages.
      if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
      }
      auto conn = qm::sql::Connection::open(path.string());
      if (!conn) break;
      auto t0 = Clock::now();
      (void)qm::quick_check_database(conn->get());
      check_cold.push_back(ms_since(t0));
    }
  }
  // The runner figure is measured separately, after the opening, and is not a slice cut out of the
  // full time.
  double f = median(full), b = median(bare), m = median(runner);
  std::printf("bare sqlite3_open_v2 + first query: %8.3f ms (median of %d)\n", b, kRounds);
  std::printf("open_plain_database:                %8.3f ms (median of %d)\n", f, kRounds);
  std::printf("  of which run_migrations alone:    %8.3f ms (%d version checks, nothing applied)\n", m,
              qm::kSchemaVersion);
  std::printf("ratio open_plain_database / bare:   %8.2f\n", b > 0 ? f / b : 0.0);
  std::printf("PRAGMA quick_check alone (warm):    %8.3f ms (median of %zu)\n", median(check), check.size());
  std::printf("PRAGMA quick_check, file uncached:  %8.3f ms (median of %zu)\n", median(check_cold), check_cold.size());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
