// Leases: named counters, contract references, creation (typed in and imported ended), the lease
// record with its derived figures, listing and the change of terms.
#include <optional>

#include "app/opening.h"
#include "base/clock.h"
#include "commands_fixture.h"
#include "domain/counters.h"
#include "storage/migrations.h"
#include "tenants/leases.h"

using namespace qm;
using namespace qm::testing;

namespace {

// The commands on an in-memory database (no geographic reference to load), with one
// organization, two tenants (one archived) and one property of five units seeded by SQL.
class Leases : public CommandsTest {
 protected:
  // The state built here stands on an in-memory database with the organization, property, units
  // and tenants that the tests name. Order matters: earlier state is reset, the new state takes
  // over the connection, and the seeding then works on it.
  void SetUp() override {
    reset_app_state_for_tests();
    auto db = open_memory_database();
    ASSERT_TRUE(db) << app_error_debug(db.error());
    // The connection is moved into the state, so `db` must not be used below this line.
    manage_app_state(new_app_state(tmp.path(), tmp / "quillmere.db", std::nullopt, std::move(*db)));
    exec("INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
         "VALUES ('org', 'Agence Sud', 'BJ', 'XOF', 'c', 'c')");
    // Unit ids are the property's id, a dash and the label: unit A is `p1-A`, as the updates below
    // and the tests rely on.
    add_property("p1", "Résidence Soleil", "", "multi", "apartment_building", {"A", "B", "C", "D", "E"});
    exec("UPDATE property_units SET unit_type = 'apartment'");
    // D and E are refused differently: D still exists and answers UNIT_UNAVAILABLE, while the
    // archived E answers NOT_FOUND:unit, as an unknown id does.
    exec("UPDATE property_units SET occupancy_status = 'unavailable' WHERE id = 'p1-D'");
    exec("UPDATE property_units SET archived_at = 'x' WHERE id = 'p1-E'");
    exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at, archived_at) VALUES "
         "('t1', 'org', 'Adjovi', 'Awa', 'c', 'c', NULL), ('t2', 'org', 'Houngbo', 'Koffi', 'c', 'c', 'x')");
  }

  // The smallest valid input, with `extra` laid over it: a key given again replaces the default,
  // and a null value is sent as null instead of removing the key. A test that needs a key absent
  // has to erase it.
  static Json lease_input(const std::string& unit, Json extra = Json::object()) {
    Json in = {{"unitId", unit}, {"tenantId", "t1"}, {"startsOn", "2026-01-01"}, {"monthlyRentMinor", 150000}};
    // An `extra` written as `{}` in a table of cases arrives as a JSON null, on which update()
    // would throw, so it is skipped and the defaults stand.
    if (extra.is_object()) in.update(extra);
    return in;
  }
  // Goes through the command, so the unit's occupancy, the reference counter and the audit trail
  // move as well, which a row from `seed_lease` does not bring about.
  Out create(const std::string& unit, Json extra = Json::object()) {
    return ok("create_lease", {{"input", lease_input(unit, std::move(extra))}});
  }
  // A lease row written directly, as history the commands did not write.
  void seed_lease(const std::string& id, const std::string& unit, const std::string& status,
                  const std::string& starts_on, const std::string& ends_on, const std::string& ended_at,
                  const std::string& reference = "") {
    auto q = [](const std::string& v) { return v.empty() ? std::string("NULL") : "'" + v + "'"; };
    // The insert touches nothing but `leases`: the unit's occupancy stays as it was, so a test
    // that needs an occupied unit sets that itself. The tenant is t1, the rent 1000, and charge
    // tracking starts on the lease's first day.
    exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, ends_on, ended_at, monthly_rent_minor, "
         "charge_tracking_starts_on, contract_reference, created_at, updated_at) VALUES ('" + id + "', '" + unit +
         "', 't1', '" + status + "', '" + starts_on + "', " + q(ends_on) + ", " + q(ended_at) + ", 1000, '" +
         starts_on + "', " + q(reference) + ", 'c', 'c')");
  }
  // The unit is read from the lease's own row, so the lease must be seeded first: with an unknown
  // id the SELECT yields no row and nothing is inserted, without an error. `paid` is written
  // straight to the charge with no payment behind it, and no period is set.
  void seed_charge(const std::string& id, const std::string& lease, const std::string& category, int64_t amount,
                   int64_t paid, const std::string& status) {
    exec("INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, "
         "amount_paid_minor, due_date, status, created_at, updated_at) SELECT '" + id + "', 'p1', unit_id, id, '" +
         category + "', 'x', 'XOF', " + std::to_string(amount) + ", " + std::to_string(paid) +
         ", '2026-01-05', '" + status + "', 'c', 'c' FROM leases WHERE id = '" + lease + "'");
  }
  // Unit and tenant come from the lease's row, as in `seed_charge`, so an unknown lease inserts
  // nothing. The payment's id doubles as its idempotency key, which keeps the keys of different
  // payments apart.
  void seed_payment(const std::string& id, const std::string& lease, const std::string& status) {
    exec("INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, tenant_id, method, currency, "
         "amount_minor, received_on, idempotency_key, status, created_at) SELECT '" + id + "', 'org', 'p1', unit_id, "
         "id, tenant_id, 'cash', 'XOF', 500, '2026-01-05', '" + id + "', '" + status + "', 'c' FROM leases WHERE id = '" +
         lease + "'");
  }
  // Everything a refused command must leave as it was.
  Json snapshot() {
    // Rows are read in a fixed order so that two snapshots can be compared as values. The counters
    // are part of it because creation takes a number before it writes the lease, and a refusal has
    // to give that number back.
    return Json::array({rows("SELECT * FROM leases ORDER BY id"), rows("SELECT * FROM property_units ORDER BY id"),
                        rows("SELECT * FROM counters ORDER BY name"), rows("SELECT count(*) FROM audit_events")});
  }
  // Runs storage functions directly on the test's database and hands back their result. It opens
  // no transaction itself: work that must be atomic, or undone, begins its own.
  template <class F>
  auto in_db(F&& work) {
    return with_db(state(), [&](sqlite3* db) { return work(db); });
  }
  // Generated references carry the year of the clock, not that of the lease's start, so the
  // expected ones are built from the current time.
  std::string year() { return now_timestamp().substr(0, 4); }
};

