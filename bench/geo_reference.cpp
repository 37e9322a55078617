// The geographic reference: the first opening of a new database (which loads every place), an
// opening of an already loaded database of the same version (which must not reload), and the
// city search for three-letter prefixes in the countries with the most places. Prints its
// figures; never fails.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "geography/places.h"
#include "geography/reference.h"
#include "app/opening.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;
using bench::ms_since;

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("qm-bench-geo-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / "quillmere.db";

  // 1. First opening: migrations and the load of every place.
  auto t0 = Clock::now();
  auto db = qm::open_plain_database(path);
  const double first_open = ms_since(t0);
  if (!db) {
    std::printf("cannot create the database: %s\n", qm::app_error_to_wire(db.error()).c_str());
    return 0;
  }
  sqlite3* c = (*db)->conn.get();
  auto places = qm::sql::query_int(c, "SELECT count(*) FROM geo_cities");
  std::printf("dataset %s: %lld places\n", qm::geo_dataset_version().c_str(),
              static_cast<long long>(places ? places->value_or(0) : 0));
  std::printf("first opening of a new database (migrations + load): %.0f ms\n", first_open);

  // The load alone, forced by removing the stored version (median of 3).
  std::vector<double> loads;
  for (int i = 0; i < 3; ++i) {
    if (!qm::delete_setting(c, "geo_dataset_version")) break;
    auto t = Clock::now();
    auto r = qm::refresh_geo_reference(c, std::nullopt);
    loads.push_back(ms_since(t));
    if (!r) std::printf("load failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
  }
  std::printf("reload of the reference alone: median %.0f ms\n", median(loads));

  // 2. Unchanged version: the check alone, then a whole opening of the loaded file.
  std::vector<double> checks;
  for (int i = 0; i < 200; ++i) {
    auto t = Clock::now();
    auto r = qm::refresh_geo_reference(c, std::nullopt);
    checks.push_back(ms_since(t));
    if (!r || *r) std::printf("unexpected reload\n");
  }
  std::printf("refresh with the current version (one setting read): median %.3f ms\n", median(checks));
  db->reset();
  std::vector<double> opens;
  for (int i = 0; i < 30; ++i) {
    auto t = Clock::now();
    auto again = qm::open_plain_database(path);
    opens.push_back(ms_since(t));
    if (!again) std::printf("reopen failed: %s\n", qm::app_error_to_wire(again.error()).c_str());
  }
  std::printf("whole opening of the loaded database, current version: median %.2f ms\n", median(opens));

  // 3. City search: three-letter prefixes in the countries with the most places.
  auto reopened = qm::open_plain_database(path);
  if (!reopened) return 0;
  c = (*reopened)->conn.get();
  auto top = qm::sql::Statement::prepare(
      c, "SELECT country_code, count(*) FROM geo_cities GROUP BY country_code ORDER BY count(*) DESC LIMIT 3");
  std::vector<std::pair<std::string, int64_t>> countries;
  if (top) (void)top->each_row([&](const qm::sql::Statement& row) { countries.emplace_back(row.text(0), row.int64(1)); });
  const char* prefixes[] = {"san", "por", "mar", "ber", "sai", "lo", "kpo", "e"};
  for (const auto& [code, count] : countries) {
    std::vector<double> times;
    size_t found = 0;
    for (int round = 0; round < 20; ++round)
      for (const char* q : prefixes) {
        auto t = Clock::now();
        auto r = qm::search_cities(c, code, q, 12);
        times.push_back(ms_since(t));
        if (r) found += r->size();
      }
    std::sort(times.begin(), times.end());
    std::printf("search_cities in %s (%lld places), limit 12: median %.2f ms, max %.2f ms (%zu rows)\n", code.c_str(),
                static_cast<long long>(count), median(times), times.back(), found);
  }
  reopened->reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
