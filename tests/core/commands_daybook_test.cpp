// update_property_patrimony and day_operations.
#include "commands_fixture.h"

using namespace qm::testing;

namespace {

// These tests cover two commands, each with its own fixture over CommandsTest. The first keeps one
// property with known figures and checks what update_property_patrimony answers, stores, audits
// and refuses. The second, further down, seeds one busy day of payments, reversals, expenses and
// charges around a change of owner, and checks which rows day_operations lists for that day and
// for each owner. Rows are inserted by SQL so that their dates and states are exact, and the
// commands under test are then called on them.
class PatrimonyCommand : public CommandsTest {
 protected:
  // The base SetUp must run first, as it starts the database. save_org comes next because
  // add_property and self_owner_id read the organization and owner rows.
  void SetUp() override {
    CommandsTest::SetUp();
    save_org();
    add_property("p1", "Villa Sud", self_owner_id());
    exec("UPDATE properties SET acquisition_date = '2020-01-05', acquisition_cost_minor = 5000000, "
         "current_value_minor = 6000000 WHERE id = 'p1'");
  }
  // The same figures as SetUp writes, in the form of a command input. The two must stay in step,
  // or the tests that expect no change would record one.
  Json stored() { return {{"acquisitionDate", "2020-01-05"}, {"acquisitionCostMinor", 5000000}, {"currentValueMinor", 6000000}}; }
  // Returns the raw answer instead of using ok or err, so a test can look at either the record or
  // the error.
  qm::commands::Answer update(const Json& input, const std::string& id = "p1") {
    return call("update_property_patrimony", {{"propertyId", id}, {"input", input}});
  }
};

TEST_F(PatrimonyCommand, UnchangedFiguresWriteNothing) {
  Json same = stored();
  same["acquisitionDate"] = "2020-1-5";  // the same date, written without leading zeros
  auto p = update(same);
  ASSERT_TRUE(p) << p.error();
  // The seeded timestamp is still there, so dates are compared after parsing, not as text. Figures
  // missing from the input are null in the row as well and so count as unchanged.
  EXPECT_EQ((*p)["updatedAt"], "2026-01-01T00:00:00.000Z");
  EXPECT_EQ((*p)["acquisitionDate"], "2020-01-05");
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'property'"), 0);
}

TEST_F(PatrimonyCommand, AnswersThePropertyRecordWithItsUnitsAndOwner) {
  // The archive column is filled with a word, not a date: here it matters just that it is not
  // null, which moves the unit to archivedUnits.
  exec("INSERT INTO property_units (id, property_id, label, unit_type, surface_m2, created_at, updated_at, archived_at) "
       "VALUES ('p1-B', 'p1', 'B', 'apartment', 40, 'x', 'x', 'gone')");
  exec("UPDATE property_units SET surface_m2 = 12.5 WHERE id = 'p1-A'");
  // One charge on archived unit B gives history to that unit and to the whole property, while unit
  // A still answers hasHistory false.
  exec("INSERT INTO charges (id, property_id, unit_id, category, description, currency, amount_minor, due_date, "
       "created_at, updated_at) VALUES ('c1', 'p1', 'p1-B', 'other', 'Fee', 'XOF', 100, '2026-01-01', 'x', 'x')");
  // The input changes nothing, yet the full record is answered, so a caller gets the same shape
  // whether or not anything was written.
  auto p = update(stored());
  ASSERT_TRUE(p) << p.error();
  std::vector<std::string> keys;
  for (auto it = p->begin(); it != p->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "organizationId", "name", "category", "propertyType", "addressLine1", "addressLine2", "city",
                      "cityGeonameid", "admin1Name", "admin1NameFr", "countryCode", "countryNameFr", "countryNameEn",
                      "currency", "acquisitionDate", "acquisitionCostMinor", "acquisitionFeesMinor", "worksMinor",
                      "currentValueMinor", "valuationDate", "notes", "createdAt", "updatedAt", "archivedAt",
                      "hasHistory", "units", "archivedUnits", "structureIssue", "ownerId", "ownerName"}));
  EXPECT_EQ((*p)["countryNameFr"], "Bénin");
  EXPECT_EQ((*p)["hasHistory"], true);
  EXPECT_TRUE((*p)["structureIssue"].is_null());
  EXPECT_EQ((*p)["ownerName"], "Agence Sud");
  EXPECT_EQ((*p)["units"].dump(),
            R"([{"id":"p1-A","propertyId":"p1","label":"A","unitType":"apartment","occupancyStatus":"vacant","monthlyRentMinor":null,"securityDepositMinor":0,"surfaceM2":12.5,"createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-01-01T00:00:00.000Z","archivedAt":null,"hasHistory":false}])");
  // Compared as text because JSON numbers 40 and 40.0 are equal by value: the dump shows that a
  // surface inserted as the integer 40 is answered as a real number.
  EXPECT_EQ((*p)["archivedUnits"][0]["surfaceM2"].dump(), "40.0");
  EXPECT_EQ((*p)["archivedUnits"][0]["hasHistory"], true);
}