TEST_F(Leases, CreationStoresTheDefaultsOccupiesTheUnitAndAnswersTheLease) {
  // Null for `notes` and `endsOn` counts as not given. That holds for these nullable keys but not
  // for `dueDay`, which may be left out yet is refused when null.
  auto l = create("p1-A", {{"securityDepositMinor", 300000}, {"notes", nullptr}, {"endsOn", nullptr}});
  std::vector<std::string> keys;
  for (auto it = l.begin(); it != l.end(); ++it) keys.push_back(it.key());
  // The keys are compared as a sequence, so this pins the order in which the answer writes them as
  // well as their presence. Keys whose value is null are written too.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "unitId", "tenantId", "propertyId", "currency", "unitLabel", "propertyName", "tenantName",
                      "status", "startsOn", "endsOn", "endedAt", "dueDay", "monthlyRentMinor", "securityDepositMinor",
                      "chargeTrackingStartsOn", "prorateFirstMonth", "prorateLastMonth", "lateFeeEnabled",
                      "lateFeeBasisPoints", "lateFeeAfterDays", "contractReference", "notes", "createdAt", "updatedAt",
                      "hasHistory", "depositCollectedMinor", "depositSettledMinor", "depositDueMinor", "lastRentPeriodStart",
                      "advanceHeldMinor"}));
  std::string id = l["id"];
  EXPECT_EQ(id.size(), 36u);
  // The due day 5, the late fee of 500 basis points and the 30 days were not in the input: they
  // are the defaults, as is charge tracking from the start date. `depositDueMinor` is 0 despite an
  // agreed deposit of 300000, because that figure is summed from deposit charges and there are
  // none yet.
  Out expected = {{"id", id},
                  {"unitId", "p1-A"},
                  {"tenantId", "t1"},
                  {"propertyId", "p1"},
                  {"currency", "XOF"},
                  {"unitLabel", "A"},
                  {"propertyName", "Résidence Soleil"},
                  {"tenantName", "Awa Adjovi"},
                  {"status", "active"},
                  {"startsOn", "2026-01-01"},
                  {"endsOn", nullptr},
                  {"endedAt", nullptr},
                  {"dueDay", 5},
                  {"monthlyRentMinor", 150000},
                  {"securityDepositMinor", 300000},
                  {"chargeTrackingStartsOn", "2026-01-01"},
                  {"prorateFirstMonth", false},
                  {"prorateLastMonth", false},
                  {"lateFeeEnabled", false},
                  {"lateFeeBasisPoints", 500},
                  {"lateFeeAfterDays", 30},
                  {"contractReference", "WF-BAIL-" + year() + "-000001"},
                  {"notes", nullptr},
                  {"createdAt", l["createdAt"]},
                  {"updatedAt", l["createdAt"]},
                  {"hasHistory", false},
                  {"depositCollectedMinor", 0},
                  {"depositSettledMinor", 0},
                  {"depositDueMinor", 0},
                  {"lastRentPeriodStart", nullptr},
                  {"advanceHeldMinor", 0}};
  EXPECT_EQ(l, expected);
  // The unit takes over rent and deposit, and its `updated_at` equals the lease's `createdAt`: one
  // timestamp serves both writes. The SQL comparison answers 1 when they match.
  EXPECT_EQ(rows("SELECT occupancy_status, monthly_rent_minor, security_deposit_minor, updated_at = '" +
                 l["createdAt"].get<std::string>() + "' FROM property_units WHERE id = 'p1-A'"),
            Json::parse(R"([["occupied", 150000, 300000, 1]])"));
  EXPECT_EQ(rows("SELECT value FROM counters WHERE name = 'lease_reference'"), Json::parse("[[1]]"));
  // The details are compared as stored text, so the order of the keys inside them counts.
  EXPECT_EQ(audit(), Json::parse(R"([["lease",")" + id + R"(","created","{\"tenantId\":\"t1\",\"unitId\":\"p1-A\"}"]])"));
  EXPECT_EQ(ok("list_leases"), Out::array({l}));

  // Every key given; dates are stored in their canonical form; the second lease takes number 2.
  auto full = create("p1-B", {{"startsOn", "2026-3-1"},
                              {"endsOn", "2026-03-01"},
                              {"dueDay", 31},
                              {"chargeTrackingStartsOn", "2025-12-15"},
                              {"prorateFirstMonth", true},
                              {"prorateLastMonth", true},
                              {"lateFeeEnabled", true},
                              {"lateFeeBasisPoints", 10000},
                              {"lateFeeAfterDays", 365},
                              {"notes", "clé remise"}});
  EXPECT_EQ(full["startsOn"], "2026-03-01");
  // An end on the start day is a valid lease of one day. The due day 31, 10000 basis points and
  // 365 days in this input sit on their upper limits and pass as well.
  EXPECT_EQ(full["endsOn"], "2026-03-01");
  EXPECT_EQ(full["dueDay"], 31);
  // Charge tracking may start before the lease does: here 2025-12-15 against a start of
  // 2026-03-01.
  EXPECT_EQ(full["chargeTrackingStartsOn"], "2025-12-15");
  EXPECT_EQ(full["prorateFirstMonth"], true);
  EXPECT_EQ(full["lateFeeBasisPoints"], 10000);
  EXPECT_EQ(full["notes"], "clé remise");
  EXPECT_EQ(full["contractReference"], "WF-BAIL-" + year() + "-000002");
}

