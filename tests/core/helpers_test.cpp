// Core helpers: civil dates, currency codes, scope, time zones, the organization.
#include <gtest/gtest.h>

#include <cstdlib>
#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "storage/state.h"
#include "base/text.h"
#include "app/reveal.h"
#include "commands/dispatch.h"
#include "test_support.h"
#include "wire/wire.h"
#include "domain/common.h"
#include "domain/organization.h"
#include "app/opening.h"
#include "storage/records.h"
#include "storage/connection_guards.h"
#include "storage/sqlite.h"

namespace qm {
namespace {

// ---- statements kept for a batch -------------------------------------------------------

// While a cache is alive, a statement done with is handed out again, reset, to the next
// preparation of the same text; two in use at once are two statements; outside the cache (and
// once it is gone) every preparation is a new statement.
TEST(StatementCache, HandsAStatementDoneWithToTheNextPreparationOfTheSameText) {
  auto conn = sql::Connection::open(":memory:");
  ASSERT_TRUE(conn);
  sqlite3* db = conn->get();
  ASSERT_TRUE(conn->exec("CREATE TABLE t (v INTEGER)"));
  const char* insert = "INSERT INTO t (v) VALUES (?1)";
  sqlite3_stmt* first = nullptr;
  {
    sql::StatementCache cache(db);
    for (int i = 0; i < 3; ++i) {
      auto st = sql::Statement::prepare(db, insert);
      ASSERT_TRUE(st);
      // Keeps the handle of the first round. The later rounds must receive the very same pointer,
      // which is how the test sees that a statement was reused and not prepared anew.
      if (!first) first = st->get();
      EXPECT_EQ(st->get(), first);
      // The rows hold 0, 1 and 2, so the count and the sum read at the end of the test are both 3.
      st->bind(1, i);  // bound afresh: nothing of the previous row is left
      ASSERT_TRUE(st->run());
    }
    auto a = sql::Statement::prepare(db, "SELECT v FROM t ORDER BY v");
    auto b = sql::Statement::prepare(db, "SELECT v FROM t ORDER BY v");
    ASSERT_TRUE(a && b);
    // `a` is still held when `b` is prepared, so sharing one handle would let each of them move
    // the other's cursor.
    EXPECT_NE(a->get(), b->get());
    // `step()` answers with a result around a flag: the dereference gives the flag, true when a
    // row is there to read.
    ASSERT_TRUE(*a->step());
    EXPECT_EQ(a->int64(0), 0);
    {
      // A statement left mid-way is reset before it is handed out again.
      sql::Statement moved = std::move(*a);
    }
    // The statement moved out of `a` had already read the row 0. Handed out without a reset it
    // would go on with row 1, so reading 0 here shows that it starts over.
    auto again = sql::Statement::prepare(db, "SELECT v FROM t ORDER BY v");
    ASSERT_TRUE(again);
    ASSERT_TRUE(*again->step());
    EXPECT_EQ(again->int64(0), 0);
    // Another connection is not served from this one's statements.
    auto other = sql::Connection::open(":memory:");
    ASSERT_TRUE(other && other->exec("CREATE TABLE t (v INTEGER)"));
    auto elsewhere = sql::Statement::prepare(other->get(), insert);
    ASSERT_TRUE(elsewhere);
    // The SQL text is the same as `insert` above, so a lookup by text alone would return a
    // statement compiled for the other connection. The cache still holds `first`, so a new
    // statement cannot happen to have the same address.
    EXPECT_NE(elsewhere->get(), first);
  }
  // The first dereference opens the result, the second the optional value inside it, which is
  // empty when the query yields nothing.
  EXPECT_EQ(**sql::query_int(db, "SELECT count(*) FROM t"), 3);
  EXPECT_EQ(**sql::query_int(db, "SELECT sum(v) FROM t"), 3);
  // Without a cache nothing stays prepared: the connection closes with no statement left.
  EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr);
}

// A cache opened inside one that serves the same connection (an operation of a batch caching its
// own statements) leaves them to the outer one: they are still kept once the inner cache is gone.
// Inside a cache of another connection, the inner cache serves its own.
TEST(StatementCache, AnInnerCacheOfTheSameConnectionLeavesTheStatementsToTheOuterOne) {
  auto conn = sql::Connection::open(":memory:");
  auto other = sql::Connection::open(":memory:");
  ASSERT_TRUE(conn && other);
  const char* select = "SELECT 1";
  sqlite3_stmt* kept = nullptr;
  {
    // Declared before the inner cache and before `again`, so it is destroyed after both: whatever
    // they held is given back before this cache lets go of its statements.
    sql::StatementCache outer(conn->get());
    {
      sql::StatementCache inner(conn->get());
      auto st = sql::Statement::prepare(conn->get(), select);
      ASSERT_TRUE(st);
      kept = st->get();
    }
    // By now both `st` and the inner cache are gone. Only a statement kept by the outer cache can
    // come back with the handle noted in `kept`.
    auto again = sql::Statement::prepare(conn->get(), select);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get(), kept);
    {
      // The innermost cache serves `other` while `outer` serves `conn`. The second round must get
      // the handle of the first, which shows that being nested does not switch caching off for a
      // different connection.
      sql::StatementCache elsewhere(other->get());
      sqlite3_stmt* first = nullptr;
      for (int i = 0; i < 2; ++i) {
        auto st = sql::Statement::prepare(other->get(), select);
        ASSERT_TRUE(st);
        if (!first) first = st->get();
        EXPECT_EQ(st->get(), first);
      }
    }
    // `outer` is still alive here, so an empty list shows both that `elsewhere` finalized its own
    // statement and that `outer` took nothing from this connection.
    EXPECT_EQ(sqlite3_next_stmt(other->get(), nullptr), nullptr);
  }
  // With a null second argument SQLite returns the first statement still prepared on the
  // connection, or null when there is none.
  EXPECT_EQ(sqlite3_next_stmt(conn->get(), nullptr), nullptr);
}