TEST_F(PatrimonyCommand, ChangesAreStoredCanonicalAndAudited) {
  Json in = stored();
  in["currentValueMinor"] = 6500000;
  // Written without leading zeros on purpose: the answer and the audit entry must both carry
  // 2025-06-01.
  in["valuationDate"] = "2025-6-1";
  auto p = update(in);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ((*p)["currentValueMinor"], 6500000);
  EXPECT_EQ((*p)["valuationDate"], "2025-06-01");
  EXPECT_NE((*p)["updatedAt"], "2026-01-01T00:00:00.000Z");
  // Index 3 is the details_json column. Only the two figures that differ are listed; the
  // acquisition date and cost were sent again unchanged and are absent.
  EXPECT_EQ(audit("entity_type = 'property'")[0][3],
            R"({"changes":[{"field":"currentValueMinor","from":6000000,"to":6500000},{"field":"valuationDate","from":null,"to":"2025-06-01"}],"currency":"XOF","name":"Villa Sud"})");
  // An empty input clears every figure.
  auto cleared = update(Json::object());
  ASSERT_TRUE(cleared);
  for (auto k : {"acquisitionDate", "acquisitionCostMinor", "currentValueMinor", "valuationDate"})
    EXPECT_TRUE((*cleared)[k].is_null()) << k;
  // The second event starts from the values the first update stored, 6500000 and 2025-06-01. Fees
  // and works were already null, so clearing them is no change.
  EXPECT_EQ(audit("entity_type = 'property'")[1][3],
            R"({"changes":[{"field":"acquisitionDate","from":"2020-01-05","to":null},{"field":"acquisitionCostMinor","from":5000000,"to":null},{"field":"currentValueMinor","from":6500000,"to":null},{"field":"valuationDate","from":"2025-06-01","to":null}],"currency":"XOF","name":"Villa Sud"})");
}

TEST_F(PatrimonyCommand, DatesUpToTodayAndNonNegativeAmounts) {
  std::string today = qm::today_in_time_zone(std::string("Africa/Porto-Novo"));
  // Both limits are allowed: a date equal to today and an amount of zero.
  EXPECT_TRUE(update({{"valuationDate", today}, {"worksMinor", 0}}));
  auto parsed = qm::parse_date_field(today, "today");
  ASSERT_TRUE(parsed);
  // Going through a day count carries over month and year ends: 2026-12-31 becomes 2027-01-01.
  std::string tomorrow = qm::date_text(date::year_month_day(date::sys_days(*parsed) + date::days(1)));
  // Inputs with two errors fix the order of the checks. Dates come before amounts, so a bad
  // valuation date wins over a negative cost. Within each group the acquisition figure comes
  // first. A wrong JSON type is refused with an argument error instead of an INVARIANT code.
  struct Case {
    Json input;
    std::string error;
  } cases[] = {
      {{{"acquisitionDate", tomorrow}}, "INVARIANT:PATRIMONY_DATE_FUTURE:acquisitionDate"},
      {{{"valuationDate", "2024-02-30"}}, "INVARIANT:INVALID_DATE:valuationDate"},
      {{{"acquisitionDate", "2024-13-01"}, {"valuationDate", "bad"}}, "INVARIANT:INVALID_DATE:acquisitionDate"},
      {{{"valuationDate", "bad"}, {"acquisitionCostMinor", -1}}, "INVARIANT:INVALID_DATE:valuationDate"},
      {{{"acquisitionCostMinor", -1}, {"currentValueMinor", -1}}, "INVARIANT:PATRIMONY_NEGATIVE:acquisitionCostMinor"},
      {{{"worksMinor", -5}}, "INVARIANT:PATRIMONY_NEGATIVE:worksMinor"},
      {{{"worksMinor", 1.5}},
       "invalid args `input` for command `update_property_patrimony`: invalid type: floating point `1.5`, expected i64"},
  };
  // Counted after the accepted update above, so the later comparison measures the refused ones
  // alone.
  int64_t events = count("SELECT count(*) FROM audit_events");
  for (const auto& c : cases) {
    auto a = update(c.input);
    ASSERT_FALSE(a) << c.input.dump();
    EXPECT_EQ(a.error(), c.error) << c.input.dump();
  }
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), events);
  // The amount is invalid as well, so this shows that the property is looked up before the figures
  // are checked.
  auto unknown = update({{"worksMinor", -1}}, "nope");
  EXPECT_EQ(unknown.error(), "NOT_FOUND:property");
  exec("UPDATE properties SET archived_at = 'x'");
  // Archiving does not freeze the figures: an archived property still accepts an update.
  EXPECT_TRUE(update({{"worksMinor", 7}}));
  close_db();
  // The closed database is reported ahead of the negative amount.
  EXPECT_EQ(update({{"worksMinor", -1}}).error(), "LOCKED");
}