// Many cases break two rules at once, and the error named is that of the rule checked first. This
// fixes the order: dates, rent, due day, tracking date, then the unit, the tenant, the unit's
// other leases and the reference, with the table's own CHECKs last.
TEST_F(Leases, CreationRefusalsComeInTheirOrderAndWriteNothing) {
  seed_lease("busy", "p1-B", "active", "2025-01-01", "", "", "REF-BUSY");
  // Seeding a lease does not occupy its unit, so the row is brought to the state a real active
  // lease would leave.
  exec("UPDATE property_units SET occupancy_status = 'occupied' WHERE id = 'p1-B'");
  seed_lease("past", "p1-C", "ended", "2025-01-01", "", "2025-03-31T10:00:00.000Z", "REF-PAST");
  // A cancelled lease blocks no dates on p1-A, yet it still holds its reference: REF-GONE is
  // refused for a new lease on the same unit.
  seed_lease("gone", "p1-A", "cancelled", "2020-01-01", "", "2020-01-02T00:00:00.000Z", "REF-GONE");
  Json before = snapshot();
  // Errors from decoding begin like this and come before the rules on values. The last three cases
  // meet it by giving null for a key that may not be null.
  const std::string decoder = "invalid args `input` for command `create_lease`: ";
  // As an example, a lease on p1-C from 2025-03-31 with REF-PAST breaks two rules: the lease
  // `past` ended that very day, and it holds that reference. The answer is
  // LEASE_OVERLAP:2025-03-31, so the overlap is looked at before the reference. Likewise REF-GONE
  // with a deposit of -1 answers for the reference, because the deposit is first judged by the
  // CHECK when the row is inserted.
  struct Case {
    std::string unit;
    Json extra;
    // The beginning of the expected error, not necessarily all of it: the CHECK cases stop at the
    // bar, after which text follows that is not pinned here.
    std::string error;
  } cases[] = {
      {"p1-A", {{"startsOn", "2026-02-30"}, {"monthlyRentMinor", 0}, {"dueDay", 0}}, "INVARIANT:INVALID_DATE:startsOn"},
      {"p1-A", {{"endsOn", "2026-13-01"}, {"monthlyRentMinor", 0}}, "INVARIANT:INVALID_DATE:endsOn"},
      {"p1-A", {{"endsOn", "2025-12-31"}, {"monthlyRentMinor", 0}}, "INVARIANT:ENDS_BEFORE_START:endsOn"},
      {"p1-A", {{"monthlyRentMinor", 0}, {"dueDay", 0}}, "INVARIANT:MUST_BE_POSITIVE:monthlyRentMinor"},
      {"p1-A", {{"monthlyRentMinor", -1}}, "INVARIANT:MUST_BE_POSITIVE:monthlyRentMinor"},
      {"p1-A", {{"dueDay", 0}, {"chargeTrackingStartsOn", "x"}}, "INVARIANT:OUT_OF_RANGE:dueDay"},
      {"p1-A", {{"dueDay", 32}}, "INVARIANT:OUT_OF_RANGE:dueDay"},
      {"nowhere", {{"chargeTrackingStartsOn", "2026-02-29"}}, "INVARIANT:INVALID_DATE:chargeTrackingStartsOn"},
      {"nowhere", {{"tenantId", "nobody"}}, "NOT_FOUND:unit"},
      {"p1-E", {}, "NOT_FOUND:unit"},
      {"p1-D", {{"tenantId", "nobody"}}, "INVARIANT:UNIT_UNAVAILABLE"},
      {"p1-A", {{"tenantId", "nobody"}}, "NOT_FOUND:tenant"},
      {"p1-A", {{"tenantId", "t2"}}, "NOT_FOUND:tenant"},
      {"p1-B", {{"startsOn", "2030-01-01"}, {"contractReference", "REF-PAST"}}, "INVARIANT:unit already has an active lease"},
      {"p1-C", {{"startsOn", "2025-03-31"}, {"contractReference", "REF-PAST"}}, "INVARIANT:LEASE_OVERLAP:2025-03-31"},
      {"p1-C", {{"startsOn", "2024-01-01"}, {"endsOn", "2025-01-01"}}, "INVARIANT:LEASE_OVERLAP:2025-03-31"},
      {"p1-A", {{"contractReference", "REF-GONE"}, {"securityDepositMinor", -1}}, "INVARIANT:LEASE_REFERENCE_TAKEN:REF-GONE"},
      {"p1-A", {{"contractReference", "REF-BUSY"}}, "INVARIANT:LEASE_REFERENCE_TAKEN:REF-BUSY"},
      {"p1-A", {{"securityDepositMinor", -1}}, "INVALID:CHECK:securityDepositMinor|"},
      {"p1-A", {{"lateFeeBasisPoints", 10001}}, "INVALID:CHECK:lateFeeBasisPoints|"},
      {"p1-A", {{"lateFeeAfterDays", 0}}, "INVALID:CHECK:lateFeeAfterDays|"},
      {"p1-A", {{"dueDay", nullptr}}, decoder + "invalid type: null, expected i64"},
      {"p1-A", {{"lateFeeEnabled", nullptr}}, decoder + "invalid type: null, expected a boolean"},
      {"p1-A", {{"monthlyRentMinor", nullptr}}, decoder + "invalid type: null, expected i64"},
  };
  for (const auto& c : cases) {
    std::string e = err("create_lease", {{"input", lease_input(c.unit, c.extra)}});
    EXPECT_EQ(e.substr(0, c.error.size()), c.error) << c.extra.dump() << " answered " << e;
    // Compared after each case, so a refusal that wrote something is reported with the input that
    // caused it.
    EXPECT_EQ(snapshot(), before) << c.extra.dump();
  }
  // An absent required key and a null one are told apart: this answers `missing field`, where null
  // answered `invalid type`.
  Json missing = lease_input("p1-A");
  missing.erase("monthlyRentMinor");
  EXPECT_EQ(err("create_lease", {{"input", missing}}), decoder + "missing field `monthlyRentMinor`");
  EXPECT_EQ(err("create_lease"),
            "invalid args `input` for command `create_lease`: command create_lease missing required key input");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Leases, OverlapIsAClosedIntervalAndCancelledLeasesNeverOverlap) {
  // With no `ends_on`, the day of `ended_at` closes the interval, so this lease covers 2025-01-01
  // to 2025-03-31, both days included. The overlap error names that last day.
  seed_lease("first", "p1-C", "ended", "2025-01-01", "", "2025-03-31T10:00:00.000Z");
  // Starts on the very day the accepted lease below starts, so that creation would fail if
  // cancelled leases counted.
  seed_lease("void", "p1-C", "cancelled", "2025-04-01", "", "2025-04-02T08:00:00.000Z");
  EXPECT_EQ(err("create_lease", {{"input", lease_input("p1-C", {{"startsOn", "2025-03-31"}})}}),
            "INVARIANT:LEASE_OVERLAP:2025-03-31");
  // A lease that ends before the earlier one began meets it only when its end reaches that start.
  EXPECT_EQ(err("create_lease", {{"input", lease_input("p1-C", {{"startsOn", "2024-06-01"}, {"endsOn", "2025-01-01"}})}}),
            "INVARIANT:LEASE_OVERLAP:2025-03-31");
  // The day after the ended lease's last day is the first free one.
  auto l = create("p1-C", {{"startsOn", "2025-04-01"}});
  EXPECT_EQ(l["status"], "active");
  EXPECT_EQ(l["startsOn"], "2025-04-01");
}

