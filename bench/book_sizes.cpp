// A book at one of three sizes, and what a start and the lists cost on it, each beside a bare
// reference doing the same work on the same file in the same run:
//   S: 500 leases, 25,000 entries; M: 2,000 leases, 100,000 entries; L: 8,000 leases, 400,000.
// Each lease has 25 months of rent with their entries, 22 of them paid (a payment, its allocation
// and its entry each). The size is the first argument or QM_BENCH_SIZE (S, M or L; M by default).
// Figures: the start after a clean end (the file recorded as checked) and after an end that was
// not clean (the damage check runs), a new process's open to first answer (the bridge, beside a
// bare program that opens the file and answers one query), the open charges (limit 2,000), the
// change of overdue statuses, the payments (limit 2,000 with their allocations), the leases, a
// year's dashboard, a month of the owner statement and the tenants list's facts (with the size
// of their answers), 1,000 new leases with generated references, and the core's memory (the bridge's
// VmRSS) after the dashboard and once the heavy screens' answers are sent. Prints its figures; never fails. With
// QM_BENCH_PLANS set it prints the plans and times of the statements; with QM_BENCH_KEEP, it
// keeps the book and prints where; with QM_BENCH_BOOK=<that path> (and the same size), a later
// run starts from a copy of the kept book instead of building one.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/opening.h"
#include "app/startup.h"
#include "commands/dispatch.h"
#include "bench_book.h"
#include "bench_support.h"
#include "bridge_client.h"
#include "daybook/dashboard.h"
#include "daybook/overdue.h"
#include "import/snapshot.h"
#include "receivables/charges.h"
#include "receivables/payments.h"
#include "storage/query.h"
#include "storage/sqlite.h"
#include "storage/state.h"
#include "owners/statements.h"
#include "tenants/facts.h"
#include "tenants/leases.h"
#include "wire/wire.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::median_of;
using bench::ms_since;

namespace {

using namespace bench::book;

void row(const char* what, double ours, double bare) {
  std::printf("%-52s %9.2f ms   bare %9.2f ms   ratio %6.2f\n", what, ours, bare, bare > 0 ? ours / bare : 0.0);
}

// The median time of `rounds` runs of a bare statement, stepped to its end.
double bare_query(sqlite3* h, int rounds, const std::string& sql) {
  return median_of(rounds, [&] {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    int rc;
    int64_t sink = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) sink += sqlite3_column_bytes(st, i);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE && sink >= 0;
  });
}