// ---- integers written in text ---------------------------------------------------------

TEST(ParseInt64, SignAndDigitsOnlyWithinSixtyFourBits) {
  // The limits come in pairs: 9223372036854775807 is accepted and one more is refused, not
  // wrapped. The negative side reaches one further, so -9223372036854775808 is valid although its
  // magnitude alone does not fit. Leading zeros do not select another base: "007" is 7.
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"0", 0}, {"+15", 15}, {"-15", -15}, {"007", 7},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1.5", std::nullopt}, {"1e3", std::nullopt}, {"--1", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_int64(text), want) << text;
}

TEST(Utf8, WellFormedTextAndLossyPaths) {
  // Each pair is the raw bytes and the text expected from them, where EF BF BD is the replacement
  // character U+FFFD. In these cases a malformed sequence yields one replacement however many
  // bytes it has: F4 90 80 80 becomes one, not four. The row with a NUL gives its length of 6,
  // since a plain literal would stop at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"plain \xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", "plain \xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {std::string("nul\0ok", 6), std::string("nul\0ok", 6)},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                  // a byte that starts nothing
      {"\x80x", "\xEF\xBF\xBDx"},                          // a stray continuation byte
      {"x\xE2\x82", "x\xEF\xBF\xBD"},                      // truncated at the end
      {"\xC0\xAFz", "\xEF\xBF\xBDz"},                      // overlong form
      {"\xED\xA0\x80z", "\xEF\xBF\xBDz"},                  // surrogate
      {"\xF4\x90\x80\x80z", "\xEF\xBF\xBDz"},              // above U+10FFFF
  };
  for (const auto& [raw, lossy] : cases) {
    // A pair with two equal halves needed no replacement, so the equality doubles as the expected
    // validity and the table needs no third column.
    EXPECT_EQ(is_valid_utf8(raw), raw == lossy) << raw;
    EXPECT_EQ(path_text(std::filesystem::path(raw)), lossy) << raw;
  }
}

// ---- civil dates ------------------------------------------------------------------------

struct DateCase {
  const char* input;
  const char* canonical;  // nullptr: refused
};

