// A started program on a temporary data folder, driven through the command interface, with
// small helpers to seed rows and read them back.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/startup.h"
#include "commands/dispatch.h"
#include "domain/common.h"
#include "app/opening.h"
#include "storage/sqlite.h"
#include "test_support.h"

namespace qm::testing {

using Json = nlohmann::json;
using Out = nlohmann::ordered_json;

// Gives each test a running application on its own folder and two ways into it. call sends a
// command and its JSON arguments through the dispatcher, and ok and err unwrap the outcome a test
// expects. exec, rows, count and audit bypass the commands and reach the same database by SQL, to
// seed states or read back effects. SetUp must have run before any helper, and save_org before
// those that look up the organization or its own owner. After close_db, tests reopen the folder
// with start_on before using SQL again.
class CommandsTest : public ::testing::Test {
 protected:
  TempDir tmp;

  void SetUp() override {
    start_on(tmp.path());
    exec("INSERT OR IGNORE INTO geo_countries (iso2, iso3, name_en, name_fr, continent) VALUES "
         "('BJ', 'BEN', 'Benin', 'Bénin', 'AF'), ('FR', 'FRA', 'France', 'France', 'EU'), "
         "('SS', 'SSD', 'South Sudan', 'Soudan du Sud', 'AF')");
  }
  // The test framework runs this before it destroys the fixture, so the application state is reset
  // while tmp still exists.
  void TearDown() override { reset_app_state_for_tests(); }

  AppState& state() { return *registered_state(); }

  // Folds the dispatcher's two levels into one: an unknown command name becomes an ordinary error,
  // so a mistyped name fails with a readable message.
  commands::Answer call(std::string_view name, const Json& args = Json::object()) {
    commands::Payload p;
    p.value = args;
    auto a = commands::invoke_now(name, p);
    if (!a) return std::unexpected("no command " + std::string(name));
    return *a;
  }
  // The answer of a command that must succeed.
  Out ok(std::string_view name, const Json& args = Json::object()) {
    auto a = call(name, args);
    // EXPECT is used since ASSERT cannot appear in a function that returns a value. On failure the
    // test goes on with an empty Out.
    EXPECT_TRUE(a.has_value()) << name << ": " << (a ? "" : a.error());
    return a ? *a : Out();
  }
  // The error string of a command that must fail.
  std::string err(std::string_view name, const Json& args = Json::object()) {
    auto a = call(name, args);
    EXPECT_FALSE(a.has_value()) << name << " answered " << (a ? a->dump() : "");
    return a ? std::string() : a.error();
  }

  // A failing ASSERT here leaves this helper, not the calling test, which continues after the
  // failure is recorded.
  void exec(const std::string& sql) {
    auto r = with_db(state(), [&](sqlite3* db) { return sql::exec(db, sql); });
    ASSERT_TRUE(r.has_value()) << sql << ": " << (r ? "" : app_error_to_wire(r.error()));
  }
  // Runs a query and answers every row as a JSON array of its columns (texts, integers, null).
  Json rows(const std::string& sql) {
    Json out = Json::array();
    auto r = with_db(state(), [&](sqlite3* db) -> Status {
      auto st = sql::Statement::prepare(db, sql);
      if (!st) return fail(st.error());
      while (true) {
        auto row = st->step();
        if (!row) return fail(row.error());
        // A step without a row marks the end of the result and is a success, unlike the error
        // above it.
        if (!*row) return {};
        Json cols = Json::array();
        for (int i = 0; i < st->column_count(); ++i) {
          // SQLite types belong to each value, not to the column, so the type is read again for
          // every row.
          switch (sqlite3_column_type(st->get(), i)) {
            case SQLITE_NULL: cols.push_back(nullptr); break;
            case SQLITE_INTEGER: cols.push_back(st->int64(i)); break;
            case SQLITE_FLOAT: cols.push_back(st->real(i)); break;
            default: cols.push_back(st->text(i));
          }
        }
        out.push_back(cols);
      }
    });
    EXPECT_TRUE(r.has_value()) << sql;
    return out;
  }
  // Answers -1 when there is no row, so a failed query cannot pass for a count of zero.
  int64_t count(const std::string& sql) {
    auto r = rows(sql);
    return r.empty() ? -1 : r[0][0].get<int64_t>();
  }
  // The default condition "1" is true for every row. Ordering by id lets tests address events by
  // position, with the details as unparsed text in column 3.
  Json audit(const std::string& where = "1") {
    return rows("SELECT entity_type, entity_id, action, details_json FROM audit_events WHERE " + where + " ORDER BY id");
  }

  void close_db() { ASSERT_TRUE(close_database(state()).has_value()); }

  // The organization, saved through the command interface.
  Out save_org(Json overrides = Json::object()) {
    Json in = {{"name", "Agence Sud"}, {"countryCode", "BJ"}, {"reportingCurrency", "XOF"}, {"accountingStandard", "SYSCOHADA"}};
    // Overrides replace defaults of the same name and add new members, such as timeZone.
    in.update(overrides);
    return ok("save_organization", {{"input", in}});
  }
  void set_profile(const std::string& profile) { ok("set_usage_profile", {{"input", {{"usageProfile", profile}}}}); }
  // Needs a saved organization: with no matching row the value is null and its conversion to a
  // string throws.
  std::string self_owner_id() { return rows("SELECT id FROM owners WHERE is_self = 1")[0][0]; }
  std::string org_id() { return rows("SELECT id FROM organizations")[0][0]; }

  // A property held by `owner` since its origin, with one unit per label.
  std::string add_property(const std::string& id, const std::string& name, const std::string& owner,
                           const std::string& category = "single", const std::string& type = "apartment",
                           std::vector<std::string> units = {"A"}) {
    // Written by SQL, not by a command, so a test can build structures that bootstrap reports as
    // issues, such as a "single" property with two units.
    exec("INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
         "created_at, updated_at) VALUES ('" + id + "', '" + org_id() + "', '" + name + "', '" + category + "', '" +
         type + "', 'Cotonou', 'BJ', 'XOF', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    // Unit ids are predictable: property p1 with label A gives p1-A, which tests use directly.
    // Units of a rental_house are rooms; otherwise they take the property's type.
    for (const auto& u : units)
      exec("INSERT INTO property_units (id, property_id, label, unit_type, created_at, updated_at) VALUES ('" + id +
           "-" + u + "', '" + id + "', '" + u + "', '" + (type == "rental_house" ? "room" : type) +
           "', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    // No start or end date is set, which leaves the ownership open on both sides. An empty owner
    // skips the row so a test can insert its own periods.
    if (!owner.empty())
      exec("INSERT INTO property_ownerships (id, property_id, owner_id, created_at) VALUES ('po-" + id + "', '" + id +
           "', '" + owner + "', '2026-01-01T00:00:00.000Z')");
    return id;
  }
};

}  // namespace qm::testing
