// The schema migrations and their runner: new and old databases reach one schema, a failing
// version leaves nothing behind, the append-only history refuses changes, and old books are
// repaired and completed as each version says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "app/opening.h"
#include "storage/migrations.h"
#include "storage/sqlite.h"
#include "test_support.h"

namespace {

using qm::app_error_to_wire;
using qm::AppError;
using qm::sql::Connection;
using qm::sql::Statement;

// Reads the fixture in binary mode so that its line endings and accented text reach the engine
// unchanged. The check is an EXPECT because gtest's ASSERT macros only work in functions returning
// void; a missing file therefore marks the test as failed and yields an empty string, and the
// caller goes on with an empty database.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/tests/fixtures/migrations/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  EXPECT_FALSE(ss.str().empty()) << "missing fixture " << name;
  return ss.str();
}

// A ":memory:" database is private to its connection and disappears when that connection closes,
// so tests built on this share no data. The connection has to be moved out because `c` is a named
// result, not a temporary.
Connection open_memory() {
  auto c = Connection::open(":memory:");
  EXPECT_TRUE(c.has_value());
  return std::move(*c);
}

// A database as an older program left it, loaded from its frozen SQL text.
Connection open_fixture(const std::string& name) {
  // The whole fixture runs as one script on a fresh in-memory database. A failing script is
  // reported with the engine's text but does not stop the caller, since this function returns a
  // value and cannot use ASSERT.
  Connection c = open_memory();
  auto r = c.exec(read_fixture(name));
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text);
  return c;
}

// The same old database as a file, with `extra` statements run after the fixture.
void write_fixture_file(const std::filesystem::path& path, const std::string& name, const std::string& extra = {}) {
  // The connection closes when the function returns, so callers can then open the path through the
  // code under test. Check failures end only this helper, not the calling test.
  auto c = Connection::open(path.string());
  ASSERT_TRUE(c.has_value());
  // Fixture, `extra` and COMMIT form one script, so `extra` must end with a semicolon or COMMIT
  // would run into its last statement. The line break before COMMIT keeps a trailing SQL line
  // comment from swallowing it. A single transaction means that the file receives everything or
  // nothing.
  auto r = c->exec("BEGIN;" + read_fixture(name) + extra + "\nCOMMIT;");
  ASSERT_TRUE(r.has_value()) << r.error().text;
}

// Brings the database up to the current version and reports a failure in its wire form. ASSERT
// leaves only this helper: the calling test carries on, and its later checks then fail as well.
void migrate(const Connection& c) {
  auto r = qm::run_migrations(c.get());
  ASSERT_TRUE(r.has_value()) << app_error_to_wire(r.error());
}

// Runs setup statements that must succeed. The SQL goes into the failure message because many
// callers pass several statements at once; as in `migrate`, a failure does not end the calling
// test.
void exec(const Connection& c, const std::string& sql) {
  auto r = c.exec(sql);
  ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().text;
}

// Returns a whole result as text, so expected values are written as strings even for integers: a
// zero amount is "0". NULL becomes "<null>", which keeps it apart from an empty string, a
// difference that several tests rely on. A query that cannot be prepared records a failure and
// returns no rows; a failing step ends the loop with the rows read so far.
std::vector<std::vector<std::string>> rows(sqlite3* db, const std::string& sql) {
  std::vector<std::vector<std::string>> out;
  auto st = Statement::prepare(db, sql);
  EXPECT_TRUE(st.has_value()) << sql << ": " << (st ? "" : st.error().text);
  if (!st) return out;
  for (;;) {
    auto row = st->step();
    EXPECT_TRUE(row.has_value()) << sql;
    if (!row || !*row) break;
    std::vector<std::string> r;
    for (int i = 0; i < st->column_count(); ++i) r.push_back(st->is_null(i) ? "<null>" : st->text(i));
    out.push_back(std::move(r));
  }
  return out;
}

std::string one(sqlite3* db, const std::string& sql) {
  auto r = rows(db, sql);
  return r.empty() || r[0].empty() ? "<none>" : r[0][0];
}

int64_t count(sqlite3* db, const std::string& sql) { return std::stoll(one(db, sql)); }

// Every schema object, sorted, with the text the engine keeps for it.
std::vector<std::vector<std::string>> schema_of(sqlite3* db) {
  // Indexes that SQLite creates by itself for constraints have no SQL text, hence the coalesce.
  // Sorting by type and name removes the order of creation, which differs between a new database
  // and an upgraded one. The text is compared exactly, so even different spacing in a CREATE
  // statement counts as a different schema.
  return rows(db, "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_master ORDER BY type, name");
}

// Meant for asking whether a column exists; the order is lost in the set. A table that does not
// exist gives an empty set without any error, so a "does not contain" check also holds when the
// whole table is absent.
std::set<std::string> columns_of(sqlite3* db, const std::string& table) {
  std::set<std::string> out;
  for (auto& r : rows(db, "SELECT name FROM pragma_table_info('" + table + "')")) out.insert(r[0]);
  return out;
}

// Highest recorded version, or 0 when the table is empty; without the coalesce, max() would give
// NULL and `count` would throw. A gap stays invisible here: versions 1 to 4 plus 6 would give 6,
// which is why some tests also count the rows.
int64_t applied_version(sqlite3* db) { return count(db, "SELECT coalesce(max(version), 0) FROM schema_migrations"); }

// The reference schema is built once, on first use, by migrating an empty database. The result is
// a copy of strings, so the connection can close at the end of the lambda while the returned
// reference stays valid for the whole run.
const std::vector<std::vector<std::string>>& new_schema() {
  static const auto schema = [] {
    Connection c = open_memory();
    EXPECT_TRUE(qm::run_migrations(c.get()).has_value());
    return schema_of(c.get());
  }();
  return schema;
}

// ---------------------------------------------------------------------------------------------

TEST(Migrations, EmbeddedListHoldsEveryVersionInOrder) {
  const auto& list = qm::migrations();
  // Ties the constant to the list: adding a migration without raising kSchemaVersion, or the
  // reverse, fails here. This is an ASSERT because the fixed indexes below would otherwise read
  // past the end of a shorter list.
  ASSERT_EQ(list.size(), static_cast<size_t>(qm::kSchemaVersion));
  // Versions start at 1 and have no gaps, so a version sits at its number minus one: index 0 holds
  // version 1.
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].version, static_cast<int>(i) + 1);
    EXPECT_FALSE(list[i].name.empty());
    EXPECT_FALSE(list[i].sql.empty());
  }
  // Pins names to positions, so inserting or reordering migrations shows up. By the rule above,
  // list[12] is version 13, list[13] version 14 and list[14] version 15.
  EXPECT_EQ(list[0].name, "initial_schema");
  EXPECT_EQ(list[12].name, "import_batches");
  EXPECT_EQ(list[13].name, "geo_city_search_index");
  EXPECT_EQ(list[14].name, "payments_lease_index");
}