// ---- a day's operations -----------------------------------------------------------------------

class DayOperationsCommand : public CommandsTest {
 protected:
  // Ids of the two owners, set in SetUp: a is the organization's own owner, b the person created
  // there.
  std::string a, b;
  void SetUp() override {
    CommandsTest::SetUp();
    save_org();
    set_profile("manager");
    a = self_owner_id();
    b = ok("create_owner", {{"input", {{"kind", "person"}, {"name", "Bello"}}}})["id"];
    // An empty owner makes add_property skip its ownership row, which leaves the dated periods
    // below as the sole ones for these properties.
    add_property("p1", "Zinsou", "");
    add_property("p2", "Akpakpa", "");
    // p1: A until 2026-03-06, then B; p2: always A.
    exec("INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, ends_on, created_at) VALUES "
         "('o1', 'p1', '" + a + "', NULL, '2026-03-06', 'x'), ('o2', 'p1', '" + b + "', '2026-03-07', NULL, 'x'), "
         "('o3', 'p2', '" + a + "', NULL, NULL, 'x')");
    std::string org = org_id();
    exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
         "('t1', '" + org + "', 'Houngbo', 'Eli', 'x', 'x')");
    // pay1 and pay2 are received on the 7th, the day under test. pay3 is received on the 5th, so
    // it must stay out of that day's receipts and show up through its reversal alone.
    exec("INSERT INTO payments (id, organization_id, property_id, unit_id, tenant_id, method, currency, amount_minor, "
         "received_on, receipt_number, idempotency_key, created_at) VALUES "
         "('pay1', '" + org + "', 'p1', 'p1-A', 't1', 'cash', 'XOF', 50000, '2026-03-07', 'R-1', 'k1', '2026-03-07T08:00:00.000Z'), "
         "('pay2', '" + org + "', 'p2', NULL, NULL, 'mobile_money', 'XOF', 20000, '2026-03-07', NULL, 'k2', '2026-03-07T09:00:00.000Z'), "
         "('pay3', '" + org + "', 'p1', NULL, NULL, 'cheque', 'EUR', 900, '2026-03-05', NULL, 'k3', '2026-03-05T09:00:00.000Z')");
    // Both reversals fall on the 7th: rev1 undoes a payment of the same day, rev3 one made two
    // days earlier, before p1 changed owner.
    exec("INSERT INTO payment_reversals (id, payment_id, amount_minor, reason, occurred_on, created_at) VALUES "
         "('rev1', 'pay2', 20000, 'wrong tenant entirely', '2026-03-07', 'x'), "
         "('rev3', 'pay3', 900, 'cheque bounced at bank', '2026-03-07', 'y')");
    // e1 is incurred on the 1st but paid on the 7th, which separates the two dates: the payment
    // date puts it on the day, the incurred date decides its owner. e3 is voided and must not be
    // listed.
    exec("INSERT INTO expenses (id, organization_id, property_id, category, description, currency, amount_minor, "
         "incurred_on, paid_on, paid_with, created_at, updated_at, voided_at) VALUES "
         "('e1', '" + org + "', 'p1', 'maintenance', 'Plumbing', 'XOF', 15000, '2026-03-01', '2026-03-07', 'cash', '1', 'x', NULL), "
         "('e2', '" + org + "', 'p2', 'utilities', 'Water', 'XOF', 3000, '2026-03-07', '2026-03-07', 'cash', '2', 'x', NULL), "
         "('e3', '" + org + "', 'p2', 'other', 'Voided', 'XOF', 1000, '2026-03-07', NULL, NULL, '3', 'x', 'v')");
    // All four are due on the 7th. c3 and c4 test the status filter: a draft and a cancelled
    // charge must not appear.
    exec("INSERT INTO charges (id, property_id, unit_id, category, description, currency, amount_minor, "
         "amount_paid_minor, due_date, status, created_at, updated_at) VALUES "
         "('c1', 'p2', 'p2-A', 'rent', 'Rent A', 'XOF', 50000, 0, '2026-03-07', 'due', 'x', 'x'), "
         "('c2', 'p2', NULL, 'other', 'Fee', 'XOF', 1000, 1000, '2026-03-07', 'paid', 'x', 'x'), "
         "('c3', 'p1', NULL, 'other', 'Draft', 'XOF', 1000, 0, '2026-03-07', 'draft', 'x', 'x'), "
         "('c4', 'p1', NULL, 'other', 'Cancelled', 'XOF', 1000, 0, '2026-03-07', 'cancelled', 'x', 'x')");
  }
  // Reduces a list to its ids in answered order, so comparisons check both the selection and the
  // sorting.
  std::vector<std::string> ids(const Out& list) {
    std::vector<std::string> out;
    for (const auto& x : list) out.push_back(x["id"]);
    return out;
  }
};

