// A migrated in-memory database (no geographic reference: fast) with small seeding helpers for
// the journal, exchange-rate and dashboard tests; `JournalCommands` also registers it as the
// program's state so commands can be called.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/startup.h"
#include "commands/dispatch.h"
#include "storage/migrations.h"
#include "storage/sqlite.h"
#include "storage/state.h"
#include "test_support.h"
#include "wire/records/journal.h"

namespace qm::testing {

// Builds the database a journal test runs against, with short helpers to fill and query it. A
// JournalDb object opens and migrates its own in-memory database as it is constructed, and the
// seeding helpers insert rows through the raw handle `db`. JournalCommands hands that same
// database to the registered program state in SetUp, so rows seeded through `db` are the ones the
// commands see. Rows go in parent first, `org` before owners and properties and those before
// `held` or `closing`, since foreign keys are switched on.
inline std::unique_ptr<Db> migrated_memory_db() {
  auto db = std::make_unique<Db>();
  db->path = ":memory:";
  auto c = sql::Connection::open(":memory:");
  if (!c) throw std::runtime_error("cannot open :memory:");
  db->conn = std::move(*c);
  if (auto r = db->conn.exec("PRAGMA foreign_keys = ON;"); !r) throw std::runtime_error(r.error().text);
  if (auto r = run_migrations(db->conn.get()); !r) throw std::runtime_error(app_error_to_wire(r.error()));
  return db;
}

// An in-memory database migrated up to, not including, `version`: a file written before that
// migration, which `run_migrations` then brings up to date.
inline sql::Connection memory_db_before(int version) {
  auto c = sql::Connection::open(":memory:");
  if (!c) throw std::runtime_error("cannot open :memory:");
  std::vector<Migration> before;
  for (const auto& m : migrations())
    if (m.version < version) before.push_back(m);
  // Versions count up from 1 without gaps: for version 5 exactly four earlier migrations must be
  // found. Otherwise the test would start from a schema that no real file had.
  if (before.size() != static_cast<size_t>(version - 1))
    throw std::runtime_error("not every migration before " + std::to_string(version) + " is known");
  if (auto r = run_migration_list(c->get(), before); !r) throw std::runtime_error(app_error_to_wire(r.error()));
  return std::move(*c);
}

// Runs `statement`, failing the test with it and its error when it fails.
inline void run_sql(sqlite3* h, const std::string& statement) {
  // A failed ASSERT leaves this helper but not the test that called it, which goes on with the
  // failure recorded.
  auto r = sql::exec(h, statement);
  ASSERT_TRUE(r.has_value()) << statement << ": " << (r ? "" : app_error_to_wire(r.error()));
}

// One line of a draft: positive `amount` is a debit, negative a credit.
inline JournalLineDraft line(std::string role, int64_t amount, std::string code = "571") {
  JournalLineDraft l;
  l.role = std::move(role);
  l.account_code = std::move(code);
  // Zero counts as a debit. An amount of -1000 sets `credit_minor` to 1000 and leaves the debit at
  // its default.
  if (amount >= 0) l.debit_minor = amount;
  else l.credit_minor = -amount;
  return l;
}

// The two lines balance, 1000 debited on 411 and 1000 credited on 706. The source is "charge"/"c1"
// in each draft, so a test that must tell entries apart overwrites `source_id`.
inline JournalEntryDraft draft(std::string date, std::optional<std::string> property = std::nullopt,
                               std::string currency = "XOF") {
  JournalEntryDraft d;
  d.entry_date = std::move(date);
  d.currency = std::move(currency);
  d.description = "Loyer";
  d.source_type = "charge";
  d.source_id = "c1";
  d.property_id = std::move(property);
  d.lines = {line("tenant_receivable", 1000, "411"), line("rent_revenue", -1000, "706")};
  return d;
}

class JournalDb : public ::testing::Test {
 protected:
  std::unique_ptr<Db> owned = migrated_memory_db();
  // Declared after `owned` because it is initialised from it. The handle stays the same when
  // `owned` is moved into the program's state, since that moves the pointer and not the Db.
  sqlite3* db = owned->conn.get();