TEST(Migrations, NewDatabaseGetsEveryVersionAndNoBooks) {
  Connection c = open_memory();
  // Turned on before the run so that the check further down shows that the runner leaves
  // enforcement on when it finishes.
  exec(c, "PRAGMA foreign_keys = ON;");
  migrate(c);
  sqlite3* db = c.get();
  auto versions = rows(db, "SELECT version, applied_at FROM schema_migrations ORDER BY version");
  ASSERT_EQ(versions.size(), static_cast<size_t>(qm::kSchemaVersion));
  // A UTC instant with exactly three decimals, such as 2024-01-06T08:00:00.000Z. In this
  // fixed-width form, sorting as text is also sorting by time.
  std::regex instant(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
  for (size_t i = 0; i < versions.size(); ++i) {
    EXPECT_EQ(versions[i][0], std::to_string(i + 1));
    EXPECT_TRUE(std::regex_match(versions[i][1], instant)) << versions[i][1];
  }
  // The whole table is compared, so an extra counter fails as well as a missing one. Both rows
  // must exist from the start, with nothing numbered yet.
  EXPECT_EQ(rows(db, "SELECT name, value FROM counters ORDER BY name"),
            (std::vector<std::vector<std::string>>{{"receipt_number", "0"}, {"rent_receipt_number", "0"}}));
  // The version that creates implicit owners works from existing organizations. A new database has
  // none, so that version must write neither an owner nor an audit event here.
  EXPECT_EQ(count(db, "SELECT count(*) FROM owners"), 0);
  EXPECT_EQ(count(db, "SELECT count(*) FROM audit_events"), 0);
  EXPECT_EQ(one(db, "PRAGMA foreign_keys"), "1");
  // Listed by name so that a failure prints which table is missing; comparing two migrated
  // databases could not notice a table absent from both.
  for (const char* table : {"settings", "organizations", "properties", "property_units", "tenants", "leases", "charges",
                            "payments", "payment_allocations", "payment_reversals", "expenses", "journal_entries",
                            "journal_lines", "fx_rates", "documents", "audit_events", "counters", "geo_countries",
                            "geo_cities", "deposit_settlements", "form_drafts", "owners", "management_mandates",
                            "property_ownerships", "owner_closings", "import_batches", "schema_migrations"})
    EXPECT_EQ(count(db, std::string("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '") + table +
                            "'"),
              1)
        << table;
}

TEST(Migrations, TablesHaveTheirFinalColumnsInOrder) {
  Connection c = open_memory();
  migrate(c);
  // Sorting by cid gives the real column position, unlike `columns_of`, which only answers whether
  // a column is there.
  auto cols = [&](const std::string& t) {
    std::vector<std::string> out;
    for (auto& r : rows(c.get(), "SELECT name FROM pragma_table_info('" + t + "') ORDER BY cid")) out.push_back(r[0]);
    return out;
  };
  // SQLite's ADD COLUMN always appends, which is why acquisition_fees_minor, works_minor and
  // import_batch_id stand after archived_at instead of beside related columns. Rebuilding the
  // table in a tidier order would fail here.
  EXPECT_EQ(cols("properties"),
            (std::vector<std::string>{"id", "organization_id", "name", "category", "property_type", "address_line_1",
                                      "address_line_2", "city", "city_geonameid", "admin1_name", "country_code",
                                      "currency", "acquisition_date", "acquisition_cost_minor", "current_value_minor",
                                      "valuation_date", "notes", "created_at", "updated_at", "archived_at",
                                      "acquisition_fees_minor", "works_minor", "import_batch_id"}));
  // The tail shows the versions stacking up: address_line_1 and paper_size come with version 6,
  // usage_profile with version 11, so the latter stands later in the list.
  EXPECT_EQ(cols("organizations"),
            (std::vector<std::string>{"id", "name", "legal_form", "country_code", "reporting_currency",
                                      "accounting_standard", "fiscal_year_start_month", "locale", "time_zone",
                                      "created_at", "updated_at", "address_line_1", "address_line_2", "phone", "email",
                                      "registration_id", "paper_size", "logo_path", "signature_path", "stamp_path",
                                      "usage_profile", "profile_confirmed_at", "management_vat_basis_points"}));
  EXPECT_EQ(cols("journal_entries"),
            (std::vector<std::string>{"id", "organization_id", "property_id", "entry_date", "description",
                                      "source_type", "source_id", "currency", "created_at", "owner_id"}));
  // For these wider tables only the last column or the number of columns is pinned, enough to
  // notice that something was appended or dropped.
  EXPECT_EQ(cols("expenses").back(), "import_batch_id");
  EXPECT_EQ(cols("tenants").size(), 21u);
  EXPECT_EQ(cols("leases").back(), "import_batch_id");
  EXPECT_EQ(cols("geo_cities").back(), "alt_keys");
}

// An old database brought up version by version ends with exactly the schema of a new one.
TEST(Migrations, OldFixturesReachTheSchemaOfANewDatabase) {
  // The three starting points cross different data-changing versions: the first goes through the
  // property rebuild of version 3, the second through the deposit repair of version 5, and the
  // last through the owners of version 11.
  for (const char* fixture : {"v1_property_types.sql", "v4_books.sql", "v10_one_organization.sql"}) {
    SCOPED_TRACE(fixture);
    Connection c = open_fixture(fixture);
    migrate(c);
    EXPECT_EQ(schema_of(c.get()), new_schema());
    EXPECT_EQ(applied_version(c.get()), qm::kSchemaVersion);
    EXPECT_EQ(count(c.get(), "SELECT count(*) FROM pragma_foreign_key_check"), 0);
    // Compares tables with their indexes and checks NOT NULL and CHECK constraints. On success it
    // returns a single row holding "ok".
    EXPECT_EQ(one(c.get(), "PRAGMA integrity_check"), "ok");
  }
}

TEST(Migrations, VersionsAlreadyRecordedKeepTheirRows) {
  Connection c = open_fixture("v4_books.sql");
  // Taken before the run, because a runner that applied an old version again or rewrote its row
  // would change applied_at while leaving the version numbers correct.
  auto before = rows(c.get(), "SELECT version, applied_at FROM schema_migrations WHERE version <= 4 ORDER BY version");
  migrate(c);
  EXPECT_EQ(rows(c.get(), "SELECT version, applied_at FROM schema_migrations WHERE version <= 4 ORDER BY version"),
            before);
  EXPECT_EQ(count(c.get(), "SELECT count(*) FROM schema_migrations"), qm::kSchemaVersion);
}

// Version 3 gives every property a category and renames the retired types.
TEST(Migrations, PropertyCategoriesAndUnitTypesOfVersionThree) {
  Connection c = open_fixture("v1_property_types.sql");
  migrate(c);
  // Expected category and type by fixture row. Both are compared together because the table only
  // accepts certain pairs, as the refused insert at the end of this test shows.
  struct Case {
    const char* id;
    const char* category;
    const char* type;
  } properties[] = {
      {"p-multi", "multi", "rental_house"},       {"p-building", "multi", "apartment_building"},
      {"p-shop", "single", "shop"},               {"p-other", "single", "other_single"},
      {"p-villa", "single", "villa"},
  };
  for (auto& p : properties)
    EXPECT_EQ(rows(c.get(), std::string("SELECT category, property_type FROM properties WHERE id = '") + p.id + "'"),
              (std::vector<std::vector<std::string>>{{p.category, p.type}}))
        << p.id;
  // Every other column is copied unchanged.
  EXPECT_EQ(one(c.get(), "SELECT name FROM properties WHERE id = 'p-building'"), "Immeuble Fidjrossè");
  // Units have a type but no category in these expectations; the cases cover several resulting
  // types, including "other".
  struct Unit {
    const char* id;
    const char* type;
  } units[] = {{"u-1", "shop"}, {"u-2", "apartment"}, {"u-3", "apartment"}, {"u-4", "other"}, {"u-5", "villa"}};
  for (auto& u : units)
    EXPECT_EQ(one(c.get(), std::string("SELECT unit_type FROM property_units WHERE id = '") + u.id + "'"), u.type)
        << u.id;
  // The rebuilt table still guards its types.
  auto bad = c.exec(
      "INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
      "created_at, updated_at) VALUES ('p-x', 'org-1', 'Bad type', 'multi', 'villa', 'Cotonou', 'BJ', 'XOF', 'x', 'x')");
  // The type "villa" is valid by itself, as p-villa shows with category "single"; what the CHECK
  // refuses is the pair "multi" with "villa". Only the start of the wire text is compared, since
  // the constraint's own text follows it.
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(app_error_to_wire(bad.error()).starts_with("INVALID:CHECK")) << app_error_to_wire(bad.error());
}

// Version 5 on old books: a deposit charge issued by two journal entries gets one reversing entry
// per issuing entry, named after that entry, and every line mirrored; nothing collides, and the
// database opens again afterwards.
TEST(Migrations, UnpaidDepositRepairReversesEachIssuingEntry) {
  Connection c = open_fixture("v4_books.sql");
  // Read on both sides of the migration because a charge without any lease date is cancelled on
  // the current day. If the run crosses midnight UTC, either date is correct.
  std::string today_before = one(c.get(), "SELECT date('now')");
  migrate(c);
  std::string today_after = one(c.get(), "SELECT date('now')");
  sqlite3* db = c.get();

  // Both entries belong to the same charge, c-dep-two, so an id built from the charge would be
  // used twice; "repair4-" plus the issuing entry's id gives repair4-je-a and repair4-je-b. The
  // date is that of the lease end, not of the migration. owner_id is NULL because the column
  // arrives later, with version 11, and existing entries are not filled in.
  EXPECT_EQ(rows(db,
                 "SELECT id, organization_id, property_id, entry_date, description, source_type, source_id, currency, "
                 "owner_id FROM journal_entries WHERE id LIKE 'repair4-%' ORDER BY id"),
            (std::vector<std::vector<std::string>>{
                {"repair4-je-a", "org-1", "p-multi", "2025-06-30",
                 "Annulation — Dépôt de garantie A1 — bail clos, dépôt jamais versé", "charge_cancellation",
                 "c-dep-two", "XOF", "<null>"},
                {"repair4-je-b", "org-1", "p-multi", "2025-06-30",
                 "Annulation — Dépôt de garantie A1 (complément) — bail clos, dépôt jamais versé",
                 "charge_cancellation", "c-dep-two", "XOF", "<null>"},
            }));
  // Debit and credit change places while account, unit, lease and memo are copied, NULLs included:
  // jl-b2 keeps its missing unit and its memo. For je-a, 200000 is credited to the receivable and
  // debited to the deposit liability; for je-b it is 100000. Ordering by rowid also pins the order
  // in which the lines were written.
  EXPECT_EQ(rows(db,
                 "SELECT id, entry_id, role, account_code, debit_minor, credit_minor, unit_id, lease_id, memo "
                 "FROM journal_lines WHERE id LIKE 'repair4-%' ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{
                {"repair4-jl-a1", "repair4-je-a", "tenant_receivable", "411", "0", "200000", "u-1", "l-ended", "Dépôt"},
                {"repair4-jl-a2", "repair4-je-a", "security_deposit_liability", "165", "200000", "0", "u-1", "l-ended",
                 "<null>"},
                {"repair4-jl-b1", "repair4-je-b", "tenant_receivable", "411", "0", "100000", "u-1", "l-ended",
                 "<null>"},
                {"repair4-jl-b2", "repair4-je-b", "security_deposit_liability", "165", "100000", "0", "<null>",
                 "<null>", "Complément"},
            }));
  // The creation time comes from the clock, so only its form can be checked.
  std::regex instant(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
  EXPECT_TRUE(std::regex_match(one(db, "SELECT created_at FROM journal_entries WHERE id = 'repair4-je-a'"), instant));
  // Every entry still balances.
  EXPECT_EQ(count(db,
                  "SELECT count(*) FROM (SELECT entry_id FROM journal_lines GROUP BY entry_id "
                  "HAVING sum(debit_minor) <> sum(credit_minor))"),
            0);

  // `at(0)` throws when no charge has this id, so a mistyped id fails the test instead of being
  // compared as an empty row.
  auto charge = [&](const char* id) {
    return rows(db, std::string("SELECT status, cancelled_at, cancellation_reason FROM charges WHERE id = '") + id + "'")
        .at(0);
  };
  const std::string reason = "Bail clos — dépôt jamais versé";
  // The cancellation carries the same date as the two reversing entries, so the charge and the
  // journal agree on when the debt ended.
  EXPECT_EQ(charge("c-dep-two"), (std::vector<std::string>{"cancelled", "2025-06-30", reason}));
  // No issuing entry: cancelled, no entry written; the date is the first ten characters of the end.
  EXPECT_EQ(charge("c-dep-none"), (std::vector<std::string>{"cancelled", "2025-03-15", reason}));
  // A reversal without an original would put an amount into the journal that nothing offsets, so
  // the status changes alone.
  EXPECT_EQ(count(db, "SELECT count(*) FROM journal_entries WHERE source_id = 'c-dep-none'"), 0);
  // Neither a planned end nor an end: today.
  auto nodate = charge("c-dep-nodate");
  EXPECT_EQ(nodate[0], "cancelled");
  EXPECT_TRUE(nodate[1] == today_before || nodate[1] == today_after) << nodate[1];
  // Something paid, an active lease, or not a deposit: untouched.
  EXPECT_EQ(charge("c-dep-paid"), (std::vector<std::string>{"partially_paid", "<null>", "<null>"}));
  EXPECT_EQ(charge("c-dep-active"), (std::vector<std::string>{"overdue", "<null>", "<null>"}));
  EXPECT_EQ(charge("c-rent"), (std::vector<std::string>{"overdue", "<null>", "<null>"}));
  // Counts by source type, not by the "repair4-" prefix, so a cancellation entry written under
  // some other id would be noticed too.
  EXPECT_EQ(count(db, "SELECT count(*) FROM journal_entries WHERE source_type = 'charge_cancellation'"), 2);
  // The repair touches updated_at only on the charges it cancels: the cancelled charge has left
  // the fixture's timestamp, while the partly paid one still carries it.
  EXPECT_NE(one(db, "SELECT updated_at FROM charges WHERE id = 'c-dep-two'"), "2024-01-06T08:00:00.000Z");
  EXPECT_EQ(one(db, "SELECT updated_at FROM charges WHERE id = 'c-dep-paid'"), "2024-01-06T08:00:00.000Z");
}

TEST(Migrations, RepairedDatabaseOpensAgainThroughTheOpening) {
  // Declared first so that it is destroyed last, after the database handles declared below it have
  // closed their files.
  qm::testing::TempDir dir;
  auto path = dir / "books.db";
  write_fixture_file(path, "v4_books.sql");
  // The first pass migrates from version 4, the second finds everything recorded. `db` closes at
  // the end of a pass, so the second one reads what was really stored in the file; still having
  // two entries shows that the repair was not applied twice.
  for (int opening = 0; opening < 2; ++opening) {
    auto db = qm::open_plain_database(path);
    ASSERT_TRUE(db.has_value()) << app_error_to_wire(db.error());
    sqlite3* h = (*db)->conn.get();
    EXPECT_EQ(applied_version(h), qm::kSchemaVersion);
    EXPECT_EQ(count(h, "SELECT count(*) FROM journal_entries WHERE id LIKE 'repair4-%'"), 2);
  }
}

// Version 11 on an organization of the former program with two properties.
TEST(Migrations, ImplicitSelfOwnerOwnsEveryPropertyFromTheOrigin) {
  Connection c = open_fixture("v10_one_organization.sql");
  migrate(c);
  sqlite3* db = c.get();
  // The comparison created_at = updated_at returns 1 when both columns received the same instant,
  // which avoids pinning a clock value.
  auto owners = rows(db,
                     "SELECT id, organization_id, kind, name, legal_form, phone, country_code, is_self, "
                     "created_at = updated_at FROM owners");
  ASSERT_EQ(owners.size(), 1u);
  // A random (version 4) UUID in lower case: the third group starts with 4 and the fourth with 8,
  // 9, a or b.
  std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(owners[0][0], uuid)) << owners[0][0];
  // A legal form that is blank once trimmed makes a person.
  EXPECT_EQ(std::vector<std::string>(owners[0].begin() + 1, owners[0].end()),
            (std::vector<std::string>{"org-1", "person", "Awa Houngbo", "  ", "+22990000000", "BJ", "1", "1"}));
  // One ownership period per property, in property order so that the loop below can expect p-1 and
  // then p-2. Both dates are NULL: the ownership has no known beginning and no end.
  auto periods = rows(db, "SELECT id, property_id, owner_id, starts_on, ends_on FROM property_ownerships ORDER BY property_id");
  ASSERT_EQ(periods.size(), 2u);
  // The id must be generated per row. A value computed once for the whole statement would be the
  // same for both properties.
  EXPECT_NE(periods[0][0], periods[1][0]);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(std::regex_match(periods[i][0], uuid)) << periods[i][0];
    EXPECT_EQ(periods[i][1], i == 0 ? "p-1" : "p-2");
    EXPECT_EQ(periods[i][2], owners[0][0]);
    EXPECT_EQ(periods[i][3], "<null>");
    EXPECT_EQ(periods[i][4], "<null>");
  }
  // The table is read without a filter, so this is also the only event. The details are compared
  // as text, which makes the key order part of the expectation; the 2 is the number of properties
  // that received an owner.
  EXPECT_EQ(rows(db, "SELECT entity_type, entity_id, action, actor, details_json FROM audit_events"),
            (std::vector<std::vector<std::string>>{
                {"owner", owners[0][0], "created_implicit", "migration", R"({"name":"Awa Houngbo","properties":2})"}}));
  // Values an existing organization ends up with when nobody has chosen them: the profile is
  // "owner" but has no confirmation date, and the VAT rate is zero.
  EXPECT_EQ(rows(db, "SELECT usage_profile, profile_confirmed_at, management_vat_basis_points, paper_size FROM organizations"),
            (std::vector<std::vector<std::string>>{{"owner", "<null>", "0", "a4"}}));
  EXPECT_EQ(count(db, "SELECT count(*) FROM properties WHERE import_batch_id IS NOT NULL"), 0);
}