// The next number is one above the larger of the counter and the highest number found in
// well-formed references, whatever their year. With the counter at 7 and number 41 given in 2024,
// the answer for 2026 is 42; with the counter at 100 and 42 and 7 given, it is 101. A new year
// does not restart the numbering: 122 in 2026 is followed by 123 in 2027.
TEST_F(Leases, ReferencesFollowTheCounterAndTheNumbersAlreadyGiven) {
  struct Case {
    std::optional<int64_t> counter;  // none: no row yet
    // The case with five references holds near misses: a seven-digit number, lower case, another
    // prefix, a two-digit year and a trailing space. None of them counts, so the counter at 3
    // gives 4 and not something above 500.
    std::vector<std::string> given;  // references of existing leases
    std::string year;
    std::string expected;
    // The counter is moved to the number handed out, not merely by one: from 7 it jumps to 42 when
    // 41 was already given.
    int64_t counter_after;
  } cases[] = {
      {std::nullopt, {}, "2026", "WF-BAIL-2026-000001", 1},
      {7, {"WF-BAIL-2024-000041"}, "2026", "WF-BAIL-2026-000042", 42},
      {100, {"WF-BAIL-2025-000042", "WF-BAIL-2026-000007"}, "2026", "WF-BAIL-2026-000101", 101},
      {3, {"WF-BAIL-2024-0000500", "wf-bail-2024-000600", "XX-BAIL-2024-000700", "WF-BAIL-24-000800", "WF-BAIL-2024-000900 "},
       "2026", "WF-BAIL-2026-000004", 4},
      {122, {"WF-BAIL-2026-000122"}, "2027", "WF-BAIL-2027-000123", 123},
      {999999, {"WF-BAIL-2026-999999"}, "2026", "WF-BAIL-2026-1000000", 1000000},
      {1000000, {"WF-BAIL-2026-999999"}, "2026", "WF-BAIL-2026-1000001", 1000001},
  };
  // Runs on through all cases, so lease ids do not repeat, and after the loop it still names the
  // last lease seeded, which the check with `except` below uses.
  int n = 0;
  for (const auto& c : cases) {
    // Both sources of the number are cleared, since a reference left from the case before would
    // raise the next result.
    exec("DELETE FROM leases; DELETE FROM counters WHERE name = 'lease_reference'");
    // Without a row the function has to create the counter itself; the first case expects number 1
    // and a stored value of 1.
    if (c.counter) exec("INSERT INTO counters (name, value) VALUES ('lease_reference', " + std::to_string(*c.counter) + ")");
    for (const auto& ref : c.given) seed_lease("l" + std::to_string(++n), "p1-C", "ended", "2020-01-01", "2020-01-31", "", ref);
    auto r = in_db([&](sqlite3* db) { return next_lease_reference(db, c.year); });
    ASSERT_TRUE(r) << app_error_debug(r.error());
    EXPECT_EQ(*r, c.expected);
    EXPECT_EQ(count("SELECT value FROM counters WHERE name = 'lease_reference'"), c.counter_after) << c.expected;
  }
  // `except` leaves one lease out of the search, so that a lease being updated does not collide
  // with its own reference.
  auto taken = [&](const std::string& ref, std::optional<std::string_view> except) {
    return *in_db([&](sqlite3* db) { return lease_reference_taken(db, ref, except); });
  };
  EXPECT_TRUE(taken("WF-BAIL-2026-999999", std::nullopt));
  EXPECT_FALSE(taken("WF-BAIL-2026-999999", "l" + std::to_string(n)));
  // The comparison respects case: the lower-case spelling is a different reference.
  EXPECT_FALSE(taken("wf-bail-2026-999999", std::nullopt));

  // A generated reference that a lease already holds is refused, and the counter step goes
  // with the refusal.
  exec("DELETE FROM leases; UPDATE counters SET value = 999999 WHERE name = 'lease_reference'");
  // The counter at 999999 leads to 1000000, which this lease already holds. The scan of given
  // references passes over seven-digit numbers, so it does not step past this one, and the check
  // for a taken reference has to catch it.
  std::string taken_ref = "WF-BAIL-" + year() + "-1000000";
  seed_lease("seven", "p1-C", "cancelled", "2020-01-01", "", "2020-01-02T00:00:00.000Z", taken_ref);
  EXPECT_EQ(err("create_lease", {{"input", lease_input("p1-A")}}), "INVARIANT:LEASE_REFERENCE_TAKEN:" + taken_ref);
  // The step to 1000000 was undone together with the refused lease.
  EXPECT_EQ(count("SELECT value FROM counters WHERE name = 'lease_reference'"), 999999);
  // A given reference is taken exactly as it comes, and a later generation continues above it.
  exec("UPDATE counters SET value = 5 WHERE name = 'lease_reference'");
  // The leading space is kept, which makes this reference differ from the next one: both can be
  // stored.
  EXPECT_EQ(create("p1-A", {{"contractReference", " WF-BAIL-2020-000050"}})["contractReference"], " WF-BAIL-2020-000050");
  EXPECT_EQ(create("p1-B", {{"contractReference", "WF-BAIL-2020-000050"}})["contractReference"], "WF-BAIL-2020-000050");
  // A reference given by the caller does not move the counter.
  EXPECT_EQ(count("SELECT value FROM counters WHERE name = 'lease_reference'"), 5);
  // One above the larger of 5, the counter, and 50, the number in the second reference. The
  // seven-digit reference seeded above is still stored and does not count, or the result would be
  // 1000001.
  EXPECT_EQ(create("p1-C", {{"startsOn", "2026-01-01"}})["contractReference"], "WF-BAIL-" + year() + "-000051");
}

// The numbers are collected in the order they are taken and compared at the end as 1, 1, 2, 1, 1,
// 10: the peek, two steps in a transaction that is rolled back, the first rent receipt, the
// receipt counter again, and the raised counter.
TEST_F(Leases, NamedCountersTakeNumbersInsideTheTransaction) {
  auto r = in_db([&](sqlite3* db) -> Result<std::vector<int64_t>> {
    std::vector<int64_t> got;
    // Peeking tells the next number without taking it: the first real step below gets the same 1.
    auto peek = peek_counter_value(db, kReceiptNumberCounter);
    if (!peek) return fail(peek.error());
    got.push_back(*peek);
    {
      // With no commit, the transaction is rolled back when `tx` leaves the block, and the two
      // numbers taken inside become free again.
      auto tx = sql::Transaction::begin(db);
      if (!tx) return fail(tx.error());
      auto a = next_counter_value(db, kReceiptNumberCounter);
      auto b = next_counter_value(db, kReceiptNumberCounter);
      if (!a || !b) return fail(AppError::code("step"));
      got.push_back(*a);
      got.push_back(*b);
    }  // rolled back
    auto c = next_counter_value(db, kRentReceiptNumberCounter);
    // Answers 1 and not 3, because the two steps above were rolled back. The rent receipts on the
    // line before count on a row of their own.
    auto d = next_counter_value(db, kReceiptNumberCounter);
    if (!c || !d) return fail(AppError::code("step"));
    got.push_back(*c);
    got.push_back(*d);
    // Stepping a counter that has no row is an SQLite error, not a silent start at 1;
    // `ensure_counter` has to create the row first.
    auto missing = next_counter_value(db, "nothing_here");
    if (missing || missing.error().kind != AppError::Kind::Sqlite) return fail(AppError::code("missing row passed"));
    if (auto e = ensure_counter(db, "nothing_here"); !e) return fail(e.error());
    // The new counter is lifted over the floor of 9, so the number taken is 10.
    auto raised = next_counter_value_above(db, "nothing_here", 9);
    if (!raised) return fail(raised.error());
    got.push_back(*raised);
    return got;
  });
  ASSERT_TRUE(r) << app_error_debug(r.error());
  EXPECT_EQ(*r, (std::vector<int64_t>{1, 1, 2, 1, 1, 10}));
}