TEST_F(DayOperationsCommand, ListsTheDayWrittenInAnyValidForm) {
  auto d = ok("day_operations", {{"date", "2026-3-7"}});
  EXPECT_EQ(d["date"], "2026-03-07");  // the day is answered in its canonical form
  ASSERT_EQ(d["receipts"].size(), 2u);
  // The names come from joined rows: the tenant is shown first name first, and the unit by its
  // label.
  EXPECT_EQ(d["receipts"][0].dump(),
            R"({"id":"pay1","currency":"XOF","method":"cash","amountMinor":50000,"receivedOn":"2026-03-07","receiptNumber":"R-1","reference":null,"reversedOn":null,"tenantName":"Eli Houngbo","propertyName":"Zinsou","unitLabel":"A"})");
  // A reversed payment stays among the receipts of its day, marked with the reversal date; the
  // reversal is listed separately as well.
  EXPECT_EQ(d["receipts"][1]["reversedOn"], "2026-03-07");
  EXPECT_TRUE(d["receipts"][1]["tenantName"].is_null());
  EXPECT_EQ(ids(d["reversals"]), (std::vector<std::string>{"rev1", "rev3"}));
  // The entry carries the date of the original payment, the 5th, beside that of the reversal, the
  // 7th.
  EXPECT_EQ(d["reversals"][1].dump(),
            R"({"id":"rev3","paymentId":"pay3","currency":"EUR","method":"cheque","amountMinor":900,"occurredOn":"2026-03-07","reason":"cheque bounced at bank","receivedOn":"2026-03-05","receiptNumber":null,"tenantName":null,"propertyName":"Zinsou"})");
  EXPECT_EQ(ids(d["expenses"]), (std::vector<std::string>{"e1", "e2"}));
  EXPECT_EQ(d["expenses"][0].dump(),
            R"({"id":"e1","currency":"XOF","amountMinor":15000,"incurredOn":"2026-03-01","paidOn":"2026-03-07","paidWith":"cash","category":"maintenance","description":"Plumbing","vendor":null,"propertyName":"Zinsou"})");
  EXPECT_EQ(ids(d["charges"]), (std::vector<std::string>{"c2", "c1"}));  // no unit first within a property
  EXPECT_EQ(d["charges"][1].dump(),
            R"({"id":"c1","currency":"XOF","amountMinor":50000,"amountPaidMinor":0,"dueDate":"2026-03-07","category":"rent","description":"Rent A","status":"due","tenantName":null,"propertyName":"Akpakpa","unitLabel":"A"})");
  // A null owner means no filter, exactly as if the argument were absent.
  auto with_null = ok("day_operations", {{"date", "2026-03-07"}, {"ownerId", nullptr}});
  EXPECT_EQ(with_null, d);
}