// With QM_BENCH_PLANS set, the query plan of every distinct statement `run` steps, under `what`,
// with the time the engine spent in it (all its runs together).
template <class F>
void print_plans(sqlite3* h, const char* what, F&& run) {
  if (!std::getenv("QM_BENCH_PLANS")) return;
  struct Seen {
    std::string sql;
    double ms = 0;
  };
  std::vector<Seen> seen;
  auto trace = [](unsigned type, void* ctx, void* stmt, void* x) -> int {
    auto* list = static_cast<std::vector<Seen>*>(ctx);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (!sql) return 0;
    auto it = std::find_if(list->begin(), list->end(), [&](const Seen& s) { return s.sql == sql; });
    if (it == list->end()) it = list->insert(list->end(), Seen{sql});
    if (type == SQLITE_TRACE_PROFILE) it->ms += static_cast<double>(*static_cast<sqlite3_int64*>(x)) / 1e6;
    return 0;
  };
  sqlite3_trace_v2(h, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, trace, &seen);
  (void)run();
  sqlite3_trace_v2(h, 0, nullptr, nullptr);
  std::printf("-- plans of %s\n", what);
  for (const auto& [sql, ms] : seen) {
    if (sql.starts_with("--")) continue;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
    std::printf("   [%.2f ms] %.160s%s\n", ms, sql.c_str(), sql.size() > 160 ? "..." : "");
    while (sqlite3_step(st) == SQLITE_ROW)
      std::printf("      %s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
  }
}


// From a process's start to its first answer, on the book at `path` closed cleanly: the bridge
// (started on the book's folder, until it has answered `bootstrap`, the page's first command)
// beside a bare program that opens the file with the same engine and answers one query, each
// started `rounds * 3` times in turn. Both read the file warm.
void open_to_first_answer(const fs::path& dir, const fs::path& path, int rounds) {
  const std::string bridge_exe = bench::program_beside("quillmere-bridge", "BRIDGE_EXE");
  const std::string bare_exe = bench::program_beside("bench_bare_open", "BARE_OPEN_EXE");
  std::vector<double> ours, listening, bare;
  for (int i = 0; i < rounds * 3; ++i) {
    auto t0 = Clock::now();
    auto b = bench::start_bridge(bridge_exe, dir);
    if (!b) {
      std::printf("open to first answer: could not start %s\n", bridge_exe.c_str());
      return;
    }
    const double listened = ms_since(t0);
    std::string answer;
    int status = 0;
    {
      bench::Connection conn(b->port);
      if (conn.ok()) status = conn.post("/invoke/bootstrap", "{}", &answer);
    }
    const double answered = ms_since(t0);
    b->process.end();  // its clean end records the file as checked again
    if (status != 200) {
      std::printf("open to first answer: bootstrap answered %d %.200s\n", status, answer.c_str());
      return;
    }
    if (answer.find("\"kind\":\"checking\"") != std::string::npos) std::printf("(the bridge ran the damage check)\n");
    ours.push_back(answered);
    listening.push_back(listened);

    t0 = Clock::now();
    auto c = bench::spawn(bare_exe, {path.string()});
    if (!c) {
      std::printf("open to first answer: could not start %s\n", bare_exe.c_str());
      return;
    }
    const std::string line = c->first_line();
    const double t = ms_since(t0);
    if (c->wait() != 0 || line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) {
      std::printf("open to first answer: the bare program answered \"%s\"\n", line.c_str());
      return;
    }
    bare.push_back(t);
  }
  row("open to first answer (bridge start to bootstrap)", bench::median(ours), bench::median(bare));
  std::printf("    (LISTENING after %.2f ms)\n", bench::median(listening));
}

// The core's memory in its own process: the bridge started on the book, the page's start and
// the dashboard's calls, then the heavy screens' calls (twice, each answer read whole). Each
// figure is read once the answers before it have been sent: a last small call on the same
// connection, a command of the command thread, is answered only after the answer before it has
// been written out and let go, and after the command thread has finished with it.
void core_memory(const fs::path& dir) {
  const std::string bridge_exe = bench::program_beside("quillmere-bridge", "BRIDGE_EXE");
  auto b = bench::start_bridge(bridge_exe, dir);
  if (!b) {
    std::printf("core memory: could not start %s\n", bridge_exe.c_str());
    return;
  }
  bench::Connection conn(b->port);
  bool ok = conn.ok();
  size_t largest = 0;
  auto call = [&](const char* name, const std::string& args) {
    std::string answer;
    const int status = ok ? conn.post(std::string("/invoke/") + name, args, &answer) : 0;
    if (ok && status != 200) {
      std::printf("core memory: %s answered %d %.200s\n", name, status, answer.c_str());
      ok = false;
    }
    largest = std::max(largest, answer.size());
  };
  call("bootstrap", "{}");
  call("dashboard_summary", R"({"period":{"start":"2026-01-01","end":"2026-12-31"},"asOf":"2026-12-16"})");
  call("list_charges", R"({"filter":{"statuses":["due","partially_paid","overdue"],"limit":5000}})");
  call("bootstrap", "{}");
  const long dashboard = bench::rss_kib(b->process.pid);
  for (int i = 0; i < 2; ++i) {
    call("import_snapshot", "{}");
    call("all_tenant_facts", R"({"settledRentsDueBy":"2026-12-12"})");
    call("list_journal", R"({"filter":{},"compact":true})");
    call("list_leases", "{}");
  }
  call("bootstrap", "{}");
  const long heavy = bench::rss_kib(b->process.pid);
  b->process.end();
  if (!ok) return;
  std::printf("%-52s %9.1f MiB  after the dashboard %6.1f MiB   ratio %6.2f\n", "VmRSS after the heavy screens",
              heavy / 1024.0, dashboard / 1024.0, dashboard > 0 ? static_cast<double>(heavy) / dashboard : 0.0);
  std::printf("    (the bridge's own process; largest answer %.2f MB)\n", static_cast<double>(largest) / 1e6);
}
}  // namespace