TEST_F(Leases, AnImportedEndedLeaseIsStoredEndedAndLeavesTheUnitAlone) {
  // The unit has an open active lease while the history is imported. It starts on 2026-01-01,
  // after the imported period, so the two do not overlap.
  auto current = create("p1-A", {{"startsOn", "2026-01-01"}, {"securityDepositMinor", 1000}});
  // Taken after the creation, with the current lease's rent and deposit on the unit. The import
  // brings other amounts, 90000 and 50000, which would show here if they were carried over.
  Json unit_before = rows("SELECT * FROM property_units WHERE id = 'p1-A'");
  LeaseInput in;
  in.unit_id = "p1-A";
  in.tenant_id = "t1";
  in.starts_on = "2024-01-01";
  in.monthly_rent_minor = 90000;
  in.security_deposit_minor = 50000;
  // The import writes inside the caller's transaction and leaves the commit to the caller, so a
  // failed import is undone simply by not committing.
  auto ended = in_db([&](sqlite3* db) {
    auto tx = sql::Transaction::begin(db);
    auto l = import_ended_lease(db, in, "2025-6-30");
    if (l) (void)tx->commit();
    return l;
  });
  ASSERT_TRUE(ended) << app_error_to_wire(ended.error());
  EXPECT_EQ(ended->status, "ended");
  // The input gave no `ends_on`, so the actual end fills it too. Both dates are stored in
  // canonical form, though the end came as 2025-6-30.
  EXPECT_EQ(ended->ends_on, "2025-06-30");
  EXPECT_EQ(ended->ended_at, "2025-06-30");
  // Number 2 follows the current lease's number 1, and the year is today's although the lease
  // dates from 2024.
  EXPECT_EQ(ended->contract_reference, "WF-BAIL-" + year() + "-000002");
  EXPECT_EQ(rows("SELECT * FROM property_units WHERE id = 'p1-A'"), unit_before);
  // An imported lease leaves the two events of a whole life, created and then ended, and the
  // second is marked as imported.
  auto events = audit("entity_id = '" + ended->id + "'");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0][2], "created");
  EXPECT_EQ(events[1][2], "ended");
  EXPECT_EQ(events[1][3], R"({"cancelledCharges":0,"endedOn":"2025-06-30","imported":true})");

  // The imported end's own checks, and the overlap with the lease just stored, which the open
  // active lease of the unit does not hide.
  auto refusal = [&](LeaseInput li, std::string_view ended_on) {
    auto r = in_db([&](sqlite3* db) {
      auto tx = sql::Transaction::begin(db);
      return import_ended_lease(db, li, ended_on);
    });
    return r ? std::string("stored") : app_error_to_wire(r.error());
  };
  EXPECT_EQ(refusal(in, "2025-02-30"), "INVARIANT:INVALID_DATE:endedOn");
  EXPECT_EQ(refusal(in, "2023-12-31"), "INVARIANT:ENDS_BEFORE_START:endedOn");
  LeaseInput again = in;
  again.starts_on = "2025-06-30";
  // Starting on the stored lease's last day, 2025-06-30, overlaps, since both end days belong to
  // their interval.
  EXPECT_EQ(refusal(again, "2025-08-31"), "INVARIANT:LEASE_OVERLAP:2025-06-30");
  again.starts_on = "2025-07-01";
  // The agreed end is 2025-07-31 and the actual one 2025-12-31: a lease may have ended later than
  // agreed. It fits exactly between the stored lease and the current one, which starts the next
  // day.
  again.ends_on = "2025-07-31";
  EXPECT_EQ(refusal(again, "2025-12-31"), "stored");  // rolled back by the test
  // The current lease and the first import; the try that answered `stored` is gone.
  EXPECT_EQ(count("SELECT count(*) FROM leases"), 2);
  EXPECT_EQ(ok("list_leases")[0]["id"], current["id"]);
}

