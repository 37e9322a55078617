// dashboard_summary and the overdue refresh of charges.
#include "daybook/dashboard.h"
#include "daybook/journal.h"
#include "daybook/overdue.h"
#include "journal_fixture.h"

using namespace qm;
using namespace qm::testing;
using Json = nlohmann::json;

namespace {

// Charges, payments and expenses are inserted as bare rows, while entry posts to the journal. No
// helper does both, so a test must write each side itself, and a figure shows which of the two it
// is taken from.
class Dashboard : public JournalCommands {
 protected:
  // The base set-up has to come first, as the helpers write to its database. Then the
  // organization, the owners and the properties follow in the order in which they refer to each
  // other.
  void SetUp() override {
    JournalCommands::SetUp();
    org();
    owner("self", "Agence Sud", true);
    owner("awa", "Diallo", false, "Awa");
    owner("kofi", "Mensah", false, "Kofi");
    property("p1");
    held("p1", "awa");
    property("p2");
    held("p2", "kofi");
    // The one property in EUR. It brings a second currency, and as the results are sorted by code,
    // EUR is row 0 and XOF row 1 in the tests below.
    property("p3", "EUR");
    held("p3", "awa");
    exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) "
         "VALUES ('t1', 'org', 'Koné', 'Ali', 'x', 'x')");
    // The lease links the deposit settlement of may() to p1, through the unit p1-A.
    exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
         "created_at, updated_at) VALUES ('l1', 'p1-A', 't1', 'ended', '2024-01-01', 300, '2024-01-01', 'x', 'x')");
  }
  // An empty period leaves both period columns NULL. Otherwise the period runs from the 1st to the
  // 28th, a day that each month has: `2025-05` gives 2025-05-01 to 2025-05-28.
  void charge(const std::string& id, const std::string& property, const std::string& category, int64_t amount,
              int64_t paid, const std::string& due, const std::string& period, const std::string& status,
              const std::string& currency = "XOF") {
    std::string start = period.empty() ? "NULL" : "'" + period + "-01'";
    std::string end = period.empty() ? "NULL" : "'" + period + "-28'";
    exec("INSERT INTO charges (id, property_id, category, description, currency, amount_minor, amount_paid_minor, "
         "due_date, period_start, period_end, status, created_at, updated_at) VALUES ('" + id + "', '" + property +
         "', '" + category + "', 'x', '" + currency + "', " + std::to_string(amount) + ", " + std::to_string(paid) +
         ", '" + due + "', " + start + ", " + end + ", '" + status + "', 'x', 'x')");
  }
  // `prepaid` is a part of `amount`, not an addition to it: 250 with 50 prepaid leaves 200 to
  // allocate. The id also serves as the idempotency key, so it must differ for each payment.
  void payment(const std::string& id, const std::string& property, int64_t amount, int64_t prepaid,
               const std::string& on, const std::string& status = "confirmed") {
    exec("INSERT INTO payments (id, organization_id, property_id, method, currency, amount_minor, prepayment_minor, "
         "received_on, idempotency_key, status, created_at) VALUES ('" + id + "', 'org', '" + property + "', 'cash', "
         "'XOF', " + std::to_string(amount) + ", " + std::to_string(prepaid) + ", '" + on + "', '" + id + "', '" +
         status + "', 'x')");
  }
  // Ties part of a payment to a charge. The paid amount given to charge() should agree with it, as
  // with the 200 of c1.
  void allocate(const std::string& payment, const std::string& charge, int64_t amount) {
    exec("INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES ('" + payment +
         "', '" + charge + "', " + std::to_string(amount) + ", 'x')");
  }
  // A voided expense differs from a live one only by having voided_at set.
  void expense(const std::string& id, const std::string& property, int64_t amount, const std::string& on,
               bool voided = false) {
    exec("INSERT INTO expenses (id, organization_id, property_id, category, description, currency, amount_minor, "
         "incurred_on, created_at, updated_at, voided_at) VALUES ('" + id + "', 'org', '" + property +
         "', 'maintenance', 'x', 'XOF', " + std::to_string(amount) + ", '" + on + "', 'x', 'x', " +
         (voided ? "'x'" : "NULL") + ")");
  }
  // The sign decides the side of a line: the positive amount is the debit, the negative one the
  // credit. The pair adds up to zero.
  void entry(const std::string& date, std::optional<std::string> property, const std::string& debit,
             const std::string& credit, int64_t amount, const std::string& currency = "XOF") {
    auto d = draft(date, std::move(property), currency);
    d.lines = {line(debit, amount), line(credit, -amount)};
    auto r = post_journal_entry(db, "org", d);
    ASSERT_TRUE(r) << app_error_to_wire(r.error());
  }
  // The May 2025 books of the tests below.
  void may() {
    // Each row is there for one rule. The drafts, cancelled charges, reversed payments and voided
    // expenses must stay out of the figures, so a wrong total points to the row that slipped in.
    charge("c1", "p1", "rent", 300, 200, "2025-05-05", "2025-05", "partially_paid");
    charge("c2", "p1", "rent", 300, 0, "2025-05-05", "2025-05", "due");
    charge("c3", "p2", "rent", 300, 0, "2025-05-20", "", "due");  // no period: counts by its due date
    charge("c4", "p1", "rent", 500, 0, "2025-05-05", "2025-05", "draft");
    charge("c5", "p1", "rent", 400, 0, "2025-05-05", "2025-05", "cancelled");
    charge("c6", "p1", "rent", 300, 0, "2025-06-05", "2025-05", "due");  // its period starts in May
    // Deposits are kept apart from rent and receivables. c7 was paid by pay2 in April and given
    // back by the settlement of 2025-05-20, so it is held in between; c8 is still due.
    charge("c7", "p1", "deposit", 500, 500, "2025-04-25", "", "paid");
    charge("c8", "p1", "deposit", 100, 0, "2025-05-01", "", "due");
    charge("c9", "p1", "other", 50, 0, "2025-06-15", "", "due");
    payment("pay1", "p1", 250, 50, "2025-05-06");
    allocate("pay1", "c1", 200);
    payment("pay2", "p1", 500, 0, "2025-04-28");
    allocate("pay2", "c7", 500);
    payment("pay3", "p1", 100, 100, "2025-05-10", "reversed");
    expense("x1", "p1", 150, "2025-05-12");
    expense("x2", "p1", 999, "2025-05-12", true);
    exec("INSERT INTO deposit_settlements (id, lease_id, collected_minor, refunded_minor, withheld_minor, method, "
         "settled_on, created_at) VALUES ('s1', 'l1', 500, 500, 0, 'cash', '2025-05-20', 'x')");
    entry("2025-05-01", "p1", "tenant_receivable", "rent_revenue", 900);
    entry("2025-05-06", "p1", "cash", "tenant_receivable", 200);
    entry("2025-05-06", "p1", "cash", "tenant_prepayment", 50);
    entry("2025-05-12", "p1", "expense_maintenance", "cash", 150);
    // Depreciation and interest must not lower the net operating figure, but the interest was paid
    // from the bank and so lowers the cash balance by 7.
    entry("2025-05-31", "p1", "depreciation_expense", "accumulated_depreciation", 99);
    entry("2025-05-31", "p1", "interest_expense", "bank", 7);
    entry("2025-06-02", "p1", "cash", "late_fee_revenue", 11);  // after the period
    entry("2025-05-03", "p3", "cash", "owner_equity", 1000, "EUR");
  }
  // Sends ownerId only when an owner is given. Parsing the dump again turns the reply into a plain
  // Json whose equality does not depend on the order of keys.
  Json summary(const std::string& start, const std::string& end, const std::string& as_of, Json owner = nullptr) {
    Json args = {{"period", {{"start", start}, {"end", end}}}, {"asOf", as_of}};
    if (!owner.is_null()) args["ownerId"] = owner;
    return Json::parse(ok("dashboard_summary", args).dump());
  }
  // Takes twelve numbers in this order: rent expected, rent settled, total collected, rent
  // collected, expenses, net operating, receivables, overdue, deposits held, deposits due,
  // prepayments, cash. The outstanding rent is worked out as the first less the second.
  static Json figures(const std::string& currency, std::vector<int64_t> v, double rate) {
    return {{"currency", currency}, {"rentExpectedMinor", v[0]}, {"rentSettledMinor", v[1]},
            {"rentOutstandingMinor", v[0] - v[1]}, {"rentCollectionRate", rate}, {"collectedTotalMinor", v[2]},
            {"collectedRentMinor", v[3]}, {"expensesMinor", v[4]}, {"netOperatingMinor", v[5]},
            {"receivablesMinor", v[6]}, {"overdueMinor", v[7]}, {"depositsHeldMinor", v[8]},
            {"depositsDueMinor", v[9]}, {"prepaymentsMinor", v[10]}, {"cashBalanceMinor", v[11]}};
  }
};