TEST(ParseDateField, AcceptsAndRefusesByTable) {
  const DateCase cases[] = {
      {"2024-02-29", "2024-02-29"},   // leap day
      {"2023-02-28", "2023-02-28"},
      {"2024-2-5", "2024-02-05"},     // one-digit month and day
      {"2024-12-31", "2024-12-31"},
      {"  2024-01-05", "2024-01-05"}, // blanks before the year
      {"2024- 1- 5", "2024-01-05"},   // blanks before month and day
      {"\t2024-01-05", "2024-01-05"},
      {"+2024-01-05", "2024-01-05"},  // a sign and digits
      {"+002024-01-05", "2024-01-05"},
      {"24-01-05", "0024-01-05"},     // one to four year digits
      {"0-01-01", nullptr},           // year 0 has no four-digit form
      {"-0-01-01", nullptr},
      {"9999-12-31", "9999-12-31"},
      {"2000-02-29", "2000-02-29"},   // divisible by 400
      {"2023-02-29", nullptr},        // not a leap year
      {"1900-02-29", nullptr},        // divisible by 100
      {"2024-13-01", nullptr},
      {"2024-00-10", nullptr},
      {"2024-04-31", nullptr},
      {"2024-01-00", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"2024-01-05T10:00", nullptr},  // a time after the date
      {"2024-01-05 ", nullptr},       // nothing may follow the day
      {"2024-01-005", nullptr},
      {"2024-001-05", nullptr},
      {"20245-01-05", nullptr},       // five digits without a sign
      {"+12345-01-05", nullptr},      // no four-digit canonical form
      {"-0044-03-15", nullptr},       // negative years have none either
      {"+-2024-01-05", nullptr},
      {"2024/01/05", nullptr},
      {"05-01-2024", nullptr},
      {"2024-01", nullptr},
      {"abcd-01-05", nullptr},
      {"2024--01-05", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The outcome is checked through its canonical text: "2024-2-5" is read as a date and written
    // back as "2024-02-05".
    auto d = parse_date_field(c.input, "startsOn");
    if (c.canonical) {
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(date_text(*d), c.canonical);
      // The text variant must agree with the parser on every accepted row, so that a stored date
      // does not depend on which of the two functions a caller used.
      auto text = canonical_date_field(c.input, "startsOn");
      ASSERT_TRUE(text.has_value());
      EXPECT_EQ(*text, c.canonical);
    } else {
      ASSERT_FALSE(d.has_value());
      // Every refusal, whether of the form or of the calendar, gives the same code, followed by
      // the field name that was passed in.
      EXPECT_EQ(app_error_to_wire(d.error()), "INVARIANT:INVALID_DATE:startsOn");
    }
  }
}

TEST(ParseDateField, NamesTheFieldAsGiven) {
  // A second field name shows that the end of the code comes from the argument and is not a fixed
  // text.
  auto d = parse_date_field("nope", "periodEnd");
  ASSERT_FALSE(d);
  EXPECT_EQ(app_error_to_wire(d.error()), "INVARIANT:INVALID_DATE:periodEnd");
}

TEST(ParseDateField, NonCanonicalFormsCompareAsTheirDate) {
  auto a = parse_date_field("2024-2-5", "a");
  auto b = parse_date_field("2024-02-05", "b");
  auto c = parse_date_field("2024-02-10", "c");
  ASSERT_TRUE(a && b && c);
  // Equality is that of the day, not of the spelling: the one-digit and two-digit forms are the
  // same value.
  EXPECT_EQ(*a, *b);
  EXPECT_LT(*a, *c);
  // "2024-2-5" > "2024-02-10" as raw text, but not as dates nor as canonical texts.
  EXPECT_LT(date_text(*a), date_text(*c));
}

// ---- currencies -------------------------------------------------------------------------

TEST(Currency, FormatAndMembershipByTable) {
  struct Case {
    const char* code;
    const char* error;  // nullptr: accepted
  };
  // Refusals come in two kinds. A code that is not three capital letters is quoted back in the
  // message; one with the right form but missing from the list gives CURRENCY_NOT_ISO. The form is
  // judged first, so "xof" is reported as invalid, not as unlisted, and blanks are not trimmed.
  const Case cases[] = {
      {"XOF", nullptr},
      {"EUR", nullptr},
      {"AED", nullptr},  // first of the list
      {"ZWG", nullptr},  // last of the list
      {"XCG", nullptr},
      {"xof", "INVARIANT:invalid currency code 'xof'"},
      {"XO", "INVARIANT:invalid currency code 'XO'"},
      {"XOFF", "INVARIANT:invalid currency code 'XOFF'"},
      {"", "INVARIANT:invalid currency code ''"},
      {"X0F", "INVARIANT:invalid currency code 'X0F'"},
      {" XOF", "INVARIANT:invalid currency code ' XOF'"},
      {"\xC3\x89UR", "INVARIANT:invalid currency code '\xC3\x89UR'"},  // "ÉUR": four bytes
      {"XAU", "INVARIANT:CURRENCY_NOT_ISO:XAU"},  // precious metal
      {"XXX", "INVARIANT:CURRENCY_NOT_ISO:XXX"},  // no currency
      {"XTS", "INVARIANT:CURRENCY_NOT_ISO:XTS"},  // test code
      {"XDR", "INVARIANT:CURRENCY_NOT_ISO:XDR"},  // unit of account
      {"ABC", "INVARIANT:CURRENCY_NOT_ISO:ABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto r = validate_currency(c.code);
    if (!c.error) {
      EXPECT_TRUE(r.has_value());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(app_error_to_wire(r.error()), c.error);
    }
  }
}

TEST(Currency, FormatCheckAloneAcceptsUnlistedCodes) {
  // "XAU" passes here but is refused by `validate_currency`, which also looks in the list. A
  // caller that needs a listed currency cannot rely on this check alone.
  EXPECT_TRUE(check_currency_format("XAU"));
  EXPECT_FALSE(check_currency_format("xau"));
}

TEST(Currency, ListHasTheCodesOfTheInterfaceModule) {
  const auto& codes = iso_4217_codes();
  // The size and both ends are fixed here, so adding or removing a code means changing this number
  // too.
  ASSERT_EQ(codes.size(), 155u);
  EXPECT_EQ(codes.front(), "AED");
  EXPECT_EQ(codes.back(), "ZWG");
  // Comparing addresses shows that both calls return a reference to one and the same list.
  EXPECT_EQ(&codes, &iso_4217_codes());  // built once
}

TEST(Currency, ParsingTheListModuleText) {
  // The text surrounds the list with decoys: a quoted word before the name, entries of four and
  // two letters, and a second array after the closing bracket. Only 'AAA' and 'CCC' are three
  // letters long and inside the named list.
  auto ok = parse_iso_4217_codes("// 'NOT' before the name is ignored\nexport const ISO_4217_CODES = ['AAA', 'BBBB', 'CCC',\n 'DD'];\nconst X = ['EEE'];");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (std::vector<std::string>{"AAA", "CCC"}));
  auto no_name = parse_iso_4217_codes("export const CODES = ['AAA'];");
  ASSERT_FALSE(no_name);
  // The error names the part that was not found: here the name of the list, and in the next case
  // its closing bracket.
  EXPECT_EQ(no_name.error(), "liste ISO 4217");
  auto no_end = parse_iso_4217_codes("export const ISO_4217_CODES = ['AAA',");
  ASSERT_FALSE(no_end);
  EXPECT_EQ(no_end.error(), "fin de la liste ISO 4217");
}

// ---- a database with an organization, properties, units and leases -----------------------

class Books : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so every test starts from its own database in memory and
  // no row passes from one to another.
  void SetUp() override {
    auto db = open_memory_database();
    ASSERT_TRUE(db) << app_error_debug(db.error());
    db_ = std::move(*db);
  }
  // The pointer is borrowed from `db_` and stays usable only as long as `db_` lives.
  sqlite3* conn() { return db_->conn.get(); }
  // A failed ASSERT in a helper leaves only the helper: the failure is recorded, but the calling
  // test goes on. The SQL is added to the message to tell which statement it was.
  void exec(const std::string& sql) {
    auto r = db_->conn.exec(sql);
    ASSERT_TRUE(r) << app_error_debug(r.error()) << "\n" << sql;
  }
  // `created_at` fills both timestamps and is what the tests vary to decide which organization is
  // the oldest. The arguments are pasted into the SQL text, so they must not contain a single
  // quote.
  void add_organization(const std::string& id, const std::string& created_at, const std::string& zone) {
    exec("INSERT INTO organizations (id, name, country_code, reporting_currency, time_zone, created_at, updated_at) "
         "VALUES ('" + id + "', 'Org " + id + "', 'BJ', 'XOF', '" + zone + "', '" + created_at + "', '" + created_at + "')");
  }
  // Every property belongs to the organization 'org', which `scope_fixture` inserts beforehand.
  void add_property(const std::string& id) {
    exec("INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
         "created_at, updated_at) VALUES ('" + id + "', 'org', 'Property " + id +
         "', 'multi', 'apartment_building', 'Cotonou', 'BJ', 'XOF', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')");
  }
  void add_unit(const std::string& id, const std::string& property) {
    exec("INSERT INTO property_units (id, property_id, label, created_at, updated_at) VALUES ('" + id + "', '" +
         property + "', 'Unit " + id + "', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')");
  }
  // The tenant is always 'tenant', added by `scope_fixture`. The status is left to the caller so
  // that a lease that has ended can be made as well.
  void add_lease(const std::string& id, const std::string& unit, const std::string& status = "active") {
    exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
         "created_at, updated_at) VALUES ('" + id + "', '" + unit + "', 'tenant', '" + status +
         "', '2024-01-01', 100000, '2024-01-01', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')");
  }
  // Builds two properties, parents before children: p1 has the units u1 and u1b, p2 has u2. The
  // leases l1, l1b and l2 sit on u1, u1b and u2, and l1old is an ended lease on u1. This gives the
  // table of `CheckScopeByTable` a wrong unit, a wrong property and a wrong pairing to choose
  // from.
  void scope_fixture() {
    add_organization("org", "2024-01-01T00:00:00.000Z", "Africa/Porto-Novo");
    exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
         "('tenant', 'org', 'Doe', 'Ann', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')");
    add_property("p1");
    add_property("p2");
    add_unit("u1", "p1");
    add_unit("u1b", "p1");
    add_unit("u2", "p2");
    add_lease("l1", "u1");
    add_lease("l1b", "u1b");
    add_lease("l2", "u2");
    add_lease("l1old", "u1", "ended");
  }
  std::unique_ptr<Db> db_;
};