// The counterpart of the blank legal form in the previous test: with "SARL" filled in, the
// implicit owner becomes a company and takes over the organization's name and legal form.
TEST(Migrations, CompanyOrganizationGetsACompanySelfOwner) {
  Connection c = open_fixture("v4_books.sql");
  migrate(c);
  EXPECT_EQ(rows(c.get(), "SELECT kind, name, legal_form FROM owners"),
            (std::vector<std::vector<std::string>>{{"company", "Agence Kossi", "SARL"}}));
  EXPECT_EQ(one(c.get(), "SELECT details_json FROM audit_events"), R"({"name":"Agence Kossi","properties":3})");
}

// The append-only history refuses changes with the texts that the error strings classify.
TEST(Migrations, HistoryTriggersRefuseChanges) {
  Connection c = open_fixture("v4_books.sql");
  migrate(c);
  // SQLite triggers fire per affected row, so an UPDATE or DELETE that matches nothing would
  // succeed and prove nothing. These inserts give the reversal and settlement tables a row to
  // refuse.
  exec(c,
       "PRAGMA foreign_keys = ON;"
       "INSERT INTO payment_reversals (id, payment_id, amount_minor, reason, occurred_on, created_at) "
       "VALUES ('rev-1', 'pay-1', 5000, 'Chèque sans provision', '2024-02-03', 'x');"
       "INSERT INTO deposit_settlements (id, lease_id, collected_minor, refunded_minor, withheld_minor, method, "
       "settled_on, created_at) VALUES ('ds-1', 'l-ended', 0, 0, 0, NULL, '2025-07-01', 'x');");
  // `wire` is the complete expected error, compared for equality; nullptr marks a statement that
  // must succeed. The two allocation mismatches of this test keep the plain SQLITE prefix, while
  // refused changes to history get APPEND_ONLY.
  struct Case {
    const char* statement;
    const char* wire;
  } cases[] = {
      {"UPDATE journal_entries SET description = 'x'", "APPEND_ONLY|journal_entries is append-only"},
      {"DELETE FROM journal_entries WHERE id = 'je-a'", "APPEND_ONLY|journal_entries is append-only"},
      {"UPDATE journal_lines SET memo = 'x'", "APPEND_ONLY|journal_lines is append-only"},
      {"DELETE FROM journal_lines", "APPEND_ONLY|journal_lines is append-only"},
      {"UPDATE payment_allocations SET amount_minor = 1", "APPEND_ONLY|payment_allocations is append-only"},
      {"DELETE FROM payment_allocations", "APPEND_ONLY|payment_allocations is append-only"},
      {"UPDATE payment_reversals SET reason = 'Une autre raison'", "APPEND_ONLY|payment_reversals is append-only"},
      {"DELETE FROM payment_reversals", "APPEND_ONLY|payment_reversals is append-only"},
      {"UPDATE deposit_settlements SET note = 'x'", "APPEND_ONLY|deposit_settlements is append-only"},
      {"DELETE FROM deposit_settlements", "APPEND_ONLY|deposit_settlements is append-only"},
      {"DELETE FROM payments", "APPEND_ONLY|payments are never deleted; record a reversal"},
      {"UPDATE payments SET amount_minor = 6000", "APPEND_ONLY|payment facts are immutable; record a reversal"},
      {"UPDATE payments SET currency = 'EUR'", "APPEND_ONLY|payment facts are immutable; record a reversal"},
      {"UPDATE payments SET received_on = '2024-02-03'", "APPEND_ONLY|payment facts are immutable; record a reversal"},
      {"UPDATE payments SET method = 'card'", "APPEND_ONLY|payment facts are immutable; record a reversal"},
      {"UPDATE payments SET property_id = 'p-shop'", "APPEND_ONLY|payment facts are immutable; record a reversal"},
      {"INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES ('pay-1', 'c-dep-active', 1, 'x')", nullptr},  // same property: fine
      {"INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES ('pay-1', 'c-dep-nodate', 1, 'x')",
       "SQLITE|allocation property mismatch"},
  };
  for (auto& k : cases) {
    // The savepoint undoes an attempt whether it failed or not, so every case starts from the same
    // rows. ROLLBACK TO restores the data but leaves the savepoint open; without the RELEASE they
    // would pile up and keep a transaction open.
    exec(c, "SAVEPOINT attempt");
    auto r = c.exec(k.statement);
    if (k.wire) {
      ASSERT_FALSE(r.has_value()) << k.statement;
      EXPECT_EQ(app_error_to_wire(r.error()), k.wire) << k.statement;
    } else {
      EXPECT_TRUE(r.has_value()) << k.statement << ": " << r.error().text;
    }
    exec(c, "ROLLBACK TO attempt; RELEASE attempt");
  }
  // The payment's status and batch stay writable: reversing a payment changes only them.
  exec(c, "UPDATE payments SET status = 'reversed', reference = 'R1' WHERE id = 'pay-1'");
  EXPECT_EQ(one(c.get(), "SELECT status FROM payments WHERE id = 'pay-1'"), "reversed");
  // A currency mismatch is reported before a property mismatch.
  exec(c,
       "INSERT INTO payments (id, organization_id, property_id, method, currency, amount_minor, received_on, "
       "idempotency_key, created_at) VALUES ('pay-eur', 'org-1', 'p-shop', 'cash', 'EUR', 10, '2024-02-02', 'k2', 'x')");
  // This payment is wrong twice: it is in EUR on p-shop, while the charge is in XOF on p-multi.
  // The expected text therefore settles which of the two checks speaks first.
  auto mismatch = c.exec("INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES ('pay-eur', 'c-dep-two', 1, 'x')");
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(app_error_to_wire(mismatch.error()), "SQLITE|allocation currency mismatch");
}