TEST_F(Dashboard, NothingInUse) {
  // Rows that refer to others are deleted before those they refer to. With no property and no
  // journal entry left there is no currency to report, so the reply is an empty list and not a row
  // of zeros.
  exec("DELETE FROM leases; DELETE FROM property_ownerships; DELETE FROM property_units; DELETE FROM properties");
  EXPECT_EQ(summary("2025-05-01", "2025-05-31", "2025-05-10").dump(), "[]");
}

TEST_F(Dashboard, FiguresOfAMonth) {
  may();
  // Uses the reply as it came, not summary(), because the order of its keys is checked next and a
  // plain Json would sort them.
  auto all = ok("dashboard_summary", {{"period", {{"start", "2025-05-01"}, {"end", "2025-05-31"}}}, {"asOf", "2025-05-10"}});
  std::vector<std::string> keys;
  for (auto it = all[0].begin(); it != all[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"currency", "rentExpectedMinor", "rentSettledMinor", "rentOutstandingMinor",
                                            "rentCollectionRate", "collectedTotalMinor", "collectedRentMinor",
                                            "expensesMinor", "netOperatingMinor", "receivablesMinor", "overdueMinor",
                                            "depositsHeldMinor", "depositsDueMinor", "prepaymentsMinor",
                                            "cashBalanceMinor"}));
  // Rent 300 + 300 + 300 + 300 (c6), 200 paid: 1200, 200, 1000, 16.7.
  Json expected = Json::array({
      figures("EUR", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000}, 0),
      figures("XOF", {1200, 200, 250, 200, 150, 900 - 150, 100 + 300 + 300, 100 + 300, 0, 100, 50, 200 + 50 - 150 - 7},
              16.7),
  });
  // Receivables stop at the period's end: c1, c2 and c3 give 700, while c6 and c9 fall due in
  // June. Overdue stops at the as-of date, so c3, due on the 20th, is not in the 400.
  EXPECT_EQ(Json::parse(all.dump()), expected);
  // Awa's figures: p1 and p3; Kofi's: p2, and the EUR of the journal with zeros.
  auto awa = summary("2025-05-01", "2025-05-31", "2025-05-10", "awa");
  // Without Kofi's c3 the expected rent is 900, and 200 of 900 is 22.2 percent. Receivables drop
  // to the same 400 that is overdue.
  EXPECT_EQ(awa[1], figures("XOF", {900, 200, 250, 200, 150, 750, 400, 400, 0, 100, 50, 93}, 22.2));
  EXPECT_EQ(awa[0]["cashBalanceMinor"], 1000);
  auto kofi = summary("2025-05-01", "2025-05-31", "2025-05-10", "kofi");
  EXPECT_EQ(kofi, Json::array({figures("EUR", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0),
                               figures("XOF", {300, 0, 0, 0, 0, 0, 300, 0, 0, 0, 0, 0}, 0)}));
  // An owner id that does not exist is no error: each currency still comes, with all figures at 0.
  EXPECT_EQ(summary("2025-05-01", "2025-05-31", "2025-05-10", "nobody"),
            Json::array({figures("EUR", std::vector<int64_t>(12, 0), 0), figures("XOF", std::vector<int64_t>(12, 0), 0)}));
}