TEST_F(Books, CheckScopeByTable) {
  scope_fixture();
  struct Case {
    const char* unit;
    const char* lease;
    const char* error;  // nullptr: sound
  };
  // Every row is checked against p1, and rows with two faults show the order of the checks: the
  // unit first, then whether the lease exists, then its property, then its unit. For u1 with l2
  // the lease is on another unit and in another property, and the property is what gets reported.
  const Case cases[] = {
      {nullptr, nullptr, nullptr},
      {"u1", nullptr, nullptr},
      {nullptr, "l1", nullptr},
      {"u1", "l1", nullptr},
      {"u1", "l1old", nullptr},                       // ended leases pass
      {"nope", nullptr, "NOT_FOUND:unit"},
      {nullptr, "nope", "NOT_FOUND:lease"},
      {"u2", nullptr, "INVARIANT:UNIT_NOT_IN_PROPERTY"},
      {"u2", "nope", "INVARIANT:UNIT_NOT_IN_PROPERTY"},  // the unit is checked first
      {"u2", "l2", "INVARIANT:UNIT_NOT_IN_PROPERTY"},
      {nullptr, "l2", "INVARIANT:LEASE_NOT_IN_PROPERTY"},
      {"u1", "l2", "INVARIANT:LEASE_NOT_IN_PROPERTY"},
      {"u1", "l1b", "INVARIANT:LEASE_NOT_ON_UNIT"},
      {"nope", "l1", "NOT_FOUND:unit"},
      {"U1", nullptr, "NOT_FOUND:unit"},               // identifiers compare exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unit ? c.unit : "-") + "/" + (c.lease ? c.lease : "-"));
    // An empty optional means that no unit or lease was given, so nothing is checked for it. That
    // differs from an identifier that is not found.
    std::optional<std::string_view> unit, lease;
    if (c.unit) unit = c.unit;
    if (c.lease) lease = c.lease;
    auto r = check_scope(conn(), "p1", unit, lease);
    if (!c.error) {
      // The streamed message is evaluated only when the expectation fails, so `r.error()` is not
      // touched while `r` holds a value.
      EXPECT_TRUE(r.has_value()) << app_error_debug(r.error());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(app_error_to_wire(r.error()), c.error);
    }
  }
}

