// A whole unlock at the parameters of a new key file (131072 KiB, 4 passes): the repair, the
// key file read, the derivation, the seal, the key proof on the file, the preparation of the
// connection and its installation, next to a bare crypto_pwhash with the same parameters.
// Three kinds of unlock: after a lock in the same process, the first after a start (the record
// of the last check left beside the file by the lock), and the first after a session that ended
// in a crash (no record: the whole damage check, which runs after the answer, while the window
// shows "checking"). Prints the times and their ratios; never fails.
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "app/opening.h"
#include "app/startup.h"
#include "commands/dispatch.h"
#include "security/database_key.h"
#include "security/keyfile.h"
#include "storage/sqlite.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;
using bench::ms_since;

constexpr int kRounds = 5;
const qm::KdfParams kNewFile{};  // the parameters of a new key file

}  // namespace

int main() {
  if (sodium_init() < 0) return 0;
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("qm-bench-unlock-" + std::to_string(rd()));
  fs::create_directories(dir);
  fs::path db = dir / "quillmere.db";
  const std::string password = "bench password of some length";

  // An encrypted, migrated database with its key file.
  qm::SecretKey key = qm::SecretKey::random();
  {
    auto conn = qm::sql::Connection::open(db.native());
    qm::RawKeyLiteral lit;
    qm::raw_key_literal(key, lit);
    if (!conn || !qm::apply_database_key(conn->get(), lit)) {
      std::printf("cannot create the database\n");
      return 0;
    }
    auto prepared = qm::prepare_connection(std::move(*conn), db);
    if (!prepared) {
      std::printf("cannot prepare the database: %s\n", qm::app_error_to_wire(prepared.error()).c_str());
      return 0;
    }
  }
  qm::Sidecar s;
  s.password = *qm::wrap_data_key(key, password, kNewFile);
  s.created_at = s.updated_at = "2026-01-01T00:00:00.000Z";
  if (!qm::write_sidecar(db, s)) return 0;

  qm::StartupEnv env;
  env.data_dir_override = dir.string();
  env.user_data_dir = []() -> qm::Result<fs::path> { return qm::fail(qm::AppError::io("none")); };
  env.check_in_background = true;  // as the programs start
  qm::reset_app_state_for_tests();
  if (!qm::setup_app(env)) return 0;

  std::vector<double> bare_ms;
  unsigned char out[32], salt[16] = {1};
  auto bare = [&]() {
    auto t0 = Clock::now();
    if (crypto_pwhash(out, sizeof out, password.data(), password.size(), salt, kNewFile.iterations,
                      static_cast<size_t>(kNewFile.memory_kib) * 1024u, crypto_pwhash_ALG_ARGON2ID13) != 0)
      return false;
    bare_ms.push_back(ms_since(t0));
    return true;
  };
  // One timed unlock followed by a lock; false when the unlock failed.
  auto unlock_then_lock = [&](std::vector<double>& into) {
    qm::commands::Payload p;
    p.value = {{"password", password}};
    auto t0 = Clock::now();
    auto a = qm::commands::invoke_now("unlock_database", p);
    double ms = ms_since(t0);
    if (!a || !*a) {
      std::printf("unlock failed: %s\n", a ? a->error().c_str() : "no command");
      return false;
    }
    into.push_back(ms);
    // A damage check still running after the answer (the window shows "checking") ends first.
    qm::wait_for_database_check(*qm::registered_state());
    qm::commands::Payload none;
    (void)qm::commands::invoke_now("lock_database", none);
    return true;
  };
  // A new start: nothing remembered in the process, only the files as the last session left them.
  auto new_start = [&]() {
    qm::reset_app_state_for_tests();
    qm::forget_checked_files_for_tests();
    return static_cast<bool>(qm::setup_app(env));
  };
  struct Series {
    const char* label;
    bool start_first;   // a new start before each unlock
    bool crash_first;   // the record file gone, as after a session that ended in a crash
    std::vector<double> ms, bare_ms;  // the unlocks, and the bare derivations made between them
    uint64_t checks = 0;
  } series[] = {
      {"unlock after a lock (same process)", false, false, {}, {}, 0},
      {"first unlock after a start", true, false, {}, {}, 0},
      {"first unlock with no record (after a crash)", true, true, {}, {}, 0},
  };
  std::vector<double> warm_up;
  bool ok = unlock_then_lock(warm_up);  // the first unlock of all, checked in full
  for (auto& s : series) {
    for (int i = 0; ok && i < kRounds; ++i) {
      if (!bare()) {
        std::printf("the bare derivation failed (memory)\n");
        ok = false;
        break;
      }
      s.bare_ms.push_back(bare_ms.back());
      if (s.start_first && !new_start()) {
        std::printf("cannot start again\n");
        ok = false;
        break;
      }
      if (s.crash_first) {
        std::error_code ignored;
        fs::remove(db.string() + ".checked", ignored);
      }
      const uint64_t before = qm::opening_damage_checks();
      ok = unlock_then_lock(s.ms);
      s.checks += qm::opening_damage_checks() - before;
    }
  }
  // The part of an unlock that is not the derivation: the key proof and the preparation, with
  // the whole damage check each time.
  std::vector<double> prepare_ms, dataset_ms;
  qm::forget_checked_files_for_tests();
  {
    std::error_code ignored;
    fs::remove(db.string() + ".checked", ignored);
  }
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    auto conn = qm::verify_database_key(db, key);
    if (!conn) break;
    auto prepared = qm::prepare_connection(std::move(*conn), db);
    prepare_ms.push_back(ms_since(t0));
    t0 = Clock::now();
    if (prepared) (void)qm::quick_check_database((*prepared)->conn.get());
    dataset_ms.push_back(ms_since(t0));
  }
  double b = median(bare_ms);
  std::printf("key proof and connection preparation:     %.1f ms (median of %d)\n", median(prepare_ms), kRounds);
  std::printf("  of which the damage check (quick_check over %.1f MB): %.1f ms\n",
              static_cast<double>(fs::file_size(db)) / 1e6, median(dataset_ms));
  std::printf("bare crypto_pwhash (131072 KiB, 4 passes): %.1f ms (median of %zu)\n", b, bare_ms.size());
  for (const auto& s : series) {
    double u = median(s.ms), own = median(s.bare_ms);
    std::printf("whole unlock_database, %s: %.1f ms (median of %zu; damage check run %llu times)\n", s.label, u,
                s.ms.size(), static_cast<unsigned long long>(s.checks));
    std::printf("  ratio: %.3f against all bare derivations, %.3f against the %zu made between these unlocks "
                "(target: at most 1.1)\n",
                b > 0 ? u / b : 0.0, own > 0 ? u / own : 0.0, s.bare_ms.size());
  }
  qm::reset_app_state_for_tests();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