int main(int argc, char** argv) {
  const Size size = size_from(argc, argv);
  fs::path dir = fs::temp_directory_path() / ("qm-bench-sizes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path path = dir / "quillmere.db";
  auto t_fill = Clock::now();
  // A book kept by an earlier run of the same size is copied rather than built again; the copy
  // is what this run opens, migrates and writes to, so the kept file stays as it was.
  const char* reuse = std::getenv("QM_BENCH_BOOK");
  std::error_code copied;
  if (reuse && *reuse) fs::copy_file(reuse, path, copied);
  if (reuse && *reuse && copied) {
    std::printf("cannot copy the book %s: %s\n", reuse, copied.message().c_str());
    fs::remove_all(dir);
    return 0;
  }
  if (!(reuse && *reuse) && !fill(path, size.leases)) {
    fs::remove_all(dir);
    return 0;
  }
  std::printf("size %c: %d leases, %d entries, %.0f MiB, %s in %.1f s\n", size.name, size.leases,
              size.leases * (kMonths + kPaidMonths), static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0),
              reuse && *reuse ? "copied" : "built", ms_since(t_fill) / 1000.0);
  const int rounds = size.name == 'L' ? 5 : 9;

  // ---- the start ----
  const double bare_open = median_of(rounds * 3, [&] {
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &h, qm::sql::kOpenFlags, nullptr);
    sqlite3_stmt* st = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(h, "SELECT count(*) FROM schema_migrations", -1, &st, nullptr);
    if (rc == SQLITE_OK) sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close_v2(h);
    return rc == SQLITE_OK;
  });
  qm::manage_app_state(qm::new_app_state(dir, path, std::nullopt, nullptr));
  qm::AppState* state = qm::registered_state();
  auto start = [&](bool clean) {
    qm::forget_checked_files_for_tests();  // a new process
    if (!clean) fs::remove(fs::path(path.string() + ".checked"));
    const uint64_t checks = qm::opening_damage_checks();
    auto t0 = Clock::now();
    auto r = qm::open_database(*state, std::nullopt);
    double t = ms_since(t0);
    if (!bench::check(r, "open_database")) return -1.0;
    const bool checked = qm::opening_damage_checks() != checks;
    if (checked == clean) std::printf("(the start %s the damage check)\n", checked ? "ran" : "skipped");
    if (!bench::check(qm::close_database(*state), "close_database")) return -1.0;
    return t;
  };
  (void)start(false);  // leaves the record of a clean end
  std::vector<double> clean, unclean;
  for (int i = 0; i < rounds * 3; ++i) clean.push_back(start(true));
  for (int i = 0; i < rounds; ++i) unclean.push_back(start(false));
  row("start after a clean end (recorded as checked)", bench::median(clean), bare_open);
  row("start after an end that was not clean (check)", bench::median(unclean), bare_open);
  (void)start(true);  // the file recorded as checked again, for the processes below
  open_to_first_answer(dir, path, rounds);

  // ---- the lists ----
  (void)start(true);
  if (!bench::check(qm::open_database(*state, std::nullopt), "open_database")) return 0;
  sqlite3* h = state->db->conn.get();
  if (auto r = qm::refresh_overdue_charges(h, "2026-12-16"); !r) {
    std::printf("refresh failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
    return 0;
  }

  qm::ChargeFilter open;
  open.statuses = std::vector<std::string>{"due", "partially_paid", "overdue"};
  open.limit = 2000;
  row("list_charges (open, limit 2,000)",
      median_of(rounds, [&] { return qm::list_charges(h, open).has_value(); }),
      bare_query(h, rounds,
                 "SELECT * FROM charges WHERE status IN ('due', 'partially_paid', 'overdue') "
                 "ORDER BY due_date DESC, created_at DESC LIMIT 2000"));
  row("refresh_overdue_statuses (nothing to change)",
      median_of(rounds, [&] { return qm::refresh_overdue_charges(h, "2026-12-16").has_value(); }),
      bare_query(h, rounds,
                 "SELECT count(*) FROM charges WHERE (status IN ('due', 'partially_paid') AND due_date < "
                 "'2026-12-16') OR (status = 'overdue' AND due_date >= '2026-12-16')"));
  qm::PaymentFilter payments;
  payments.limit = 2000;
  row("list_payments (limit 2,000, with allocations)",
      median_of(rounds, [&] { return qm::list_payments(h, payments).has_value(); }),
      bare_query(h, rounds,
                 "SELECT p.*, a.charge_id, a.amount_minor FROM (SELECT * FROM payments ORDER BY received_on DESC, "
                 "created_at DESC LIMIT 2000) p LEFT JOIN payment_allocations a ON a.payment_id = p.id"));
  row("list_leases (every lease, with its figures)",
      median_of(rounds, [&] { return qm::list_leases(h).has_value(); }),
      bare_query(h, rounds,
                 "SELECT l.*, u.label, p.name, t.first_name, t.last_name FROM leases l JOIN property_units u ON "
                 "u.id = l.unit_id JOIN properties p ON p.id = u.property_id JOIN tenants t ON t.id = l.tenant_id"));
  row("dashboard_summary (the year 2026)",
      median_of(rounds,
                [&] {
                  return qm::dashboard_summary(h, qm::PeriodInput{"2026-01-01", "2026-12-31"}, "2026-12-16",
                                               std::nullopt)
                      .has_value();
                }),
      bare_query(h, rounds,
                 "SELECT sum(c.amount_minor), sum(c.amount_paid_minor) FROM charges c WHERE c.category = 'rent' "
                 "AND c.period_start BETWEEN '2026-01-01' AND '2026-12-31'"));

  print_plans(h, "list_charges (open)", [&] { return qm::list_charges(h, open).has_value(); });
  print_plans(h, "refresh_overdue_statuses", [&] { return qm::refresh_overdue_charges(h, "2026-12-16").has_value(); });
  print_plans(h, "list_payments", [&] { return qm::list_payments(h, payments).has_value(); });
  print_plans(h, "list_leases", [&] { return qm::list_leases(h).has_value(); });
  print_plans(h, "dashboard_summary", [&] {
    return qm::dashboard_summary(h, qm::PeriodInput{"2026-01-01", "2026-12-31"}, "2026-12-16", std::nullopt).has_value();
  });

  // ---- answers that carried the whole history ----
  {
    size_t bytes = 0;
    const double ours = median_of(rounds, [&] {
      auto d = qm::build_owner_statement_data(h, "own", "XOF", "2026-11-01", "2026-11-30");
      if (!d) return false;
      std::string text;
      qm::wire::write(*d, text);
      bytes = text.size();
      return true;
    });
    row("owner_statement_data (one month, every property)", ours,
        bare_query(h, rounds,
                   "SELECT e.id, e.entry_date, e.property_id, l.unit_id, l.lease_id, e.currency, l.role, l.account_code, "
                   "l.debit_minor, l.credit_minor, e.source_type, e.source_id, e.description, l.memo FROM journal_entries "
                   "e JOIN journal_lines l ON l.entry_id = e.id WHERE e.currency = 'XOF' AND e.entry_date BETWEEN "
                   "'2026-11-01' AND '2026-11-30' ORDER BY e.entry_date, e.created_at"));
    std::printf("    (answer %.2f MB)\n", static_cast<double>(bytes) / 1e6);
    print_plans(h, "owner_statement_data", [&] {
      return qm::build_owner_statement_data(h, "own", "XOF", "2026-11-01", "2026-11-30").has_value();
    });
  }
  {
    size_t bytes = 0;
    const double ours = median_of(rounds, [&] {
      // As the tenants screen asks on 2026-12-16: the rents its score assesses come counted.
      auto f = qm::all_tenant_facts(h, std::nullopt, "2026-12-12");
      if (!f) return false;
      std::string text;
      qm::wire::write(*f, text);
      bytes = text.size();
      return true;
    });
    const auto statements = qm::tenant_fact_statements();
    double bare = 0;
    for (size_t i : {size_t{0}, size_t{6}, size_t{7}, size_t{8}, size_t{3}}) {
      std::string sql = statements[i];
      for (const char* p : {"?1", "?2"})
        for (size_t at; (at = sql.find(p)) != std::string::npos;) sql.replace(at, 2, "NULL");
      bare += bare_query(h, rounds, sql);
    }
    row("all_tenant_facts (every tenant)", ours, bare);
    std::printf("    (answer %.2f MB)\n", static_cast<double>(bytes) / 1e6);
    print_plans(h, "all_tenant_facts", [&] { return qm::all_tenant_facts(h, std::nullopt, "2026-12-12").has_value(); });
  }

  {
    size_t bytes = 0;
    const double ours = median_of(rounds, [&] {
      auto t = qm::import_snapshot(h);
      if (!t) return false;
      bytes = t->size();
      return true;
    });
    double bare = 0;
    for (const char* sql :
         {"SELECT property_id, id, label, unit_type, occupancy_status, archived_at IS NOT NULL FROM property_units "
          "ORDER BY property_id, label",
          "SELECT p.id, p.name, p.category, p.property_type, p.currency, p.country_code, p.archived_at IS NOT NULL, "
          "(SELECT po.owner_id FROM property_ownerships po WHERE po.property_id = p.id AND po.ends_on IS NULL "
          "ORDER BY po.starts_on DESC LIMIT 1) FROM properties p ORDER BY p.name",
          "SELECT id, last_name, first_name, email, phone_e164, archived_at IS NOT NULL FROM tenants",
          "SELECT l.id, l.unit_id, l.tenant_id, u.property_id, l.status, l.starts_on, coalesce(l.ends_on, "
          "substr(l.ended_at, 1, 10)), p.currency, l.contract_reference FROM leases l JOIN property_units u ON "
          "u.id = l.unit_id JOIN properties p ON p.id = u.property_id",
          "SELECT id, lease_id, unit_id, property_id, category, description, due_date, period_start, amount_minor, "
          "amount_paid_minor, status, currency FROM charges",
          "SELECT id, lease_id, unit_id, property_id, amount_minor, received_on, reference, status FROM payments",
          "SELECT id, property_id, incurred_on, amount_minor, description, voided_at IS NOT NULL FROM expenses",
          "SELECT * FROM owners ORDER BY lower(name), lower(first_name)",
          "SELECT property_id, owner_id, starts_on, ends_on FROM property_ownerships",
          "SELECT c.owner_id, coalesce(trim(coalesce(o.first_name, '') || ' ' || o.name), o.name), c.currency, "
          "c.period_start, c.period_end FROM owner_closings c JOIN owners o ON o.id = c.owner_id WHERE "
          "c.cancelled_at IS NULL",
          "SELECT iso2 FROM geo_countries ORDER BY iso2"})
      bare += bare_query(h, rounds, sql);
    row("import_snapshot (every list, as answered)", ours, bare);
    std::printf("    (answer %.2f MB)\n", static_cast<double>(bytes) / 1e6);
  }

  // ---- the whole journal, as the page receives it ----
  {
    // Each answer rendered as the transports render it, then dropped, as once it is sent.
    auto call = [&](const char* name, qm::wire::Json args) {
      qm::commands::Payload p;
      p.value = std::move(args);
      std::promise<size_t> sent;
      auto bytes = sent.get_future();
      const bool found = qm::commands::invoke_handler(name, p, [&](qm::commands::Answer a) {
        sent.set_value(a ? qm::wire::answer_text(*a).size() : 0);
      });
      return found ? bytes.get() : 0;
    };
    using J = qm::wire::Json;
    auto t0 = Clock::now();
    const size_t journal = call("list_journal", J{{"filter", J::object()}, {"compact", true}});
    const double journal_ms = ms_since(t0);
    std::printf("%-52s %9.2f ms   (answer %.2f MB)\n", "list_journal (no filter, compact, as answered)", journal_ms,
                static_cast<double>(journal) / 1e6);
    // What the reports screen reads in its place: the journal summed for the statements of a year.
    t0 = Clock::now();
    const size_t sums = call("journal_sums", J{{"period", {{"start", "2026-01-01"}, {"end", "2026-12-31"}}}});
    const double sums_ms = ms_since(t0);
    std::printf("%-52s %9.2f ms   (answer %.2f MB)\n", "journal_sums (a year, as the reports screen reads it)",
                sums_ms, static_cast<double>(sums) / 1e6);
    // The accounting screen: the whole period's lines as it read them, then one page of entries
    // as it reads them now (the first and the last page of the year).
    auto timed = [&](const char* what, const J& args) {
      const auto t = Clock::now();
      const size_t bytes = call("list_journal", args);
      const double took = ms_since(t);
      std::printf("%-52s %9.2f ms   (answer %.2f MB)\n", what, took, static_cast<double>(bytes) / 1e6);
    };
    const J year = {{"from", "2026-01-01"}, {"to", "2026-12-31"}};
    timed("list_journal (a month, whole, compact)", J{{"filter", {{"from", "2026-06-01"}, {"to", "2026-06-30"}}}, {"compact", true}});
    timed("list_journal (a year, whole, compact)", J{{"filter", year}, {"compact", true}});
    timed("list_journal (a year, first page of 100 entries)", J{{"filter", year}, {"page", {{"offset", 0}, {"limit", 100}}}});
    int64_t entries = 0;
    if (auto n = qm::sql::one<int64_t>(h, "SELECT count(*) FROM journal_entries WHERE entry_date BETWEEN '2026-01-01' AND '2026-12-31'"))
      entries = n->value_or(0);
    timed("list_journal (a year, last page of 100 entries)",
          J{{"filter", year}, {"page", {{"offset", std::max<int64_t>(0, entries - 100)}, {"limit", 100}}}});
  }

  // ---- new leases with generated references ----
  double ours = -1, bare = -1;
  {
    auto t0 = Clock::now();
    bool ok = bench::check(qm::sql::exec(h, "BEGIN"), "begin");
    for (int i = 0; ok && i < kNewLeases; ++i) {
      const std::string n = std::to_string(size.leases + i);
      qm::LeaseInput in;
      in.unit_id = "u" + n;
      in.tenant_id = "t" + n;
      in.starts_on = "2026-12-01";
      in.monthly_rent_minor = kRent;
      auto r = qm::create_lease_tx(h, in);
      if (!r) std::printf("create_lease_tx failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
      ok = r.has_value();
    }
    ours = ms_since(t0);
    (void)qm::sql::exec(h, "ROLLBACK");
    t0 = Clock::now();
    ok = ok && bench::check(qm::sql::exec(h, "BEGIN"), "begin");
    auto ins = qm::sql::Statement::prepare(
        h, "INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
           "contract_reference, created_at, updated_at) VALUES (?1, ?2, ?3, '2026-12-01', 100000, '2026-12-01', ?1, "
           "'2026-12-01T00:00:00.000Z', '2026-12-01T00:00:00.000Z')");
    for (int i = 0; ok && ins && i < kNewLeases; ++i) {
      const std::string n = std::to_string(size.leases + i);
      ins->bind(1, "new" + n).bind(2, "u" + n).bind(3, "t" + n);
      ok = bench::check(ins->run(), "insert");
      ins->reset();
    }
    bare = ms_since(t0);
    (void)qm::sql::exec(h, "ROLLBACK");
  }
  row("1,000 new leases, generated references", ours, bare);
  (void)qm::close_database(*state);
  core_memory(dir);
  if (const char* keep = std::getenv("QM_BENCH_KEEP"); keep && *keep) {
    std::printf("book kept at %s\n", path.c_str());
    return 0;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