TEST_F(Books, CheckScopeReturnsDatabaseFailures) {
  // Without the table the lease lookup itself fails. That must come back as a database error and
  // not as NOT_FOUND, which would tell the caller that the lease does not exist.
  exec("DROP TABLE leases");
  auto r = check_scope(conn(), "p1", std::nullopt, std::string_view("l1"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AppError::Kind::Sqlite);
}

TEST_F(Books, OrganizationTimeZoneIsTheOldestRows) {
  EXPECT_EQ(organization_time_zone(conn()), std::nullopt);
  // The later organization is inserted first, so picking the first row inserted would give
  // Europe/Paris and fail.
  add_organization("late", "2025-06-01T00:00:00.000Z", "Europe/Paris");
  add_organization("early", "2024-06-01T00:00:00.000Z", "Africa/Lome");
  EXPECT_EQ(organization_time_zone(conn()), std::optional<std::string>("Africa/Lome"));
}

TEST(OrganizationTimeZone, DropsDatabaseFailures) {
  auto conn = sql::Connection::open(":memory:");
  ASSERT_TRUE(conn);
  EXPECT_EQ(organization_time_zone(conn->get()), std::nullopt);  // no table at all
  // With no zone to read, a date is still returned; ten characters is the length of the form
  // "2024-01-05".
  std::string today = today_for_organization(conn->get());
  EXPECT_EQ(today.size(), 10u);
}

TEST_F(Books, LoadOrganization) {
  // An empty table is a success holding no organization. `require_organization` turns the same
  // situation into an error, for callers that cannot go on without one.
  auto none = load_organization(conn());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  auto missing = require_organization(conn());
  ASSERT_FALSE(missing);
  EXPECT_EQ(app_error_to_wire(missing.error()), "NOT_FOUND:organization");

  add_organization("late", "2025-06-01T00:00:00.000Z", "Europe/Paris");
  add_organization("early", "2024-06-01T00:00:00.000Z", "Africa/Lome");
  auto org = load_organization(conn());
  ASSERT_TRUE(org) << app_error_debug(org.error());
  ASSERT_TRUE(org->has_value());
  // A reference into `org`, which therefore has to stay alive and unchanged for the rest of the
  // test.
  const Organization& o = **org;
  EXPECT_EQ(o.id, "early");
  EXPECT_EQ(o.name, "Org early");
  EXPECT_EQ(o.legal_form, std::nullopt);
  // `add_organization` does not set this column, nor the month, locale, paper size, profile and
  // VAT checked below, so these are the values an organization has when none were given.
  EXPECT_EQ(o.accounting_standard, "SYSCOHADA");
  EXPECT_EQ(o.fiscal_year_start_month, 1);
  EXPECT_EQ(o.locale, "fr");
  EXPECT_EQ(o.time_zone, "Africa/Lome");
  EXPECT_EQ(o.paper_size, "a4");
  EXPECT_EQ(o.usage_profile, "owner");
  EXPECT_EQ(o.profile_confirmed_at, std::nullopt);
  EXPECT_EQ(o.management_vat_basis_points, 0);

  auto json = wire::encode(o);
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  // The expected order is not alphabetical: the encoding has to keep the order in which the fields
  // are written, and moving a field breaks this comparison.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "name", "legalForm", "countryCode", "reportingCurrency", "accountingStandard",
                      "fiscalYearStartMonth", "locale", "timeZone", "addressLine1", "addressLine2", "phone", "email",
                      "registrationId", "paperSize", "logoPath", "signaturePath", "stampPath", "createdAt",
                      "updatedAt", "usageProfile", "profileConfirmedAt", "managementVatBasisPoints"}));
  // A value that is not set is encoded as null under its key and not left out, so the set of keys
  // is the same for every organization.
  EXPECT_TRUE(json["legalForm"].is_null());
  EXPECT_TRUE(json["stampPath"].is_null());
  EXPECT_EQ(json["fiscalYearStartMonth"], 1);
  EXPECT_EQ(json["createdAt"], "2024-06-01T00:00:00.000Z");
}

TEST_F(Books, LoadOrganizationRefusesAMistypedColumn) {
  add_organization("org", "2024-06-01T00:00:00.000Z", "Africa/Lome");
  // SQLite does not convert a blob to suit the type of its column, so this value stays a blob
  // where the loader expects text or null. The load has to fail and name the column, not return
  // altered text.
  exec("UPDATE organizations SET legal_form = x'00ff'");
  auto org = load_organization(conn());
  ASSERT_FALSE(org);
  EXPECT_EQ(org.error().kind, AppError::Kind::Sqlite);
  EXPECT_NE(org.error().text.find("legal_form"), std::string::npos);
}