// The unique indexes refuse duplicates with the messages that the error strings classify: their
// names and column lists are what the classification matches.
TEST(Migrations, UniqueIndexesReachTheirConflictCodes) {
  Connection c = open_fixture("v4_books.sql");
  migrate(c);
  // Supplies the rows that some cases collide with and the fixture alone does not provide: a late
  // fee under c-rent, a EUR to XOF rate for one day, and a tenant's phone number. The other cases
  // collide with rows of the fixture.
  exec(c,
       "INSERT INTO charges (id, property_id, unit_id, lease_id, parent_charge_id, category, description, currency, "
       "amount_minor, due_date, created_at, updated_at) VALUES ('c-fee', 'p-multi', 'u-1', 'l-ended', 'c-rent', "
       "'fee', 'Pénalité', 'XOF', 7500, '2025-07-05', 'x', 'x');"
       "INSERT INTO fx_rates (id, organization_id, base_currency, quote_currency, rate, as_of, created_at) "
       "VALUES ('fx-1', 'org-1', 'EUR', 'XOF', 655.957, '2024-01-01', 'x');"
       "UPDATE tenants SET phone_e164 = '+22990000001' WHERE id = 't-1';");
  struct Case {
    const char* statement;
    const char* code;  // nullptr: accepted
  } cases[] = {
      {"INSERT INTO property_units (id, property_id, label, created_at, updated_at) "
       "VALUES ('u-x', 'p-multi', 'A1', 'x', 'x')",
       "CONFLICT:UNIT_LABEL"},
      {"INSERT INTO property_units (id, property_id, label, created_at, updated_at) "
       "VALUES ('u-x', 'p-shop', 'A1', 'x', 'x')",
       nullptr},
      {"INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
       "created_at, updated_at) VALUES ('l-x', 'u-4', 't-1', '2025-03-01', 1000, '2025-03-01', 'x', 'x')",
       "CONFLICT:ACTIVE_LEASE"},
      {"INSERT INTO tenants (id, organization_id, last_name, first_name, email, created_at, updated_at) "
       "VALUES ('t-x', 'org-1', 'Houngbo', 'Awa', 'AWA@Example.org', 'x', 'x')",
       "CONFLICT:TENANT_EMAIL"},
      {"INSERT INTO tenants (id, organization_id, last_name, first_name, email, created_at, updated_at, archived_at) "
       "VALUES ('t-x', 'org-1', 'Houngbo', 'Awa', 'awa@example.org', 'x', 'x', 'x')",
       nullptr},
      {"INSERT INTO tenants (id, organization_id, last_name, first_name, phone_e164, created_at, updated_at) "
       "VALUES ('t-x', 'org-1', 'Dossou', 'Jean', '+22990000001', 'x', 'x')",
       "CONFLICT:TENANT_PHONE"},
      {"INSERT INTO charges (id, property_id, lease_id, category, description, currency, amount_minor, due_date, "
       "period_start, period_end, created_at, updated_at) VALUES ('c-x', 'p-multi', 'l-ended', 'rent', 'Loyer', "
       "'XOF', 1, '2025-06-05', '2025-06-01', '2025-06-30', 'x', 'x')",
       "CONFLICT:CHARGE_PERIOD"},
      {"INSERT INTO charges (id, property_id, parent_charge_id, category, description, currency, amount_minor, "
       "due_date, created_at, updated_at) VALUES ('c-x', 'p-multi', 'c-rent', 'fee', 'Pénalité', 'XOF', 1, "
       "'2025-07-05', 'x', 'x')",
       "CONFLICT:LATE_FEE"},
      {"INSERT INTO payments (id, organization_id, property_id, method, currency, amount_minor, received_on, "
       "idempotency_key, created_at) VALUES ('pay-x', 'org-1', 'p-multi', 'cash', 'XOF', 1, '2024-02-02', 'key-1', 'x')",
       "CONFLICT:PAYMENT_DUPLICATE"},
      {"INSERT INTO payments (id, organization_id, property_id, method, currency, amount_minor, received_on, "
       "receipt_number, idempotency_key, created_at) VALUES ('pay-x', 'org-1', 'p-multi', 'cash', 'XOF', 1, "
       "'2024-02-02', 'REC-2024-000001', 'key-x', 'x')",
       "CONFLICT:RECEIPT_NUMBER"},
      {"INSERT INTO fx_rates (id, organization_id, base_currency, quote_currency, rate, as_of, created_at) "
       "VALUES ('fx-2', 'org-1', 'EUR', 'XOF', 656, '2024-01-01', 'x')",
       "CONFLICT:FX_RATE"},
      {"INSERT INTO fx_rates (id, organization_id, base_currency, quote_currency, rate, as_of, created_at) "
       "VALUES ('fx-2', 'org-1', 'XOF', 'EUR', 0.0015, '2024-01-01', 'x')",
       nullptr},
      {"INSERT INTO owners (id, organization_id, kind, name, is_self, created_at, updated_at) "
       "VALUES ('o-x', 'org-1', 'person', 'Autre', 1, 'x', 'x')",
       "CONFLICT:UNIQUE"},
      {"INSERT INTO property_ownerships (id, property_id, owner_id, created_at) "
       "SELECT 'po-x', 'p-multi', id, 'x' FROM owners",
       "CONFLICT:UNIQUE"},
  };
  for (auto& k : cases) {
    exec(c, "SAVEPOINT attempt");
    auto r = c.exec(k.statement);
    if (k.code) {
      ASSERT_FALSE(r.has_value()) << k.statement;
      std::string wire = app_error_to_wire(r.error());
      // `rfind` with position 0 can only match at the start, so this is a prefix test. The table
      // and column names that SQLite appends after "UNIQUE constraint failed" are left out of the
      // comparison.
      EXPECT_EQ(wire.rfind(std::string(k.code) + "|UNIQUE constraint failed", 0), 0u) << k.statement << ": " << wire;
    } else {
      EXPECT_TRUE(r.has_value()) << k.statement << ": " << r.error().text;
    }
    // Needed above all after the accepted cases: their rows, such as 't-x', reuse ids that later
    // cases insert again.
    exec(c, "ROLLBACK TO attempt; RELEASE attempt");
  }
}