TEST_F(Dashboard, PositionsAndPeriods) {
  may();
  // A later as-of date makes the open charges past due; the start after the end leaves the
  // period figures at 0 and the positions at the end date.
  auto later = summary("2025-06-01", "2025-05-31", "2025-07-01")[1];
  // By 2025-07-01 c3 is past due too, so overdue rises from 400 to 700. c6 is also past due by
  // then but stays out, because it falls due after the end date. Cash stays at 93 for the same
  // reason, without the 11 of 2025-06-02.
  EXPECT_EQ(later, figures("XOF", {0, 0, 0, 0, 0, 0, 700, 700, 0, 100, 50, 93}, 0));
  // Before the settlement the deposit is held; before the payment nothing is collected.
  auto april = summary("2025-04-01", "2025-04-30", "2025-04-30")[1];
  // The 500 comes from pay2 of 2025-04-28. In the May figures the settlement has brought the same
  // deposit down to 0.
  EXPECT_EQ(april["depositsHeldMinor"], 500);
  EXPECT_EQ(april["collectedTotalMinor"], 500);
  EXPECT_EQ(april["rentExpectedMinor"], 0);
  // With no rent expected there is nothing to divide by, and the rate is given as 0.
  EXPECT_EQ(april["rentCollectionRate"], 0.0);
}

