// The answer of list_journal over the whole journal, as the reports screen asks for it: 100,000
// entries of 3 lines (the rows of bench/reports_screen.mjs) listed with an empty filter. Prints
// the bare query stepped over the same rows, the listing's query, the answer built as a value
// tree and written (the former path), the answer written straight as text, and the whole command
// up to the response text. Prints its figures; never fails.
#include <cstdio>
#include <filesystem>
#include <future>
#include <random>
#include <string>

#include "app/startup.h"
#include "bench_support.h"
#include "commands/dispatch.h"
#include "daybook/journal.h"
#include "storage/sqlite.h"
#include "storage/state.h"
#include "wire/wire.h"

namespace fs = std::filesystem;

namespace {

using bench::median_of;

// Used only in the printed summary. The fill below has its own bound, i < 99999, which yields i
// from 0 to 99999, so the two numbers must change together.
constexpr int kEntries = 100000;
constexpr int kRounds = 3;

// Each entry balances: for e5, substr strips the letter and the cash line debits 3005 against
// credits of 2005 and 1000. Months run 1 to 12 and days 1 to 28, so no generated date is invalid.
// The entries must be inserted before the lines, because the lines are selected from
// journal_entries.
const char* kFill = R"(
  BEGIN;
  INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at)
    VALUES ('org', 'Bench', 'BJ', 'XOF', 'x', 'x');
  INSERT INTO owners (id, organization_id, kind, name, is_self, created_at, updated_at)
    VALUES ('self', 'org', 'company', 'Bench', 1, 'x', 'x');
  INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency,
    created_at, updated_at) VALUES ('p1', 'org', 'Bench A', 'single', 'apartment', 'Cotonou', 'BJ', 'XOF', 'x', 'x');
  INSERT INTO property_ownerships (id, property_id, owner_id, created_at) VALUES ('po1', 'p1', 'self', 'x');
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)
  INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, source_id,
                               currency, created_at, owner_id)
  SELECT 'e' || i, 'org', 'p1', printf('2025-%02d-%02d', 1 + i % 12, 1 + i % 28), 'Bench entry', 'payment',
         's' || i, 'XOF', '2025-01-01T00:00:00Z', NULL FROM n;
  INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor, unit_id, lease_id, memo)
  SELECT 'l' || id || 'a', id, 'cash', '571', 3000 + CAST(substr(id, 2) AS INTEGER), 0, NULL, NULL, NULL
    FROM journal_entries
  UNION ALL SELECT 'l' || id || 'b', id, 'rent_revenue', '7073', 0, 2000 + CAST(substr(id, 2) AS INTEGER), NULL,
    NULL, NULL FROM journal_entries
  UNION ALL SELECT 'l' || id || 'c', id, 'tenant_prepayment', '4191', 0, 1000, NULL, NULL, NULL FROM journal_entries;
  COMMIT;)";

// Selects 15 columns, a count that the stepping loop in main repeats as a literal. It has no ORDER
// BY, so its time holds the join and the reading but no sort.
const char* kBare =
    "SELECT e.id, e.entry_date, e.property_id, l.unit_id, l.lease_id, e.currency, l.role, l.account_code, "
    "l.debit_minor, l.credit_minor, e.source_type, e.source_id, e.description, l.memo, e.owner_id "
    "FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id";

}  // namespace