  void exec(const std::string& sql) {
    auto r = sql::exec(db, sql);
    ASSERT_TRUE(r.has_value()) << sql << ": " << (r ? "" : app_error_to_wire(r.error()));
  }
  // Answers -1 when the query fails or gives no value, so a broken query cannot pass for an
  // expected count of 0.
  int64_t count(const std::string& sql) {
    auto r = sql::query_int(db, sql);
    return r && *r ? **r : -1;
  }
  // Reads the first column of the first row. Problems come back as text in angle brackets, so a
  // failed comparison shows them, and "<null>" keeps NULL apart from an empty text.
  std::string text(const std::string& sql) {
    auto st = sql::Statement::prepare(db, sql);
    if (!st) return "<" + st.error().text + ">";
    auto row = st->step();
    if (!row || !*row) return "<no row>";
    return st->is_null(0) ? "<null>" : st->text(0);
  }

  void org(const std::string& tz = "Africa/Porto-Novo") {
    exec("INSERT INTO organizations (id, name, country_code, reporting_currency, time_zone, created_at, updated_at) "
         "VALUES ('org', 'Agence Sud', 'BJ', 'XOF', '" + tz + "', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')");
  }
  void owner(const std::string& id, const std::string& name, bool self = false, const std::string& first = "") {
    exec("INSERT INTO owners (id, organization_id, kind, name, first_name, is_self, created_at, updated_at) VALUES ('" +
         id + "', 'org', 'person', '" + name + "', " + (first.empty() ? "NULL" : "'" + first + "'") + ", " +
         (self ? "1" : "0") + ", '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')");
  }
  // Adds one unit as well, named after the property: "p1" gets "p1-A", which drafts can use as
  // `unit_id`.
  void property(const std::string& id, const std::string& currency = "XOF", bool archived = false) {
    exec("INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
         "created_at, updated_at, archived_at) VALUES ('" + id + "', 'org', 'Bien " + id +
         "', 'single', 'apartment', 'Cotonou', 'BJ', '" + currency + "', 'x', 'x', " + (archived ? "'x'" : "NULL") + ")");
    exec("INSERT INTO property_units (id, property_id, label, unit_type, created_at, updated_at) VALUES ('" + id +
         "-A', '" + id + "', 'A', 'apartment', 'x', 'x')");
  }
  // An ownership period; empty bounds are open.
  void held(const std::string& property, const std::string& owner, const std::string& from = "",
            const std::string& to = "") {
    // Static, so the ids po1, po2 and so on keep counting across calls and tests in one run.
    static int n = 0;
    auto opt = [](const std::string& s) { return s.empty() ? std::string("NULL") : "'" + s + "'"; };
    exec("INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, ends_on, created_at) VALUES ('po" +
         std::to_string(++n) + "', '" + property + "', '" + owner + "', " + opt(from) + ", " + opt(to) + ", 'x')");
  }
  void closing(const std::string& owner, const std::string& start, const std::string& end,
               const std::string& currency = "XOF", bool cancelled = false) {
    static int n = 0;
    exec("INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at, cancelled_at) "
         "VALUES ('cl" + std::to_string(++n) + "', '" + owner + "', '" + currency + "', '" + start + "', '" + end +
         "', 'x', " + (cancelled ? "'x'" : "NULL") + ")");
  }
};

// The same database registered as the program's state over a temporary data folder.
class JournalCommands : public JournalDb {
 protected:
  TempDir tmp;
  void SetUp() override {
    // Clears whatever state an earlier test may have left before this one is registered. From the
    // next line on `owned` is empty, and tests reach the database through `db`.
    reset_app_state_for_tests();
    manage_app_state(new_app_state(tmp.path(), tmp / "quillmere.db", std::nullopt, std::move(owned)));
  }
  void TearDown() override { reset_app_state_for_tests(); }

  commands::Answer call(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    commands::Payload p;
    p.value = args;
    // The outer result is empty for an unknown command name. That becomes an ordinary error text,
    // so a mistyped name shows up in the failure message.
    auto a = commands::invoke_now(name, p);
    if (!a) return std::unexpected("no command " + std::string(name));
    return *a;
  }
  // On an error the failure is recorded, the test goes on and gets a null JSON value.
  nlohmann::ordered_json ok(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    auto a = call(name, args);
    EXPECT_TRUE(a.has_value()) << name << ": " << (a ? "" : a.error());
    return a ? *a : nlohmann::ordered_json();
  }
  std::string err(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    auto a = call(name, args);
    EXPECT_FALSE(a.has_value()) << name << " answered " << (a ? a->dump() : "");
    return a ? std::string() : a.error();
  }
};

}  // namespace qm::testing
