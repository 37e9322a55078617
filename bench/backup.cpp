// A backup of a database of about 50 MB (the built-in geographic reference and a filler table):
// the whole `create_backup_copy` (copy, digest, checksum file, event) beside a bare "VACUUM INTO"
// and a bare SHA-256 of the same file. Prints the three times and the ratio; never fails.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "app/opening.h"
#include "restore/backup.h"
#include "storage/sqlite.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;
using bench::ms_since;
// An odd number, so the median is a round that was really measured: the third of five sorted
// times.
constexpr int kRounds = 5;
}  // namespace

int main() {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("qm-bench-backup-" + std::to_string(rd()));
  fs::create_directories(dir);
  fs::path path = dir / "quillmere.db";
  auto db = qm::open_plain_database(path);
  if (!db) {
    std::printf("cannot create the database: %s\n", qm::app_error_to_wire(db.error()).c_str());
    return 0;
  }
  // Borrowed from db, so it must not be used after the reset at the end.
  sqlite3* h = (*db)->conn.get();
  // 2,500 blobs of 4,096 random bytes add about 10 MB. The checkpoint then moves the write-ahead
  // log into the main file, without which the file size printed below could miss pages still in
  // the log.
  if (!qm::sql::exec(h, "CREATE TABLE bench_filler (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                        "SELECT i + 1 FROM n WHERE i < 2500) INSERT INTO bench_filler SELECT randomblob(4096) FROM n;"
                        "PRAGMA wal_checkpoint(TRUNCATE);")) {
    std::printf("cannot fill the database\n");
    return 0;
  }
  std::printf("database: %.1f MB\n", static_cast<double>(fs::file_size(path)) / 1e6);

  std::vector<double> whole, vacuum, digest;
  for (int i = 0; i < kRounds; ++i) {
    fs::path folder = dir / ("whole-" + std::to_string(i));
    // The clock covers the whole call, and the bare steps below are timed one by one so that their
    // sum can stand beside it.
    auto t0 = Clock::now();
    auto b = qm::create_backup_copy(h, folder, path, "quillmere");
    whole.push_back(ms_since(t0));
    if (!b) {
      std::printf("backup failed: %s\n", qm::app_error_to_wire(b.error()).c_str());
      break;
    }
    // VACUUM INTO refuses a target that already has content, so each round writes to a new name.
    fs::path bare = dir / ("bare-" + std::to_string(i) + ".sqlite");
    t0 = Clock::now();
    auto st = qm::sql::Statement::prepare(h, "VACUUM INTO ?1");
    if (st) {
      // Binding the path avoids having to quote it inside the SQL text.
      st->bind(1, bare.string());
      (void)st->run();
    }
    vacuum.push_back(ms_since(t0));
    // Restarted after the copy is written, so only the hashing of that copy is counted.
    t0 = Clock::now();
    (void)qm::hash_file_sha256(bare);
    digest.push_back(ms_since(t0));
    std::error_code ec;
    // Both copies go at the end of each round, outside the timed steps, so the disk never holds
    // more than one round's copies.
    fs::remove_all(folder, ec);
    fs::remove(bare, ec);
  }
  double w = median(whole), v = median(vacuum), d = median(digest);
  std::printf("create_backup_copy:   %.1f ms (median of %d)\n", w, kRounds);
  std::printf("bare VACUUM INTO:     %.1f ms\n", v);
  std::printf("bare SHA-256:         %.1f ms\n", d);
  // With 130 ms for the whole, 80 for the vacuum and 20 for the digest, the ratio is 130 / 100 =
  // 1.3. The median of an empty series is 0, hence the guard on the division.
  std::printf("ratio: %.3f of the two bare steps together (target: at most 1.3)\n", v + d > 0 ? w / (v + d) : 0.0);
  // Lets go of the database before its folder is removed.
  db->reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