int main() {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("qm-bench-journal-answer-" + std::to_string(rd()));
  fs::create_directories(dir);
  qm::StartupEnv env;
  env.data_dir_override = dir.string();
  // The lookup of the user's directory answers with an error, so the temporary directory is the
  // only data location this environment supplies.
  env.user_data_dir = []() -> qm::Result<fs::path> { return qm::fail(qm::AppError::io("none")); };
  qm::reset_app_state_for_tests();
  if (!qm::setup_app(env)) {
    std::printf("start-up failed\n");
    return 0;
  }
  qm::AppState& state = *qm::registered_state();
  auto filled = qm::with_db(state, [](sqlite3* db) { return qm::sql::exec(db, kFill); });
  if (!bench::check(filled, "fill")) return 0;

  // Shared by the measurements below, whose order matters: the tree round sets tree_bytes, and the
  // text and command rounds compare their own lengths with it.
  size_t rows = 0, bytes = 0, tree_bytes = 0;
  double bare = median_of(kRounds, [&] {
    return qm::with_db(state, [&](sqlite3* db) -> qm::Status {
             auto st = qm::sql::Statement::prepare(db, kBare);
             if (!st) return qm::fail(st.error());
             size_t n = 0;
             auto r = st->each_row([&](const qm::sql::Statement& s) {
               // Reading each column as text makes SQLite produce the value, including turning the
               // integer amounts into text; stepping alone would leave that work out of the
               // baseline.
               for (int c = 0; c < 15; ++c) (void)sqlite3_column_text(s.get(), c);
               ++n;
             });
             rows = n;
             return r;
           }).has_value();
  });
  // Keeps the rows of the last query round, because the tree and text measurements encode this
  // same vector without querying again.
  std::vector<qm::JournalRow> listed;
  double query = median_of(kRounds, [&] {
    auto r = qm::with_db(state, [](sqlite3* db) { return qm::journal_rows_query(db, qm::JournalFilter{}); });
    if (!r) return false;
    listed = std::move(*r);
    return true;
  });
  double tree = median_of(kRounds, [&] {
    tree_bytes = qm::wire::answer_text(qm::wire::encode(listed)).size();
    return true;
  });
  double text = median_of(kRounds, [&] {
    std::string out;
    // An estimate of 320 bytes a row, so 300,000 rows reserve about 96 MB at once. The string
    // still grows if the estimate is short, so a wrong figure costs time and not correctness.
    out.reserve(listed.size() * 320 + 2);
    qm::wire::write(listed, out);
    bytes = out.size();
    // Compares lengths, not contents. A mismatch returns false, and the check after this call
    // reads a negative median as that failure.
    return bytes == tree_bytes;
  });
  if (text < 0) std::printf("the text answer differs from the tree's\n");
  // The whole command as the bridge runs it: dispatch, body, answer text.
  double command = median_of(kRounds, [&] {
    qm::commands::Payload p;
    p.value = {{"filter", qm::wire::Json::object()}};
    // The answer comes back through a callback, so the promise turns it into something this round
    // can wait for. The callback holds got by reference, and done.get() keeps the round from
    // ending before the value is set.
    std::promise<qm::commands::Answer> got;
    auto done = got.get_future();
    // A false return ends the round before done.get(), which would otherwise block for as long as
    // no answer was set.
    if (!qm::commands::invoke_handler("list_journal", p, [&](qm::commands::Answer a) { got.set_value(std::move(a)); }))
      return false;
    auto a = done.get();
    return a && qm::wire::answer_text(*a).size() == tree_bytes;
  });
  size_t table_bytes = 0;
  // The compact form has a different length by design, so it is not compared with tree_bytes; its
  // size is only recorded for the printed line.
  double table = median_of(kRounds, [&] {
    qm::commands::Payload p;
    p.value = {{"filter", qm::wire::Json::object()}, {"compact", true}};
    std::promise<qm::commands::Answer> got;
    auto done = got.get_future();
    if (!qm::commands::invoke_handler("list_journal", p, [&](qm::commands::Answer a) { got.set_value(std::move(a)); }))
      return false;
    auto a = done.get();
    if (!a) return false;
    table_bytes = qm::wire::answer_text(*a).size();
    return true;
  });
  std::printf("journal: %d entries, %zu lines, answer of %.1f MB\n", kEntries, rows, static_cast<double>(bytes) / 1e6);
  std::printf("bare query stepped over the same rows:        %9.1f ms\n", bare);
  std::printf("journal_rows_query, empty filter:             %9.1f ms\n", query);
  std::printf("answer as a value tree, then written:         %9.1f ms\n", tree);
  std::printf("answer written straight as text:              %9.1f ms\n", text);
  std::printf("list_journal to the response text:            %9.1f ms\n", command);
  std::printf("the same in its table form (%.1f MB):         %9.1f ms\n", static_cast<double>(table_bytes) / 1e6, table);
  // The application state is dropped before its directory is deleted. The error_code overload
  // keeps a failed removal from throwing.
  qm::reset_app_state_for_tests();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