// A database of version 1 whose current tenants share contacts: the tenant created first keeps
// each value, the others lose it with a note and one audit event, and the indexes are built.
TEST(Migrations, TenantContactsSharedOnAFormerDatabaseAreKeptOnceAndNoted) {
  Connection c = open_memory();
  // Runs only version 1, at which point shared contacts can still be stored. The remaining
  // versions follow in `migrate` below, which continues from what is recorded.
  auto r = qm::run_migration_list(c.get(), std::span(qm::migrations()).first(1));
  ASSERT_TRUE(r.has_value()) << app_error_to_wire(r.error());
  // Covers the ways to share a contact. The e-mail of t-a, t-b and t-c differs only in case; t-a
  // and t-c also have the same creation date. The phone is shared by t-b and t-d. t-e is archived
  // and t-f belongs to another organization, so neither competes with the others although their
  // values are equal; t-g shares nothing.
  exec(c,
       "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) VALUES "
       "('o1', 'Agence', 'BJ', 'XOF', '2020-01-01', '2020-01-01'), ('o2', 'Autre', 'BJ', 'XOF', '2020-01-02', 'x');"
       "INSERT INTO tenants (id, organization_id, last_name, first_name, email, phone_e164, notes, created_at, "
       "updated_at, archived_at) VALUES "
       "('t-b', 'o1', 'B', 'B', 'awa@X.BJ', '+22997000000', 'Clé', '2020-02-01', 'u', NULL),"
       "('t-a', 'o1', 'A', 'A', 'Awa@x.bj', NULL, NULL, '2020-01-01', 'u', NULL),"
       "('t-c', 'o1', 'C', 'C', 'awa@x.bj', NULL, '', '2020-01-01', 'u', NULL),"
       "('t-d', 'o1', 'D', 'D', NULL, '+22997000000', NULL, '2020-01-15', 'u', NULL),"
       "('t-e', 'o1', 'E', 'E', 'awa@x.bj', '+22997000000', NULL, '2019-01-01', 'u', '2019-06-01'),"
       "('t-f', 'o2', 'F', 'F', 'awa@x.bj', '+22997000000', NULL, '2021-01-01', 'u', NULL),"
       "('t-g', 'o1', 'G', 'G', 'autre@x.bj', '+22997000009', 'n', '2021-01-01', 'u', NULL);");
  migrate(c);
  EXPECT_EQ(applied_version(c.get()), qm::kSchemaVersion);
  // The comparison with 'u' turns updated_at into a flag: 1 where the migration changed the
  // tenant, 0 where the inserted value is still there.
  auto tenants = rows(c.get(), "SELECT id, email, phone_e164, notes, updated_at <> 'u' FROM tenants ORDER BY id");
  // Each contact is decided separately. For the e-mail, t-a wins over t-b, created a month later,
  // and over t-c, created the same day. For the phone, t-d of 15 January wins over t-b of 1
  // February, so t-b loses both. The notes keep the lost values as they were typed; they follow
  // existing text on a new line, while the empty note of t-c gets no leading break.
  const std::vector<std::vector<std::string>> expected = {
      {"t-a", "Awa@x.bj", "<null>", "<null>", "0"},
      {"t-b", "<null>", "<null>", "Clé\nE-mail en double : awa@X.BJ\nTéléphone en double : +22997000000", "1"},
      {"t-c", "<null>", "<null>", "E-mail en double : awa@x.bj", "1"},
      {"t-d", "<null>", "+22997000000", "<null>", "0"},
      {"t-e", "awa@x.bj", "+22997000000", "<null>", "0"},
      {"t-f", "awa@x.bj", "+22997000000", "<null>", "0"},
      {"t-g", "autre@x.bj", "+22997000009", "n", "0"},
  };
  EXPECT_EQ(tenants, expected);
  // t-b lost two values but has one event naming both fields. The filter on 'tenant' is needed
  // because the later owners version writes its own events for the two organizations.
  EXPECT_EQ(rows(c.get(), "SELECT entity_type, entity_id, action, actor, details_json FROM audit_events "
                          "WHERE entity_type = 'tenant' ORDER BY id"),
            (std::vector<std::vector<std::string>>{
                {"tenant", "t-b", "contacts_deduplicated", "migration", R"({"fields":["email","phoneE164"]})"},
                {"tenant", "t-c", "contacts_deduplicated", "migration", R"({"fields":["email"]})"}}));
  EXPECT_EQ(count(c.get(), "SELECT count(*) FROM sqlite_master WHERE name IN ('tenants_email_unique', "
                           "'tenants_phone_unique')"),
            2);
  // Temporary objects live as long as the connection, so any working table that a migration forgot
  // to drop would still be listed here.
  EXPECT_EQ(count(c.get(), "SELECT count(*) FROM sqlite_temp_master"), 0);
  EXPECT_FALSE(c.exec("UPDATE tenants SET email = 'AWA@X.BJ' WHERE id = 't-c'").has_value());
}