TEST_F(Dashboard, JournalFiguresBelongToTheOwnerOfEachEntry) {
  // p4 passes from Kofi to Awa on 2025-05-16; an entry without a property is the self owner's;
  // an owner stored on the entry wins over its property's.
  property("p4");
  // The empty start leaves Kofi's ownership open towards the past; the next one begins the day
  // after his ends, so the two neither overlap nor leave a gap.
  held("p4", "kofi", "", "2025-05-15");
  held("p4", "awa", "2025-05-16");
  entry("2025-05-10", "p4", "cash", "rent_revenue", 100);
  entry("2025-05-20", "p4", "bank", "rent_revenue", 20);
  entry("2025-05-21", "p4", "expense_utilities", "mobile_money", 3);
  entry("2025-05-22", std::nullopt, "cash", "other_revenue", 4000);
  entry("2025-04-30", std::nullopt, "tenant_prepayment", "cash", 500);  // before the period: a position only
  // Dated a week after the handover, so by its property alone this entry would be Awa's. Passing
  // kofi when posting is what makes the 60000 his.
  auto stored = draft("2025-05-23", std::string("p4"));
  stored.lines = {line("cash", 60000), line("owner_equity", -60000)};
  ASSERT_TRUE(post_journal_entry(db, "org", stored, std::string_view("kofi")));
  // Picks the XOF row by its code, since p3 brings an EUR row as well, and returns net operating,
  // prepayments and cash in that order.
  auto journal = [&](const std::string& owner) {
    Json all = owner.empty() ? summary("2025-05-01", "2025-05-31", "2025-05-31")
                             : summary("2025-05-01", "2025-05-31", "2025-05-31", owner);
    Json f;
    for (const auto& c : all)
      if (c["currency"] == "XOF") f = c;
    return std::vector<int64_t>{f["netOperatingMinor"].get<int64_t>(), f["prepaymentsMinor"].get<int64_t>(),
                                f["cashBalanceMinor"].get<int64_t>()};
  };
  // The 60000 went to owner_equity, so it raises Kofi's cash but not his net operating figure.
  EXPECT_EQ(journal("kofi"), (std::vector<int64_t>{100, 0, 100 + 60000}));
  EXPECT_EQ(journal("awa"), (std::vector<int64_t>{20 - 3, 0, 20 - 3}));
  // The April entry debits tenant_prepayment, so the position is negative, and it takes 500 off
  // the cash while the net figure of May stays at 4000.
  EXPECT_EQ(journal("self"), (std::vector<int64_t>{4000, -500, 4000 - 500}));
  // The three owners add up to the whole: 100 + 17 + 4000 = 4117 and 60100 + 17 + 3500 = 63617. An
  // entry counted twice or under no owner would break this.
  EXPECT_EQ(journal(""), (std::vector<int64_t>{4117, -500, 63617}));
}

TEST_F(Dashboard, CurrenciesOfArchivedPropertiesOnlyThroughTheJournal) {
  // USD has only an archived property and no entry, so it must be missing below. GBP is just as
  // archived, but its one journal entry brings it in.
  property("p4", "USD", /*archived=*/true);
  property("p5", "GBP", /*archived=*/true);
  entry("2025-05-02", "p5", "cash", "other_revenue", 5, "GBP");
  std::string codes;
  for (const auto& r : summary("2025-05-01", "2025-05-31", "2025-05-10")) codes += r["currency"].get<std::string>() + " ";
  EXPECT_EQ(codes, "EUR GBP XOF ");
}