TEST(RequireManagerProfile, OnlyManager) {
  EXPECT_TRUE(require_manager_profile("manager"));
  // The comparison is exact: another case, a trailing blank, an empty text and the other profiles
  // are all refused with the same code.
  for (const char* p : {"owner", "owner_company", "Manager", "", "manager "}) {
    SCOPED_TRACE(p);
    auto r = require_manager_profile(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(app_error_to_wire(r.error()), "INVARIANT:PROFILE_MANAGER_REQUIRED");
  }
}


// ---- settings and audit events ----------------------------------------------------------

TEST_F(Books, SettingsReplaceDeleteAndMiss) {
  // A key that was never set is a success with no value, and deleting it succeeds too, so callers
  // need not check for the key first.
  auto missing = get_setting(conn(), "never.set");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
  ASSERT_TRUE(delete_setting(conn(), "never.set"));

  ASSERT_TRUE(set_setting(conn(), "k", "one"));
  // Moves the timestamp far back. Two writes can fall within the same millisecond, and then a
  // timestamp left alone by the second write could not be told from a renewed one.
  exec("UPDATE settings SET updated_at = '2000-01-01T00:00:00.000Z' WHERE key = 'k'");
  ASSERT_TRUE(set_setting(conn(), "k", "two"));
  // The second write must replace the row: one row for the key, not two.
  auto n = sql::query_int(conn(), "SELECT count(*) FROM settings WHERE key = 'k'");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->value_or(-1), 1);
  auto v = get_setting(conn(), "k");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, std::optional<std::string>("two"));
  auto st = sql::Statement::prepare(conn(), "SELECT updated_at FROM settings WHERE key = 'k'");
  ASSERT_TRUE(st && *st->step());
  EXPECT_NE(st->text(0), "2000-01-01T00:00:00.000Z");
  EXPECT_EQ(st->text(0).size(), 24u);

  ASSERT_TRUE(delete_setting(conn(), "k"));
  auto gone = get_setting(conn(), "k");
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, std::nullopt);
}

TEST_F(Books, AuditEventsAreCompactWithSortedKeys) {
  // The keys are set out of order on purpose. The expected text sorts them by byte value, so
  // capitals come before small letters ("Alpha", "alpha", "zeta"), and the nested object is sorted
  // as well.
  nlohmann::json details;
  details["zeta"] = 1;
  details["Alpha"] = "\xc3\xa9t\xc3\xa9";
  details["alpha"] = {{"b", true}, {"a", nullptr}};
  ASSERT_TRUE(insert_audit_event(conn(), "database", std::nullopt, "migrated_from_wrenfold_vodedud", details));
  ASSERT_TRUE(insert_audit_event(conn(), "owner", std::string_view("o1"), "created", nlohmann::json::object()));
  auto st = sql::Statement::prepare(conn(),
      "SELECT entity_type, entity_id, action, actor, occurred_at, details_json FROM audit_events ORDER BY id");
  ASSERT_TRUE(st);
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(st->text(0), "database");
  EXPECT_TRUE(st->is_null(1));
  EXPECT_EQ(st->text(2), "migrated_from_wrenfold_vodedud");
  // The actor is not among the arguments of `insert_audit_event`, which fills it in along with the
  // time.
  EXPECT_EQ(st->text(3), "local_user");
  EXPECT_EQ(st->text(4).size(), 24u);
  // The accented letters stay as UTF-8 bytes and are not turned into escapes, and there is no
  // blank between the elements.
  EXPECT_EQ(st->text(5), "{\"Alpha\":\"\xc3\xa9t\xc3\xa9\",\"alpha\":{\"a\":null,\"b\":true},\"zeta\":1}");
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(st->text(1), "o1");
  EXPECT_EQ(st->text(5), "{}");
}

// ---- time zones -------------------------------------------------------------------------

// Runs with the machine's zone set to UTC+14, so that the machine's date and the date at UTC-12
// (26 hours apart) always differ.
class MachineZone : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into `saved_` before `setenv` runs, because changing the variable can
    // invalidate the pointer that `getenv` returned.
    const char* old = std::getenv("TZ");
    if (old) saved_ = old;
    had_ = old != nullptr;
    setenv("TZ", "Pacific/Kiritimati", 1);
    // Makes the C library read TZ again; the same call follows the restoring in `TearDown`.
    tzset();
  }
  // The environment belongs to the whole process, so it is put back for the tests that run
  // afterwards.
  void TearDown() override {
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  // Tells a TZ that was unset from one that was set to an empty text, since the two are restored
  // differently.
  bool had_ = false;
};