// ---------------------------------------------------------------------------------------------
// Failures

struct Blocker {
  // One way to make a chosen version fail: load `fixture`, install `trigger`, migrate. `name` only
  // labels the failure output.
  const char* name;
  const char* fixture;
  const char* trigger;  // makes the failing version fail at its last statement
  // The runner must stop with exactly the version before this one recorded.
  int failing_version;
};

// The WHEN clauses limit the block to one row of one version, so the versions before it pass:
// starting from version 4, version 5 is applied and version 6 fails. The opening test uses the
// second element by index, and appends its trigger to a script, so both the order and the closing
// semicolon matter.
const Blocker kBlockers[] = {
    {"documents version fails at its counter row", "v4_books.sql",
     "CREATE TRIGGER block BEFORE INSERT ON counters WHEN NEW.name = 'rent_receipt_number' "
     "BEGIN SELECT RAISE(ABORT, 'blocked by test'); END;",
     6},
    {"owners version fails at its audit events", "v10_one_organization.sql",
     "CREATE TRIGGER block BEFORE INSERT ON audit_events WHEN NEW.action = 'created_implicit' "
     "BEGIN SELECT RAISE(ABORT, 'blocked by test'); END;",
     11},
};

// Knows the traces of versions 6 and 11 only; any other number would be checked as if it were 11.
// It looks at columns, tables, indexes and rows separately because a partial rollback could leave
// any one of them behind.
void expect_nothing_of_version(sqlite3* db, int version) {
  if (version == 6) {
    EXPECT_FALSE(columns_of(db, "organizations").contains("address_line_1"));
    EXPECT_FALSE(columns_of(db, "organizations").contains("paper_size"));
    EXPECT_FALSE(columns_of(db, "documents").contains("kind"));
    EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'documents_%_idx'"), 0);
    EXPECT_EQ(count(db, "SELECT count(*) FROM counters WHERE name = 'rent_receipt_number'"), 0);
    // Version 5, before it, is kept.
    EXPECT_EQ(count(db, "SELECT count(*) FROM journal_entries WHERE id LIKE 'repair4-%'"), 2);
  } else {
    // The name patterns also catch indexes and triggers belonging to the new tables, not just the
    // tables themselves.
    EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('owners', 'management_mandates', "
                        "'property_ownerships', 'owner_closings') OR name LIKE 'owners_%' OR name LIKE 'property_ownerships_%'"),
              0);
    EXPECT_FALSE(columns_of(db, "organizations").contains("usage_profile"));
    EXPECT_FALSE(columns_of(db, "expenses").contains("owner_closing_id"));
    EXPECT_FALSE(columns_of(db, "journal_entries").contains("owner_id"));
    // The fixture has no audit events of its own, so any row here would come from the rolled-back
    // version.
    EXPECT_EQ(count(db, "SELECT count(*) FROM audit_events"), 0);
  }
}