TEST_F(DayOperationsCommand, OwnerFilterUsesTheOwnerOnTheOperationsDate) {
  auto forB = ok("day_operations", {{"date", "2026-03-07"}, {"ownerId", b}});
  // p1 passes to b on the 7th itself, so pay1 of that day already counts for b, while pay2 belongs
  // to p2 and stays with a.
  EXPECT_EQ(ids(forB["receipts"]), (std::vector<std::string>{"pay1"}));
  EXPECT_EQ(ids(forB["reversals"]), (std::vector<std::string>{"rev3"}));  // owner on the reversal's date
  EXPECT_EQ(forB["expenses"], Out::array());                               // e1 counts on its incurred date: A
  // The listed charges are on p2, held by a, and the two on p1 are a draft and a cancelled one, so
  // nothing is left for b.
  EXPECT_EQ(forB["charges"], Out::array());
  auto forA = ok("day_operations", {{"date", "2026-03-07"}, {"ownerId", a}});
  EXPECT_EQ(ids(forA["receipts"]), (std::vector<std::string>{"pay2"}));
  EXPECT_EQ(ids(forA["expenses"]), (std::vector<std::string>{"e1", "e2"}));
  // An unknown owner id is not an error: the day comes back with every list empty.
  auto nobody = ok("day_operations", {{"date", "2026-03-07"}, {"ownerId", "nobody"}});
  EXPECT_EQ(nobody.dump(), R"({"date":"2026-03-07","receipts":[],"reversals":[],"expenses":[],"charges":[]})");
}

TEST_F(DayOperationsCommand, AChargeBelongsToTheOwnerOfItsPeriodStart) {
  // p1 passes from A to B on 2026-03-07: a charge for March counts for A, one without a period for B.
  exec("INSERT INTO charges (id, property_id, category, description, currency, amount_minor, amount_paid_minor, "
       "due_date, period_start, period_end, status, created_at, updated_at) VALUES "
       "('c5', 'p1', 'rent', 'March', 'XOF', 100, 0, '2026-03-07', '2026-03-01', '2026-03-31', 'due', 'x', 'x'), "
       "('c6', 'p1', 'other', 'Fee', 'XOF', 100, 0, '2026-03-07', NULL, NULL, 'overdue', 'x', 'x')");
  // c2 and c1 belong to Akpakpa and c5 to Zinsou, so charges are grouped in order of property
  // name. c5 is due on the 7th, when b owns p1, but its period starts on the 1st, under a.
  EXPECT_EQ(ids(ok("day_operations", {{"date", "2026-03-07"}, {"ownerId", a}})["charges"]),
            (std::vector<std::string>{"c2", "c1", "c5"}));
  // c6 has no period, so its due date decides the owner. An overdue charge is listed like a due
  // one.
  EXPECT_EQ(ids(ok("day_operations", {{"date", "2026-03-07"}, {"ownerId", b}})["charges"]),
            (std::vector<std::string>{"c6"}));
}

TEST_F(DayOperationsCommand, RefusalsAndEmptyDays) {
  // A day without operations still answers all four lists, so a caller need not test for missing
  // members.
  EXPECT_EQ(ok("day_operations", {{"date", "2025-12-31"}}).dump(),
            R"({"date":"2025-12-31","receipts":[],"reversals":[],"expenses":[],"charges":[]})");
  EXPECT_EQ(err("day_operations", {{"date", "2026-02-30"}}), "INVARIANT:INVALID_DATE:date");
  // A time after the date is refused, not cut off.
  EXPECT_EQ(err("day_operations", {{"date", "2026-03-07T10:00"}}), "INVARIANT:INVALID_DATE:date");
  EXPECT_EQ(err("day_operations", {{"date", 20260307}}),
            "invalid args `date` for command `day_operations`: invalid type: integer `20260307`, expected a string");
  // Unlike null, false is a wrong type and is refused instead of being read as no filter.
  EXPECT_EQ(err("day_operations", {{"date", "2026-03-07"}, {"ownerId", false}}),
            "invalid args `ownerId` for command `day_operations`: invalid type: boolean `false`, expected a string");
  close_db();
  // The date is invalid too, so the closed database is reported before the arguments' content is
  // checked.
  EXPECT_EQ(err("day_operations", {{"date", "2026-02-30"}}), "LOCKED");
}

}  // namespace