TEST_F(MachineZone, ZoneNamesByTable) {
  const std::string machine = today_in_time_zone(std::nullopt);
  // The sign in these zone names is reversed: Etc/GMT+12 is twelve hours behind UTC. At 11:00 UTC
  // on the 10th it is 23:00 on the 9th there, while the machine's zone is at 01:00 on the 11th.
  const std::string west = today_in_time_zone(std::string("Etc/GMT+12"));
  ASSERT_EQ(machine.size(), 10u);
  // The whole table rests on this: were the two dates equal, a fallback to the machine's date
  // could not be told from a zone that was used.
  ASSERT_NE(machine, west);
  struct Case {
    const char* zone;
    bool machine;  // true: falls back to the machine's date; false: the date at UTC-12
  };
  // A name that is not accepted gives the machine's date and no error. This includes names written
  // as file paths, even one that leads to the data of a real zone.
  const Case cases[] = {
      {"Etc/GMT+12", false},
      {"  Etc/GMT+12 ", false},  // surrounding blanks are trimmed
      {"\tEtc/GMT+12\n", false},
      {"", true},
      {"   ", true},
      {"etc/gmt+12", true},      // case matters
      {"Etc/GMT+13", true},      // not a zone
      {"Mars/Olympus_Mons", true},
      {"../../../etc/passwd", true},
      {"/usr/share/zoneinfo/Etc/GMT+12", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    EXPECT_EQ(today_in_time_zone(std::string(c.zone)), c.machine ? machine : west);
  }
}

TEST_F(MachineZone, TodayForOrganizationUsesItsZone) {
  auto db = open_memory_database();
  ASSERT_TRUE(db);
  sqlite3* conn = (*db)->conn.get();
  // There is no organization yet, so the date falls back to the machine's zone.
  EXPECT_EQ(today_for_organization(conn), today_in_time_zone(std::nullopt));
  ASSERT_TRUE((*db)->conn.exec(
      "INSERT INTO organizations (id, name, country_code, reporting_currency, time_zone, created_at, updated_at) "
      "VALUES ('o', 'Org', 'BJ', 'XOF', 'Etc/GMT+12', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')"));
  EXPECT_EQ(today_for_organization(conn), today_in_time_zone(std::string("Etc/GMT+12")));
  EXPECT_NE(today_for_organization(conn), today_in_time_zone(std::nullopt));
}

TEST(TimeZones, KnownNames) {
  EXPECT_TRUE(is_known_time_zone("Africa/Porto-Novo"));
  EXPECT_TRUE(is_known_time_zone("Europe/Paris"));
  EXPECT_TRUE(is_known_time_zone("UTC"));
  EXPECT_FALSE(is_known_time_zone("europe/paris"));
  EXPECT_FALSE(is_known_time_zone(""));
  EXPECT_FALSE(is_known_time_zone("Nowhere/Town"));
  // This name and the next can exist as entries in a system's zone directory, so finding a file
  // there is not enough to make a name known.
  EXPECT_FALSE(is_known_time_zone("localtime"));
  EXPECT_FALSE(is_known_time_zone("posix/Europe/Paris"));
}

TEST(TimeZones, LookupsWhileTheDatabaseIsBeingReadGiveTheSameAnswers) {
  start_loading_time_zones();
  start_loading_time_zones();  // a second start does nothing
  std::vector<std::thread> lookups;
  // Counted in an atomic because all four threads may add to it at once; the expectation itself is
  // made on the main thread after they have ended.
  std::atomic<int> wrong{0};
  for (int i = 0; i < 4; ++i)
    lookups.emplace_back([&] {
      // Names to be found and names to be refused are mixed, so an answer taken from a half-read
      // list would show as a known zone reported missing.
      if (!is_known_time_zone("Europe/Paris") || is_known_time_zone("europe/paris") ||
          is_known_time_zone("localtime") || !find_time_zone("Africa/Porto-Novo"))
        ++wrong;
    });
  // The threads use `wrong` by reference and must end before it is read. Destroying a thread that
  // was not joined would also terminate the process.
  for (auto& t : lookups) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(TimeZones, AStoredZoneIsReadWithTheUnicodeTrim) {
  // Two zones 26 hours apart never share a date, so at least one of them differs from the
  // machine's own date: a blank left around the name would show there.
  for (std::string zone : {"Etc/GMT+12", "Pacific/Kiritimati"}) {
    // The blanks around the name are an ideographic space, two kinds of no-break space and a tab.
    // The first three take several bytes in UTF-8, so a trim that knows only ASCII blanks would
    // leave them in place.
    std::string padded = "\u3000\u00A0" + zone + "\u202F\t";
    EXPECT_EQ(today_in_time_zone(padded), today_in_time_zone(zone)) << zone;
  }
  EXPECT_NE(today_in_time_zone(std::string("Etc/GMT+12")), today_in_time_zone(std::string("Pacific/Kiritimati")));
}

TEST(TimeZones, UtcDateMatchesTheSystemClock) {
  // Midnight passing between the two readings can explain one mismatch but not a second one
  // straight after it, so two in a row count as a real difference.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char expected[16];
    // `tm_year` counts from 1900 and `tm_mon` from 0, hence the two additions.
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::string got = today_in_time_zone(std::string("UTC"));
    if (got == expected) return;  // else the date turned between the two readings: try again
  }
  FAIL() << "UTC date differs from the system clock";
}


// ---- showing a file in the file manager --------------------------------------------------

// A desktop that records what it was asked and answers as told.
struct FakeDesktop {
  std::vector<std::string> shown, opened;
  bool show_fails = false, open_fails = false;
  // Both callbacks hold a pointer to this object, so it has to outlive the desktop it returns.
  // Each one records the request before deciding on its answer, so failed attempts are listed too.
  RevealDesktop desktop() {
    return {[this](const std::string& uri) -> Status {
              shown.push_back(uri);
              if (show_fails) return fail(AppError::io("The name org.freedesktop.FileManager1 was not provided"));
              return {};
            },
            [this](const std::string& uri) -> Status {
              opened.push_back(uri);
              if (open_fails) return fail(AppError::io("No application is registered as handling this file"));
              return {};
            }};
  }
};

TEST(RevealPath, AMissingPathStartsNothing) {
  qm::testing::TempDir tmp;
  // Three ways to be missing: a file absent from an existing folder, an empty path, and a path
  // whose folders do not exist either.
  for (std::string path : {(tmp / "deleted.pdf").string(), std::string(), (tmp / "no/such/folder/x.pdf").string()}) {
    SCOPED_TRACE(path);
    FakeDesktop fake;
    auto r = reveal_path(path, fake.desktop());
    ASSERT_FALSE(r);
    EXPECT_EQ(app_error_to_wire(r.error()), "INVARIANT:REVEAL_NOT_FOUND");
    EXPECT_TRUE(fake.shown.empty());
    EXPECT_TRUE(fake.opened.empty());
  }
}

TEST(RevealPath, APathWithBlanksTravelsAsOneUri) {
  qm::testing::TempDir tmp;
  // The name combines what a URI has to escape: a letter outside ASCII, blanks, quotes and a '#',
  // which would otherwise start a fragment and cut the path short.
  auto file = tmp / "Re\xC3\xA7us 2024" / "quittance #3 \"mars\".pdf";
  qm::testing::write_file(file, "%PDF");
  FakeDesktop fake;
  ASSERT_TRUE(reveal_path(file.string(), fake.desktop()));
  ASSERT_EQ(fake.shown.size(), 1u);
  EXPECT_EQ(fake.shown[0], file_uri(file.string()));
  // The third slash begins the absolute path after an empty host. Searching backwards from
  // position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(fake.shown[0].rfind("file:///", 0), 0u);
  // The escapes are made per byte: the two UTF-8 bytes of the accented letter give %C3%A7, a blank
  // gives %20. The slashes between folders stay as they are.
  EXPECT_NE(fake.shown[0].find("/Re%C3%A7us%202024/quittance%20%233%20%22mars%22.pdf"), std::string::npos) << fake.shown[0];
  EXPECT_TRUE(fake.opened.empty());
}

TEST(RevealPath, FallsBackToOpeningTheFolder) {
  qm::testing::TempDir tmp;
  auto file = tmp / "backups" / "copy.sqlite";
  qm::testing::write_file(file, "x");
  FakeDesktop fake;
  fake.show_fails = true;
  ASSERT_TRUE(reveal_path(file.string(), fake.desktop()));
  ASSERT_EQ(fake.opened.size(), 1u);
  // The fallback opens the folder that holds the file, not the file itself, which would start the
  // application for its type.
  EXPECT_EQ(fake.opened[0], file_uri((tmp / "backups").string()));

  // `show_fails` is still set, so now both ways fail. The error that reaches the caller is the one
  // from opening the folder, not the earlier one from showing the file.
  fake.open_fails = true;
  auto r = reveal_path(file.string(), fake.desktop());
  ASSERT_FALSE(r);
  EXPECT_EQ(app_error_to_wire(r.error()), "IO:No application is registered as handling this file");
}

TEST(RevealPath, AFolderIsShownLikeAFile) {
  qm::testing::TempDir tmp;
  FakeDesktop fake;
  ASSERT_TRUE(reveal_path(tmp.path().string(), fake.desktop()));
  ASSERT_EQ(fake.shown.size(), 1u);
  // A folder is passed on as itself; its parent does not take its place.
  EXPECT_EQ(fake.shown[0], file_uri(tmp.path().string()));
}

TEST(RevealPath, TheCommandDecodesItsPath) {
  // Decodes a body and runs the command as a caller would. EXPECT is used because ASSERT returns
  // without a value and so cannot stand in a lambda that returns one.
  auto run = [](const char* body) {
    auto payload = commands::parse_payload(body);
    EXPECT_TRUE(payload);
    auto a = commands::invoke_now("reveal_path", *payload);
    EXPECT_TRUE(a.has_value());
    return *a;
  };
  // A missing key and a value of the wrong type give different messages, but both name the
  // argument and the command.
  auto missing = run("{}");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "invalid args `path` for command `reveal_path`: command reveal_path missing required key path");
  auto wrong = run(R"({"path": 5})");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "invalid args `path` for command `reveal_path`: invalid type: integer `5`, expected a string");
  auto gone = run(R"({"path": "/nonexistent/quillmere/receipt.pdf"})");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "INVARIANT:REVEAL_NOT_FOUND");
}