TEST_F(Leases, HistoryAndDepositFiguresComeFromChargesPaymentsAndSettlements) {
  seed_lease("quiet", "p1-A", "active", "2026-01-01", "", "");
  seed_lease("busy", "p1-B", "ended", "2025-01-01", "2025-12-31", "2025-12-31");
  seed_charge("q-rent", "quiet", "rent", 1000, 0, "overdue");
  seed_payment("q-pay", "quiet", "reversed");
  // Picks the lease by its place in the list, which works because the active `quiet` comes before
  // the ended `busy`.
  auto lease = [&](const std::string& id) { return ok("list_leases").at(id == "quiet" ? 0 : 1); };
  // An unpaid charge, even an overdue one, and a reversed payment do not make a history.
  EXPECT_EQ(lease("quiet")["hasHistory"], false);
  seed_payment("q-pay2", "quiet", "confirmed");
  EXPECT_EQ(lease("quiet")["hasHistory"], true);
  // The confirmed payment is reversed before the charge is marked as paid by 1, so the history
  // found next can come from the charge alone.
  exec("UPDATE payments SET status = 'reversed' WHERE id = 'q-pay2'");
  exec("UPDATE charges SET amount_paid_minor = 1, status = 'partially_paid' WHERE id = 'q-rent'");
  EXPECT_EQ(lease("quiet")["hasHistory"], true);

  // Collected is 60000 + 20000 = 80000: the 3000 paid on the cancelled charge d4 is left out. Due
  // is 40000 from d1 + 0 from d2 + 5000 from d3 = 45000: the cancelled d4, the draft d5 and the
  // rent r1 add nothing.
  seed_charge("d1", "busy", "deposit", 100000, 60000, "partially_paid");
  seed_charge("d2", "busy", "deposit", 20000, 20000, "paid");
  seed_charge("d3", "busy", "deposit", 5000, 0, "overdue");
  seed_charge("d4", "busy", "deposit", 7000, 3000, "cancelled");
  seed_charge("d5", "busy", "deposit", 9000, 0, "draft");
  seed_charge("r1", "busy", "rent", 50000, 0, "due");
  exec("INSERT INTO deposit_settlements (id, lease_id, collected_minor, refunded_minor, withheld_minor, method, "
       "settled_on, created_at) VALUES ('s1', 'busy', 30000, 30000, 0, 'cash', '2026-01-02', 'c'), "
       "('s2', 'busy', 10000, 0, 10000, NULL, '2026-01-03', 'c')");
  auto busy = lease("busy");
  EXPECT_EQ(busy["id"], "busy");
  EXPECT_EQ(busy["hasHistory"], true);
  EXPECT_EQ(busy["depositCollectedMinor"], 80000);
  // The two settlements add up, 30000 + 10000, whether the money was refunded or withheld.
  EXPECT_EQ(busy["depositSettledMinor"], 40000);
  EXPECT_EQ(busy["depositDueMinor"], 45000);
  auto quiet = lease("quiet");
  // The rent charge of `quiet`, partly paid by now, does not leak into its deposit figures.
  EXPECT_EQ(quiet["depositCollectedMinor"], 0);
  EXPECT_EQ(quiet["depositSettledMinor"], 0);
  EXPECT_EQ(quiet["depositDueMinor"], 0);
  // Archived units, properties and tenants stay in the lease query.
  exec("UPDATE tenants SET archived_at = 'x'; UPDATE properties SET archived_at = 'x'; "
       "UPDATE property_units SET archived_at = 'x'");
  EXPECT_EQ(ok("list_leases").size(), 2u);
}

TEST_F(Leases, ListingPutsActiveLeasesFirstEachGroupLatestStartFirst) {
  // With no leases the answer is an empty array, not null.
  EXPECT_EQ(ok("list_leases"), Out::array());
  // The rows are written in an order that differs from the expected one, so the order read back
  // cannot be that of insertion.
  seed_lease("e-old", "p1-A", "ended", "2023-01-01", "2023-12-31", "2023-12-31");
  seed_lease("a-old", "p1-A", "active", "2024-01-01", "", "");
  seed_lease("e-new", "p1-B", "ended", "2025-01-01", "", "2025-06-30");
  seed_lease("c-new", "p1-C", "cancelled", "2026-03-01", "", "2026-03-01T00:00:00.000Z");
  seed_lease("a-new", "p1-B", "active", "2025-07-01", "", "");
  std::vector<std::string> ids;
  for (const auto& l : ok("list_leases")) ids.push_back(l["id"]);
  // Ended and cancelled leases form one group, sorted by start alone: the cancelled c-new of 2026
  // comes before the ended e-new of 2025.
  EXPECT_EQ(ids, (std::vector<std::string>{"a-new", "a-old", "c-new", "e-new", "e-old"}));
}

// The list reads every lease at once and puts it in order itself: each lease it answers is the
// one-lease query's answer, with every figure, and leases of the same group and start keep the
// order in which they were written.
TEST_F(Leases, TheListAnswersEachLeaseAsItsOwnQueryAndKeepsTiesInWrittenOrder) {
  // z, m and b share status and start. Their ids run against the order of writing, so a tie broken
  // by id would give b, m, z instead. The ended e is written between them and still has to come
  // last.
  seed_lease("z", "p1-A", "active", "2025-01-01", "", "");
  seed_lease("m", "p1-B", "active", "2025-01-01", "", "");
  seed_lease("e", "p1-C", "ended", "2024-01-01", "2024-12-31", "2024-12-31");
  seed_lease("b", "p1-C", "active", "2025-01-01", "", "");
  seed_charge("m-dep", "m", "deposit", 1000, 600, "partially_paid");
  seed_charge("m-rent", "m", "rent", 2000, 1200, "partially_paid");
  seed_charge("e-dep", "e", "deposit", 500, 500, "paid");
  seed_payment("m-pay2", "m", "confirmed");
  // Payments of 5,000 that kept 4,000 aside, one confirmed and one reversed.
  exec("INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, tenant_id, method, currency, "
       "amount_minor, prepayment_minor, received_on, idempotency_key, status, created_at) SELECT 'm-pay', 'org', "
       "'p1', unit_id, id, tenant_id, 'cash', 'XOF', 5000, 4000, '2026-01-05', 'm-pay', 'confirmed', 'c' FROM leases "
       "WHERE id = 'm' UNION ALL SELECT 'b-pay', 'org', 'p1', unit_id, id, tenant_id, 'cash', 'XOF', 5000, 4000, "
       "'2026-01-05', 'b-pay', 'reversed', 'c' FROM leases WHERE id = 'b'");
  // The date in `advance_applied_on` marks these 1200 as taken from the money set aside, which
  // lowers the advance still held.
  exec("INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at, advance_applied_on) "
       "VALUES ('m-pay', 'm-rent', 1200, 'c', '2026-02-01')");
  exec("INSERT INTO advance_returns (payment_id, charge_id, amount_minor, returned_on, created_at) "
       "VALUES ('m-pay', 'm-rent', 300, '2026-03-01', 'c')");
  exec("INSERT INTO payment_reversals (id, payment_id, amount_minor, reason, occurred_on, created_at, "
       "refund_charged_minor) VALUES ('rv', 'm-pay2', 500, 'entered twice by mistake', '2026-03-02', 'c', 100)");
  exec("INSERT INTO deposit_settlements (id, lease_id, collected_minor, refunded_minor, withheld_minor, method, "
       "settled_on, created_at, advance_refunded_minor) VALUES "
       "('s-e', 'e', 500, 500, 0, 'cash', '2025-01-02', 'c', 0), ('s-m', 'm', 0, 0, 0, NULL, '2026-03-03', 'c', 700)");

  auto listed = ok("list_leases");
  std::vector<std::string> ids;
  for (const auto& l : listed) {
    ids.push_back(l["id"]);
    // The list and the one-lease query are two ways to the same record; comparing the encoded
    // forms covers every field that reaches the wire.
    auto one = in_db([&](sqlite3* db) { return lease_by_id(db, l["id"].get<std::string>()); });
    ASSERT_TRUE(one) << app_error_debug(one.error());
    EXPECT_EQ(l, wire::encode(*one)) << l["id"];
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"z", "m", "b", "e"}));
  // The figures the list shares with the one-lease query, worked out by hand for one lease.
  EXPECT_EQ(listed[1]["depositCollectedMinor"], 600);
  EXPECT_EQ(listed[1]["depositDueMinor"], 400);
  // Of the 4000 set aside, 1200 went to the rent, 300 came back from it, 700 was refunded with the
  // settlement, and 100 of refund charged on the reversal is added: 2500 remain.
  EXPECT_EQ(listed[1]["advanceHeldMinor"], 4000 - 1200 + 300 - 700 + 100);
  // Lease b has 4000 set aside on a reversed payment, which holds nothing.
  EXPECT_EQ(listed[2]["advanceHeldMinor"], 0);
  EXPECT_EQ(listed[3]["depositSettledMinor"], 500);
}