TEST(Migrations, FailingVersionRollsBackWholeAndTheNextRunResumesThere) {
  for (const auto& b : kBlockers) {
    SCOPED_TRACE(b.name);
    Connection c = open_fixture(b.fixture);
    exec(c, b.trigger);
    auto r = qm::run_migrations(c.get());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, AppError::Kind::Sqlite);
    EXPECT_EQ(app_error_to_wire(r.error()), "SQLITE|blocked by test");
    // Versions are committed one by one: those before the failure stay, so a later run has less to
    // do.
    EXPECT_EQ(applied_version(c.get()), b.failing_version - 1);
    EXPECT_EQ(count(c.get(), "SELECT count(*) FROM schema_migrations WHERE version >= " +
                                 std::to_string(b.failing_version)),
              0);
    expect_nothing_of_version(c.get(), b.failing_version);
    // Enforcement must be back on after a failure too, not only after a complete run; otherwise
    // the connection would go on accepting dangling references.
    EXPECT_EQ(one(c.get(), "PRAGMA foreign_keys"), "1");
    // A nonzero result means that no transaction is open. One left open would make later writes on
    // this connection part of it, and they would be lost on closing.
    EXPECT_TRUE(sqlite3_get_autocommit(c.get())) << "left inside a transaction";

    // Still failing while the cause stays; then resumes with that version once it is gone.
    EXPECT_FALSE(qm::run_migrations(c.get()).has_value());
    EXPECT_EQ(applied_version(c.get()), b.failing_version - 1);
    // Removes the cause, and also has to happen before the schema comparison below, where the
    // trigger would count as an extra object.
    exec(c, "DROP TRIGGER block");
    migrate(c);
    EXPECT_EQ(applied_version(c.get()), qm::kSchemaVersion);
    EXPECT_EQ(schema_of(c.get()), new_schema());
  }
}

TEST(Migrations, FailingVersionFailsTheOpeningAndTheNextOpeningResumes) {
  qm::testing::TempDir dir;
  auto path = dir / "books.db";
  // The trigger is stored in the file with the old books, so it is already in place when the
  // opening code first sees the database.
  write_fixture_file(path, "v10_one_organization.sql", kBlockers[1].trigger);
  auto failed = qm::open_plain_database(path);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(app_error_to_wire(failed.error()), "SQLITE|blocked by test");
  {
    // A plain connection does not migrate, which lets the test look at the file exactly as the
    // failed opening left it. The enclosing block closes it before the next opening.
    auto c = Connection::open(path.string());
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(applied_version(c->get()), 10);
    expect_nothing_of_version(c->get(), 11);
    exec(*c, "DROP TRIGGER block");
  }
  auto opened = qm::open_plain_database(path);
  ASSERT_TRUE(opened.has_value()) << app_error_to_wire(opened.error());
  EXPECT_EQ(applied_version((*opened)->conn.get()), qm::kSchemaVersion);
  // One owner, not two: the failed attempt left none behind for the second one to add to.
  EXPECT_EQ(count((*opened)->conn.get(), "SELECT count(*) FROM owners"), 1);
}