// ---- identifiers and timestamps ---------------------------------------------------------

TEST(Clock, IdentifiersAreVersion4) {
  std::string a = new_id(), b = new_id();
  EXPECT_NE(a, b);
  for (const auto& id : {a, b}) {
    // Thirty-two hexadecimal digits in groups of 8, 4, 4, 4 and 12, plus four hyphens, make 36
    // characters.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id[13], '-');
    EXPECT_EQ(id[18], '-');
    EXPECT_EQ(id[23], '-');
    EXPECT_EQ(id[14], '4');
    // The two highest bits of this digit are fixed at 1 and 0, which leaves the values 8, 9, a and
    // b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    for (size_t i = 0; i < id.size(); ++i)
      if (i != 8 && i != 13 && i != 18 && i != 23)
        EXPECT_NE(std::string("0123456789abcdef").find(id[i]), std::string::npos) << id;
  }
}

TEST(Clock, TimestampForm) {
  std::string t = now_timestamp();
  // The form is that of "2024-01-01T00:00:00.000Z": ten characters of date, the T, eight of time,
  // the point, three digits and the Z. With a fixed width and the largest unit first, comparing
  // two such texts also compares their times.
  ASSERT_EQ(t.size(), 24u) << t;
  EXPECT_EQ(t[4], '-');
  EXPECT_EQ(t[10], 'T');
  EXPECT_EQ(t[19], '.');
  EXPECT_EQ(t.back(), 'Z');
}

}  // namespace
}  // namespace qm
