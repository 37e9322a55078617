// Turning encryption on and off on a book of a given size (bench_book.h; the sizes are the
// arguments, each S, M or L, else QM_BENCH_SIZE, M by default), beside a bare "sqlcipher_export"
// of the same book in each direction and a bare key derivation with the parameters of a new key
// file. Prints, for each size, the times and the ratios of each change, less its key derivations
// (three when turning on: the two wraps and the reopening; one when turning off), to the bare
// export. With QM_BENCH_STEPS set, the time from each step to the next (one round). Never fails.
#include <sqlite3.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/encryption_change.h"
#include "app/opening.h"
#include "bench_book.h"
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

// One size: the book built, then the rounds of both changes beside the bare exports.
void run_size(const bench::book::Size& size) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("qm-bench-encryption-" + std::to_string(rd()));
  fs::create_directories(dir);
  fs::path path = dir / "quillmere.db";
  std::unique_ptr<qm::AppState> state;
  // However the run ends: the hook gone, the book closed and removed.
  struct Done {
    const fs::path& dir;
    std::unique_ptr<qm::AppState>& state;
    ~Done() {
      qm::set_encryption_step_hook(nullptr);
      state.reset();
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } done{dir, state};
  auto t_fill = Clock::now();
  if (!bench::book::fill(path, size.leases)) return;
  std::printf("size %c: %d leases, %d entries, %.1f MB, built in %.1f s\n", size.name, size.leases,
              size.leases * (bench::book::kMonths + bench::book::kPaidMonths),
              static_cast<double>(fs::file_size(path)) / 1e6, ms_since(t_fill) / 1000);
  auto opened = qm::open_plain_database(path);
  if (!opened) {
    std::printf("cannot open the book: %s\n", qm::app_error_to_wire(opened.error()).c_str());
    return;
  }
  state = qm::new_app_state(dir, path, std::nullopt, std::move(*opened));
  // One derivation with the parameters of a new key file.
  std::vector<double> derive;
  qm::SecretKey sample = qm::SecretKey::random();
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    auto w = qm::wrap_data_key(sample, kPassword, qm::new_key_file_kdf());
    derive.push_back(ms_since(t0));
    if (!w) {
      std::printf("derivation failed\n");
      return;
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
      if (!plain) return;
      auto t0 = Clock::now();
      bool ok = bare_export(plain->get(), dir / "bare.keyed", &key);
      bare_on.push_back(ms_since(t0));
      plain->close();
      auto keyed = qm::verify_database_key(dir / "bare.keyed", key);
      if (!ok || !keyed) {
        std::printf("bare export failed\n");
        return;
      }
      t0 = Clock::now();
      ok = bare_export(keyed->get(), dir / "bare.plain", nullptr);
      bare_off.push_back(ms_since(t0));
      if (!ok) {
        std::printf("bare plain export failed\n");
        return;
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
      return;
    }
    t0 = Clock::now();
    last = t0;
    auto off = qm::disable_encryption(*state, kPassword);
    disable.push_back(ms_since(t0));
    if (!off) {
      std::printf("disable_encryption failed: %s\n", qm::app_error_to_wire(off.error()).c_str());
      return;
    }
    fs::remove_all(dir / "backups", ec);
  }

  double d = median(derive), e = median(enable), x = median(disable), bo = median(bare_on), bf = median(bare_off);
  double e_net = e - 3 * d, x_net = x - d;
  std::printf("%c: key derivation (131072 KiB, 4 passes): %.1f ms (median of %d)\n", size.name, d, kRounds);
  std::printf("%c: bare sqlcipher_export, plain to keyed: %.1f ms\n", size.name, bo);
  std::printf("%c: bare sqlcipher_export, keyed to plain: %.1f ms\n", size.name, bf);
  std::printf("%c: enable_encryption:  %.1f ms, less 3 derivations %.1f ms\n", size.name, e, e_net);
  std::printf("%c: disable_encryption: %.1f ms, less 1 derivation  %.1f ms\n", size.name, x, x_net);
  std::printf("%c: ratio enable / bare export:  %.3f (target: at most 3)\n", size.name, bo > 0 ? e_net / bo : 0.0);
  std::printf("%c: ratio disable / bare export: %.3f (target: at most 3)\n", size.name, bf > 0 ? x_net / bf : 0.0);
  // Two of the three derivations of turning on run beside the export: the whole times too.
  std::printf("%c: whole times / bare export: enable %.3f, disable %.3f\n", size.name, bo > 0 ? e / bo : 0.0, bf > 0 ? x / bf : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::book::Size> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::book::size_named(argv[i]));
  if (sizes.empty()) sizes.push_back(bench::book::size_named(std::getenv("QM_BENCH_SIZE")));
  for (const auto& size : sizes) run_size(size);
  return 0;
}