// Dangling references anywhere in the database stop the next version, whatever it touches.
TEST(Migrations, DanglingReferencesStopTheNextVersion) {
  // `dangling` is the number of broken rows to insert. They go into two different tables, tenants
  // and fx_rates, so a total of 2 shows that the check adds up violations across tables.
  struct Case {
    int dangling;
    const char* wire;
  } cases[] = {
      {1, "INVARIANT:migration 5 leaves 1 foreign key violation(s)"},
      {2, "INVARIANT:migration 5 leaves 2 foreign key violation(s)"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.wire);
    Connection c = open_fixture("v4_books.sql");
    exec(c,
         "INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) "
         "VALUES ('t-ghost', 'org-gone', 'Ghost', 'Tenant', 'x', 'x')");
    if (k.dangling == 2)
      exec(c,
           "INSERT INTO fx_rates (id, organization_id, base_currency, quote_currency, rate, as_of, created_at) "
           "VALUES ('fx-1', 'org-gone', 'EUR', 'XOF', 655.957, '2024-01-01', 'x')");
    auto r = qm::run_migrations(c.get());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, AppError::Kind::Invariant);
    EXPECT_EQ(app_error_to_wire(r.error()), k.wire);
    // The check has to run before version 5 is committed, because its failure still takes back
    // everything that version did.
    EXPECT_EQ(applied_version(c.get()), 4);
    // Nothing of version 5 remains: the deposits are still owed and no entry was written.
    EXPECT_EQ(count(c.get(), "SELECT count(*) FROM journal_entries WHERE id LIKE 'repair4-%'"), 0);
    // Without the broken reference this charge would be cancelled, as the repair test shows;
    // "overdue" is its state from the fixture.
    EXPECT_EQ(one(c.get(), "SELECT status FROM charges WHERE id = 'c-dep-two'"), "overdue");
    EXPECT_EQ(one(c.get(), "PRAGMA foreign_keys"), "1");
  }
}

TEST(Migrations, DanglingReferenceFailsTheOpeningWithTheInvariant) {
  qm::testing::TempDir dir;
  auto path = dir / "books.db";
  // The property points to an organization that does not exist. Version 11 is the next to run on
  // this fixture, so it is the one named in the error, although the fault was there before it.
  write_fixture_file(path, "v10_one_organization.sql",
                     "INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, "
                     "currency, created_at, updated_at) VALUES ('p-ghost', 'org-gone', 'Maison perdue', 'single', "
                     "'house', 'Lomé', 'TG', 'XOF', 'x', 'x');");
  auto r = qm::open_plain_database(path);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(app_error_to_wire(r.error()), "INVARIANT:migration 11 leaves 1 foreign key violation(s)");
  auto c = Connection::open(path.string());
  ASSERT_TRUE(c.has_value());
  // Read through a separate connection to confirm that the file itself, and not just the failed
  // handle, is still at version 10.
  EXPECT_EQ(applied_version(c->get()), 10);
  EXPECT_EQ(count(c->get(), "SELECT count(*) FROM sqlite_master WHERE name = 'owners'"), 0);
}

// ---------------------------------------------------------------------------------------------
// Nothing to do

TEST(Migrations, MigratedDatabaseIsNotChangedAgain) {
  qm::testing::TempDir dir;
  auto path = dir / "books.db";
  write_fixture_file(path, "v4_books.sql");
  {
    // The first opening does the migration and closes at the end of the block. The connection
    // opened next therefore starts with its change counter at zero.
    auto opened = qm::open_plain_database(path);
    ASSERT_TRUE(opened.has_value()) << app_error_to_wire(opened.error());
  }
  auto c = Connection::open(path.string());
  ASSERT_TRUE(c.has_value());
  auto schema = schema_of(c->get());
  auto versions = rows(c->get(), "SELECT version, applied_at FROM schema_migrations ORDER BY version");
  auto owners = rows(c->get(), "SELECT * FROM owners");
  migrate(*c);
  // This counter covers rows inserted, updated or deleted since the connection opened, but not the
  // creation or removal of tables. That is why the schema and the rows are compared as well.
  EXPECT_EQ(sqlite3_total_changes64(c->get()), 0) << "a migrated database received writes";
  EXPECT_EQ(schema_of(c->get()), schema);
  EXPECT_EQ(rows(c->get(), "SELECT version, applied_at FROM schema_migrations ORDER BY version"), versions);
  EXPECT_EQ(rows(c->get(), "SELECT * FROM owners"), owners);
  // Closed before the opening below so that the file has a single user again, and the new
  // connection counts its changes from zero.
  c->close();
  // The whole opening of a migrated database writes nothing either.
  auto reopened = qm::open_plain_database(path);
  ASSERT_TRUE(reopened.has_value()) << app_error_to_wire(reopened.error());
  EXPECT_EQ(sqlite3_total_changes64((*reopened)->conn.get()), 0);
  EXPECT_EQ(rows((*reopened)->conn.get(), "SELECT version, applied_at FROM schema_migrations ORDER BY version"),
            versions);
}

TEST(Migrations, VersionsOfALaterProgramAreIgnored) {
  Connection c = open_memory();
  migrate(c);
  // Stands for a database last used by a newer program: one more version is recorded than this
  // program knows.
  const int later = qm::kSchemaVersion + 1;
  exec(c, "INSERT INTO schema_migrations (version, applied_at) VALUES (" + std::to_string(later) +
              ", '2030-01-01T00:00:00.000Z')");
  // The migration and the insert have already raised the counter, so the value is saved here and
  // compared, instead of expecting zero.
  int64_t writes = sqlite3_total_changes64(c.get());
  migrate(c);
  EXPECT_EQ(sqlite3_total_changes64(c.get()), writes);
  // The unknown row is kept, so the newer program will not apply that version a second time.
  EXPECT_EQ(applied_version(c.get()), later);
}

TEST(Migrations, RunnerAppliesOnlyMissingVersionsOfAList) {
  // The second version first succeeds with a table and a row, then fails because version 1 already
  // created `a`. This puts the failure after real work, so the rollback has something to undo,
  // including a CREATE TABLE.
  const qm::Migration list[] = {
      {1, "one", "CREATE TABLE a (x INTEGER);"},
      {2, "two", "CREATE TABLE b (y INTEGER); INSERT INTO b VALUES (1); CREATE TABLE a (z INTEGER);"},
      {3, "three", "CREATE TABLE c (z INTEGER);"},
  };
  Connection c = open_memory();
  auto r = qm::run_migration_list(c.get(), list);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(app_error_to_wire(r.error()), "SQLITE|table a already exists");
  // None of the listed migrations creates schema_migrations, yet it can be read here: the runner
  // provides that table itself.
  EXPECT_EQ(applied_version(c.get()), 1);
  // Version 2 left nothing, and version 3 was not attempted.
  EXPECT_EQ(count(c.get(), "SELECT count(*) FROM sqlite_master WHERE name IN ('b', 'c')"), 0);
}

}  // namespace
