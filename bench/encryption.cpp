// Turning encryption on and off on a database of about 50 MB (the built-in geographic reference
// and a filler table), beside a bare "sqlcipher_export" of the same database in each direction
// and a bare key derivation with the parameters of a new key file. Prints the times and the
// ratios of each change, less its key derivations (three when turning on: the two wraps and the
// reopening; one when turning off), to the bare export. Never fails.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/encryption_change.h"
#include "app/opening.h"
#include "bench_support.h"
#include "security/database_key.h"
#include "restore/encryption_switch.h"
#include "security/keyfile.h"
#include "storage/files.h"
#include "storage/sqlite.h"
#include "storage/state.h"

namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::median;
using bench::ms_since;
constexpr int kRounds = 3;
const std::string kPassword = "benchmark password";

// ATTACH, sqlcipher_export, DETACH: nothing else (no verification, no flush).
bool bare_export(sqlite3* source, const fs::path& target, const qm::SecretKey* key) {
  std::error_code ec;
  fs::remove(target, ec);
  // The private connections are opened without the right to create files, as in the changes.
  if (!bench::check(qm::create_private_empty_file(target), "creating the target")) return false;
  qm::RawKeyLiteral literal;
  if (key) qm::raw_key_literal(*key, literal);
  auto attach = qm::sql::Statement::prepare(source, "ATTACH DATABASE ?1 AS target KEY ?2");
  if (!attach) return bench::check(qm::Status(qm::fail(attach.error())), "attach");
  attach->bind(1, target.string());
  attach->bind(2, key ? std::string_view(literal.data(), literal.size()) : std::string_view(""));
  if (!bench::check(attach->run(), "attach")) return false;
  bool exported = bench::check(qm::sql::exec(source, "SELECT sqlcipher_export('target')"), "sqlcipher_export");
  bool detached = bench::check(qm::sql::exec(source, "DETACH DATABASE target"), "detach");
  return exported && detached;
}

}  // namespace

int main() {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("qm-bench-encryption-" + std::to_string(rd()));
  fs::create_directories(dir);
  fs::path path = dir / "quillmere.db";
  auto opened = qm::open_plain_database(path);
  if (!opened) {
    std::printf("cannot create the database: %s\n", qm::app_error_to_wire(opened.error()).c_str());
    return 0;
  }
  if (!bench::check(qm::sql::exec((*opened)->conn.get(),
                                  "CREATE TABLE bench_filler (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                  "SELECT i + 1 FROM n WHERE i < 2500) INSERT INTO bench_filler SELECT "
                                  "randomblob(4096) FROM n; PRAGMA wal_checkpoint(TRUNCATE);"),
                    "filling the database"))
    return 0;
  std::printf("database: %.1f MB\n", static_cast<double>(fs::file_size(path)) / 1e6);
  auto state = qm::new_app_state(dir, path, std::nullopt, std::move(*opened));

  // One derivation with the parameters of a new key file.
  std::vector<double> derive;
  qm::SecretKey sample = qm::SecretKey::random();
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    auto w = qm::wrap_data_key(sample, kPassword, qm::new_key_file_kdf());
    derive.push_back(ms_since(t0));
    if (!w) {
      std::printf("derivation failed\n");
      return 0;
    }
  }

  // With QM_BENCH_STEPS set, the time from each step to the next is printed (one round).
  const bool steps = std::getenv("QM_BENCH_STEPS") != nullptr;
  auto last = Clock::now();
  if (steps) {
    qm::set_encryption_step_hook([&last](qm::EncryptionStep s) -> qm::Status {
      std::printf("  before step %d: %.1f ms since the previous one\n", static_cast<int>(s), ms_since(last));
      last = Clock::now();
      return {};
    });
  }
  std::vector<double> enable, disable, bare_on, bare_off;
  qm::SecretKey key = qm::SecretKey::random();
  for (int i = 0; i < kRounds; ++i) {
    // Bare exports of the plain database (keyed) and of the keyed export (plain).
    {
      auto plain = qm::sql::Connection::open(path.native(), qm::kOpenExistingFlags);
      if (!plain) return 0;
      auto t0 = Clock::now();
      bool ok = bare_export(plain->get(), dir / "bare.keyed", &key);
      bare_on.push_back(ms_since(t0));
      plain->close();
      auto keyed = qm::verify_database_key(dir / "bare.keyed", key);
      if (!ok || !keyed) {
        std::printf("bare export failed\n");
        return 0;
      }
      t0 = Clock::now();
      ok = bare_export(keyed->get(), dir / "bare.plain", nullptr);
      bare_off.push_back(ms_since(t0));
      if (!ok) {
        std::printf("bare plain export failed\n");
        return 0;
      }
    }
    std::error_code ec;
    fs::remove(dir / "bare.keyed", ec);
    fs::remove(dir / "bare.plain", ec);

    auto t0 = Clock::now();
    last = t0;
    auto on = qm::enable_encryption(*state, kPassword, true);
    enable.push_back(ms_since(t0));
    if (!on) {
      std::printf("enable_encryption failed: %s\n", qm::app_error_to_wire(on.error()).c_str());
      return 0;
    }
    t0 = Clock::now();
    last = t0;
    auto off = qm::disable_encryption(*state, kPassword);
    disable.push_back(ms_since(t0));
    if (!off) {
      std::printf("disable_encryption failed: %s\n", qm::app_error_to_wire(off.error()).c_str());
      return 0;
    }
    fs::remove_all(dir / "backups", ec);
  }

  double d = median(derive), e = median(enable), x = median(disable), bo = median(bare_on), bf = median(bare_off);
  double e_net = e - 3 * d, x_net = x - d;
  std::printf("key derivation (131072 KiB, 4 passes): %.1f ms (median of %d)\n", d, kRounds);
  std::printf("bare sqlcipher_export, plain to keyed: %.1f ms\n", bo);
  std::printf("bare sqlcipher_export, keyed to plain: %.1f ms\n", bf);
  std::printf("enable_encryption:  %.1f ms, less 3 derivations %.1f ms\n", e, e_net);
  std::printf("disable_encryption: %.1f ms, less 1 derivation  %.1f ms\n", x, x_net);
  std::printf("ratio enable / bare export:  %.3f (target: at most 3)\n", bo > 0 ? e_net / bo : 0.0);
  std::printf("ratio disable / bare export: %.3f (target: at most 3)\n", bf > 0 ? x_net / bf : 0.0);
  // Two of the three derivations of turning on run beside the export: the whole times too.
  std::printf("whole times / bare export: enable %.3f, disable %.3f\n", bo > 0 ? e / bo : 0.0, bf > 0 ? x / bf : 0.0);
  state.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