// The start of the latest rent period stored: cancelled rents count (the month is stored), other
// categories and rents without a period do not.
TEST_F(Leases, TheLatestStoredRentPeriodComesWithTheLease) {
  seed_lease("l1", "p1-A", "active", "2025-01-01", "", "");
  seed_lease("l2", "p1-B", "active", "2025-01-01", "", "");
  // Unlike `seed_charge`, this one sets a period, using the one date for both its start and its
  // end; an empty `period` is stored as NULL.
  auto charge = [&](const std::string& id, const std::string& lease, const std::string& category,
                    const std::string& period, const std::string& status) {
    exec("INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, "
         "due_date, period_start, period_end, status, created_at, updated_at) SELECT '" + id + "', 'p1', unit_id, id, '" +
         category + "', 'x', 'XOF', 1000, '2025-01-05', " + (period.empty() ? "NULL" : "'" + period + "'") + ", " +
         (period.empty() ? "NULL" : "'" + period + "'") + ", '" + status + "', 'c', 'c' FROM leases WHERE id = '" +
         lease + "'");
  };
  // Looks the lease up by id, as both start on the same day. An absent lease answers the text
  // `missing`, which cannot be mistaken for the null of a lease without rent periods.
  auto latest = [&](const std::string& id) {
    for (const auto& l : ok("list_leases"))
      if (l["id"] == id) return l["lastRentPeriodStart"];
    return Out("missing");
  };
  EXPECT_EQ(latest("l1"), nullptr);
  charge("r1", "l1", "rent", "2025-01-01", "paid");
  // The latest period is neither the last one written, r3 for February follows it, nor that of a
  // live charge. The fee for September is later still but is no rent.
  charge("r2", "l1", "rent", "2025-03-01", "cancelled");
  charge("r3", "l1", "rent", "2025-02-01", "due");
  charge("f1", "l1", "fee", "2025-09-01", "due");
  charge("d1", "l1", "deposit", "", "due");
  charge("r4", "l2", "rent", "2025-01-15", "due");
  EXPECT_EQ(latest("l1"), "2025-03-01");
  // The stored day is given back as it is, not rounded to the start of the month, and the rents of
  // l1 do not reach l2.
  EXPECT_EQ(latest("l2"), "2025-01-15");
}

TEST_F(Leases, UpdateReplacesTheTermsAndCarriesRentAndDepositToTheUnit) {
  // The optional terms start away from their defaults, so that their return to the defaults after
  // an update that omits them can be seen.
  auto l = create("p1-A", {{"securityDepositMinor", 300000}, {"endsOn", "2027-12-31"}, {"notes", "n"},
                           {"lateFeeEnabled", true}, {"prorateLastMonth", true}, {"lateFeeBasisPoints", 700}});
  std::string id = l["id"];
  seed_charge("rent-jan", id, "rent", 150000, 0, "due");
  Json charges_before = rows("SELECT * FROM charges");
  // A marker in place of the time makes the change of `updated_at` visible even if the clock has
  // not moved since the creation.
  exec("UPDATE leases SET updated_at = 'before' WHERE id = '" + id + "'");
  auto u = ok("update_lease", {{"leaseId", id}, {"input", {{"dueDay", 10}, {"monthlyRentMinor", 175000}}}});
  EXPECT_EQ(u["dueDay"], 10);
  EXPECT_EQ(u["monthlyRentMinor"], 175000);
  // A term left out is reset, not kept: the deposit falls from 300000 to 0, and the end date and
  // notes become null.
  EXPECT_EQ(u["securityDepositMinor"], 0);
  EXPECT_TRUE(u["endsOn"].is_null());
  EXPECT_TRUE(u["notes"].is_null());
  EXPECT_EQ(u["prorateLastMonth"], false);
  EXPECT_EQ(u["lateFeeEnabled"], false);
  EXPECT_EQ(u["lateFeeBasisPoints"], 500);
  EXPECT_EQ(u["lateFeeAfterDays"], 30);
  // The reference is the exception among the omitted keys: it keeps its value. The start date and
  // status stay as well.
  EXPECT_EQ(u["contractReference"], l["contractReference"]);
  EXPECT_EQ(u["startsOn"], l["startsOn"]);
  EXPECT_EQ(u["status"], "active");
  EXPECT_NE(u["updatedAt"], "before");
  EXPECT_EQ(rows("SELECT occupancy_status, monthly_rent_minor, security_deposit_minor FROM property_units WHERE id = 'p1-A'"),
            Json::parse(R"([["occupied", 175000, 0]])"));
  // The rent charge already stored keeps its 150000; the new rent of 175000 does not reach back to
  // it.
  EXPECT_EQ(rows("SELECT * FROM charges"), charges_before);
  EXPECT_EQ(audit("action = 'updated'"),
            Json::parse(R"([["lease",")" + id + R"(","updated","{\"currency\":\"XOF\",\"dueDay\":10,\"monthlyRentMinor\":175000}"]])"));

  auto again = ok("update_lease", {{"leaseId", id},
                                   {"input", {{"dueDay", 1}, {"monthlyRentMinor", 1}, {"securityDepositMinor", 5},
                                              {"endsOn", "2026-1-1"}, {"lateFeeBasisPoints", 10000}, {"lateFeeAfterDays", 365},
                                              {"contractReference", "BAIL-7"}, {"notes", "revu"}}}});
  EXPECT_EQ(again["endsOn"], "2026-01-01");
  EXPECT_EQ(again["contractReference"], "BAIL-7");
  EXPECT_EQ(again["notes"], "revu");
  EXPECT_EQ(again["lateFeeBasisPoints"], 10000);
  // Its own reference passes; an array form decodes as well.
  EXPECT_EQ(ok("update_lease", {{"leaseId", id}, {"input", Json::array({5, nullptr, 2, 0, false, false, 500, 30, "BAIL-7"})}})
                ["contractReference"],
            "BAIL-7");
}