TEST_F(Dashboard, StatusesFollowTodayNotTheAsOfDate) {
  // The charges start with statuses that do not fit their due dates. The year 2999 keeps two of
  // them in the future whatever day the test runs.
  charge("old", "p1", "rent", 300, 0, "2025-05-05", "2025-05", "due");
  charge("part", "p1", "rent", 300, 100, "2025-04-05", "2025-04", "partially_paid");
  charge("future", "p1", "rent", 300, 100, "2999-01-05", "2999-01", "overdue");
  charge("future2", "p1", "rent", 300, 0, "2999-02-05", "2999-02", "overdue");
  charge("draft", "p1", "rent", 300, 0, "2020-01-05", "2020-01", "draft");
  // Called for its side effect: asking for the summary also refreshes the stored statuses. `old`
  // falls due after this as-of date and must still become overdue.
  summary("2025-05-01", "2025-05-31", "2025-04-01");  // an as-of date in the past
  auto status = [&](const std::string& id) { return text("SELECT status FROM charges WHERE id = '" + id + "'"); };
  EXPECT_EQ(status("old"), "overdue");
  EXPECT_EQ(status("part"), "overdue");
  // Leaving overdue depends on what was paid: 100 of 300 gives partially_paid, nothing paid gives
  // due. A draft is left alone even when its due date is long past.
  EXPECT_EQ(status("future"), "partially_paid");
  EXPECT_EQ(status("future2"), "due");
  EXPECT_EQ(status("draft"), "draft");
  // The result counts the charges changed, not those overdue: only the two of 2999 change, as
  // `old` and `part` were overdue already.
  auto again = refresh_overdue_charges(db, "2999-03-01");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 2);
  EXPECT_EQ(app_error_to_wire(refresh_overdue_charges(db, "2025-13-01").error()), "INVARIANT:INVALID_DATE:asOf");
}

TEST_F(Dashboard, Refusals) {
  Json good = {{"start", "2025-05-01"}, {"end", "2025-05-31"}};
  // All three dates are bad and only the first is named. The checks go start, end, asOf, and the
  // cases that follow mend one date at a time to reach the next.
  EXPECT_EQ(err("dashboard_summary", {{"period", {{"start", "x"}, {"end", "y"}}}, {"asOf", "z"}}),
            "INVARIANT:INVALID_DATE:start");
  EXPECT_EQ(err("dashboard_summary", {{"period", {{"start", "2025-05-01"}, {"end", "y"}}}, {"asOf", "z"}}),
            "INVARIANT:INVALID_DATE:end");
  EXPECT_EQ(err("dashboard_summary", {{"period", good}, {"asOf", "2025-02-29"}}), "INVARIANT:INVALID_DATE:asOf");
  // A missing field is refused while the arguments are read, with a message of another form than
  // that of a bad date.
  EXPECT_EQ(err("dashboard_summary", {{"period", {{"start", "2025-05-01"}}}, {"asOf", "2025-05-01"}}),
            "invalid args `period` for command `dashboard_summary`: missing field `end`");
  EXPECT_EQ(err("dashboard_summary", {{"period", good}}),
            "invalid args `asOf` for command `dashboard_summary`: command dashboard_summary missing required key asOf");
  // The dates are valid here, so the call gets as far as looking for the organization. The deletes
  // again go from the referring rows to those referred to.
  exec("DELETE FROM leases; DELETE FROM tenants; DELETE FROM property_ownerships; DELETE FROM property_units; "
       "DELETE FROM properties; DELETE FROM owners; DELETE FROM organizations");
  EXPECT_EQ(err("dashboard_summary", {{"period", good}, {"asOf", "2025-05-01"}}), "NOT_FOUND:organization");
}

TEST(DashboardRate, OneDecimalHalvesAwayFromZero) {
  EXPECT_EQ(collection_rate(200, 900), 22.2);
  EXPECT_EQ(collection_rate(2, 3), 66.7);
  // 1 of 16 is exactly 6.25 percent, a true half at one decimal: rounding away from zero gives
  // 6.3, where rounding to even would give 6.2.
  EXPECT_EQ(collection_rate(1, 16), 6.3);
  // An expected amount of zero or less gives 0 instead of a division, whatever was settled.
  EXPECT_EQ(collection_rate(5, 0), 0.0);
  EXPECT_EQ(collection_rate(5, -1), 0.0);
  EXPECT_EQ(collection_rate(900, 900), 100.0);
}

}  // namespace