TEST_F(Leases, UpdateRefusalsComeInTheirOrder) {
  std::string id = create("p1-A")["id"];
  // Holds a reference for the collision case, and, being cancelled, also serves as a lease that
  // may not be updated.
  seed_lease("other", "p1-B", "cancelled", "2020-01-01", "", "2020-01-02T00:00:00.000Z", "REF-OTHER");
  seed_lease("over", "p1-C", "ended", "2020-01-01", "2020-12-31", "2020-12-31");
  Json before = snapshot();
  // The two keys an update cannot do without; the other terms may be left out.
  Json good = {{"dueDay", 5}, {"monthlyRentMinor", 100}};
  auto with = [&](Json extra) {
    Json in = good;
    in.update(extra);
    return in;
  };
  const std::string decoder = "invalid args `input` for command `update_lease`: ";
  // The lease is looked up and must be active before its terms are judged: an ended lease with a
  // rent of 0 answers LEASE_NOT_ACTIVE. Then come rent, due day, deposit, basis points, days, end
  // date and reference. Unlike creation, the update checks the deposit and late fee ranges itself,
  // so those errors are INVARIANT codes and are compared whole.
  struct Case {
    std::string lease;
    Json input;
    std::string error;
  } cases[] = {
      {"nobody", with({{"monthlyRentMinor", 0}}), "NOT_FOUND:lease"},
      {"over", with({{"monthlyRentMinor", 0}}), "INVARIANT:LEASE_NOT_ACTIVE"},
      {"other", good, "INVARIANT:LEASE_NOT_ACTIVE"},
      {id, with({{"monthlyRentMinor", 0}, {"dueDay", 0}}), "INVARIANT:MUST_BE_POSITIVE:monthlyRentMinor"},
      {id, with({{"dueDay", 32}, {"securityDepositMinor", -1}}), "INVARIANT:OUT_OF_RANGE:dueDay"},
      {id, with({{"securityDepositMinor", -1}, {"lateFeeBasisPoints", -1}}), "INVARIANT:NEGATIVE:securityDepositMinor"},
      {id, with({{"lateFeeBasisPoints", -1}}), "INVARIANT:OUT_OF_RANGE:lateFeeBasisPoints"},
      {id, with({{"lateFeeBasisPoints", 10001}, {"lateFeeAfterDays", 0}}), "INVARIANT:OUT_OF_RANGE:lateFeeBasisPoints"},
      {id, with({{"lateFeeAfterDays", 0}, {"endsOn", "x"}}), "INVARIANT:OUT_OF_RANGE:lateFeeAfterDays"},
      {id, with({{"lateFeeAfterDays", 366}}), "INVARIANT:OUT_OF_RANGE:lateFeeAfterDays"},
      {id, with({{"endsOn", "2026-02-29"}, {"contractReference", "REF-OTHER"}}), "INVARIANT:INVALID_DATE:endsOn"},
      {id, with({{"endsOn", "2025-12-31"}, {"contractReference", "REF-OTHER"}}), "INVARIANT:ENDS_BEFORE_START:endsOn"},
      {id, with({{"contractReference", "REF-OTHER"}}), "INVARIANT:LEASE_REFERENCE_TAKEN:REF-OTHER"},
      {id, with({{"securityDepositMinor", nullptr}}), decoder + "invalid type: null, expected i64"},
      {id, Json{{"dueDay", 5}}, decoder + "missing field `monthlyRentMinor`"},
      {id, Json{{"monthlyRentMinor", 5}}, decoder + "missing field `dueDay`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(err("update_lease", {{"leaseId", c.lease}, {"input", c.input}}), c.error) << c.input.dump();
    EXPECT_EQ(snapshot(), before) << c.input.dump();
  }
  EXPECT_EQ(err("update_lease", {{"input", good}}),
            "invalid args `leaseId` for command `update_lease`: command update_lease missing required key leaseId");
  // The bounds themselves, and an end on the start day, are accepted.
  auto edge = ok("update_lease", {{"leaseId", id}, {"input", with({{"endsOn", "2026-01-01"}, {"dueDay", 31},
                                                                   {"lateFeeBasisPoints", 0}, {"lateFeeAfterDays", 1}})}});
  // The end equals the start of 2026-01-01; the same input also holds the lowest accepted late
  // fee, 0 basis points, and 1 day.
  EXPECT_EQ(edge["endsOn"], "2026-01-01");
}

TEST_F(Leases, AFailedAuditWriteLeavesNothingOfTheCommand) {
  std::string id = create("p1-A")["id"];
  // ABORT undoes just the failing insert and leaves the transaction open, so whatever the command
  // wrote before its audit event can vanish only through its own rollback.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  // Creation now has to make the counter's row as well, and the snapshot shows whether that row is
  // undone too.
  exec("DELETE FROM counters WHERE name = 'lease_reference'");
  Json before = snapshot();
  std::pair<const char*, Json> calls[] = {
      {"create_lease", {{"input", lease_input("p1-B")}}},
      {"update_lease", {{"leaseId", id}, {"input", {{"dueDay", 9}, {"monthlyRentMinor", 9}}}}},
  };
  for (const auto& [name, args] : calls) {
    EXPECT_EQ(err(name, args), "SQLITE|audit down") << name;
    EXPECT_EQ(snapshot(), before) << name;
  }
  // The import's second event fails too: the caller's rollback removes the ended lease.
  exec("DROP TRIGGER audit_down; CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events "
       "WHEN NEW.action = 'ended' BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  // Taken again for the import. The trigger now fails on the `ended` event alone, so the `created`
  // event has already been written when the error comes.
  before = snapshot();
  LeaseInput in;
  in.unit_id = "p1-C";
  in.tenant_id = "t1";
  in.starts_on = "2020-01-01";
  in.monthly_rent_minor = 5;
  auto r = in_db([&](sqlite3* db) {
    // Not committed: the transaction ends with the lambda, which removes the lease, its first
    // event and the number taken for its reference.
    auto tx = sql::Transaction::begin(db);
    return import_ended_lease(db, in, "2020-12-31");
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(app_error_to_wire(r.error()), "SQLITE|audit down");
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
