// A lease's end with its preview and charge cancellations, its cancellation, and the settlement of
// its deposit.
#include "commands_fixture.h"

#include <algorithm>

#include "tenants/lease_end.h"

using namespace qm::testing;

namespace {

// The fixture puts rows into the state a test needs, partly through commands and partly with
// direct SQL, then sends a command and compares the answer, the rows or a snapshot. Direct SQL is
// what lets a test set a status or a paid amount without going through the command that would
// normally produce it.
class LeaseEnd : public CommandsTest {
 protected:
  // The order matters: the property needs the organization's own owner, and the lease needs both
  // the tenant T1 and the unit P1-A. Each test therefore starts with L1 active, without a planned
  // end, on an occupied unit, with P1-B and P1-C still free.
  void SetUp() override {
    CommandsTest::SetUp();
    save_org();
    add_property("P1", "Villa Sud", self_owner_id(), "multi", "apartment_building", {"A", "B", "C"});
    exec("UPDATE property_units SET unit_type = 'apartment'");
    exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
         "('T1', '" + org_id() + "', 'Koffi', 'Awa', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    lease("L1", "P1-A");
  }

  // An active lease on `unit` from 2026-01-01, its unit occupied.
  void lease(const std::string& id, const std::string& unit, const std::string& ends_on = "NULL",
             const std::string& status = "active", const std::string& notes = "NULL") {
    // `ends_on` and `notes` are pasted in as raw SQL, so a caller passes either NULL or a literal
    // with its own quotes, such as "'2026-12-31'". The other arguments are quoted here and must
    // come without quotes.
    exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, ends_on, monthly_rent_minor, "
         "charge_tracking_starts_on, notes, created_at, updated_at) VALUES ('" + id + "', '" + unit + "', 'T1', '" +
         status + "', '2026-01-01', " + ends_on + ", 100000, '2026-01-01', " + notes +
         ", '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    // A lease stored with another status leaves its unit alone, so a test can put an ended lease
    // and an active one on the same unit and still know which of them set the occupancy.
    if (status == "active") exec("UPDATE property_units SET occupancy_status = 'occupied' WHERE id = '" + unit + "'");
  }

  // Stores a charge of lease `lease_id` with its issuing entry; a rent has a month's period.
  std::string charge(const std::string& id, const std::string& category, int64_t amount, const std::string& due,
                     const std::string& lease_id = "L1") {
    // The charge carries no status or paid amount here. Tests that need one overwrite it
    // afterwards with an update.
    Json c = {{"id", id}, {"propertyId", "P1"}, {"leaseId", lease_id}, {"category", category},
              {"description", category + " " + due}, {"currency", "XOF"}, {"amountMinor", amount}, {"dueDate", due}};
    if (category == "rent") {
      // The first eight characters keep the year, the month and the dash: a rent due on 2026-04-05
      // runs from 2026-04-01 to 2026-04-28. Day 28 exists in every month, so the period is valid
      // whatever the due date.
      c["periodStart"] = due.substr(0, 8) + "01";
      c["periodEnd"] = due.substr(0, 8) + "28";
    }
    std::string role = category == "deposit" ? "security_deposit_liability" : category == "fee" ? "late_fee_revenue" : "rent_revenue";
    // The entry is dated on the period start when there is one and on the due date otherwise: the
    // rent due 2026-04-05 is posted on 2026-04-01, a deposit due 2026-01-01 on that same day.
    Json entry = {{"entryDate", c.value("periodStart", due)}, {"currency", "XOF"}, {"description", "x"}, {"sourceType", ""},
                  {"sourceId", ""}, {"propertyId", "P1"},
                  {"lines", Json::array({{{"role", "tenant_receivable"}, {"accountCode", "411"}, {"debitMinor", amount},
                                          {"leaseId", lease_id}},
                                         {{"role", role}, {"accountCode", "7073"}, {"creditMinor", amount}}})}};
    // Going through the command stores the charge and its receivable line together. That is what
    // makes receivable_balance() and open_total() start out equal, so a later difference comes
    // from the step under test.
    ok("insert_charges", {{"items", Json::array({{{"charge", c}, {"entry", entry}}})}, {"asOf", "2026-01-01"}});
    return id;
  }
  // Marks `paid` of a charge as received (the status follows).
  void paid(const std::string& id, int64_t paid, const std::string& status) {
    // Only the charge row changes and no journal line is written. After this call open_total()
    // falls but receivable_balance() does not, so the two must not be compared in a test that uses
    // it.
    exec("UPDATE charges SET amount_paid_minor = " + std::to_string(paid) + ", status = '" + status + "' WHERE id = '" +
         id + "'");
  }
  // The reversal of a charge as the interface builds it.
  static Json reversal(const std::string& id, int64_t amount, const std::string& date = "2026-03-31",
                       const std::string& currency = "XOF", const std::string& lease = "L1") {
    // The two lines mirror the issuing entry: revenue is debited and the receivable credited with
    // the full amount. The source given here is deliberately not the one expected in the journal,
    // which lets a test see that the command sets its own. The revenue role is used for a deposit
    // too; a test that cares about the liability replaces the lines.
    return {{"chargeId", id},
            {"entry", {{"entryDate", date}, {"currency", currency}, {"description", "Annulation"},
                       {"sourceType", "charge"}, {"sourceId", "foreign"}, {"propertyId", "P1"},
                       {"lines", Json::array({{{"role", "rent_revenue"}, {"accountCode", "7073"}, {"debitMinor", amount}},
                                              {{"role", "tenant_receivable"}, {"accountCode", "411"}, {"creditMinor", amount},
                                               {"leaseId", lease}}})}}}};
  }
  // `cancellations` is passed through untouched, so a test can send a JSON null as well as an
  // array.
  Json end_input(const std::string& ended_on, Json cancellations, const std::string& id = "L1") {
    return {{"input", {{"leaseId", id}, {"endedOn", ended_on}, {"cancellations", cancellations}}}};
  }
  // The order of the answer is kept, so comparing the result also checks the sorting of the list.
  std::vector<std::string> ids(const Out& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c["id"].get<std::string>());
    return out;
  }
  // Everything a refused write must leave as it was.
  Json snapshot() {
    // Including updated_at catches a write that puts back the same values. For the tables that are
    // only added to, a row count is enough. A test takes one snapshot before the refusals and
    // compares it after them, which shows that a failure halfway through was rolled back.
    return {rows("SELECT id, status, ends_on, ended_at, notes, updated_at FROM leases ORDER BY id"),
            rows("SELECT id, occupancy_status, updated_at FROM property_units ORDER BY id"),
            rows("SELECT id, status, cancelled_at, cancellation_reason, updated_at FROM charges ORDER BY id"),
            count("SELECT count(*) FROM journal_entries"), count("SELECT count(*) FROM journal_lines"),
            count("SELECT count(*) FROM deposit_settlements"), count("SELECT count(*) FROM audit_events")};
  }
  // Debits minus credits over all leases, with 0 for an empty journal. Issuing 100000 and 100
  // gives 100100, and reversing both brings it back to 0.
  int64_t receivable_balance() {
    return count("SELECT coalesce(sum(debit_minor - credit_minor), 0) FROM journal_lines WHERE role = 'tenant_receivable'");
  }
  // The same amount seen from the charges: what remains unpaid on those not cancelled. A
  // cancellation that changed the charge without posting its entry, or the reverse, would make the
  // two totals differ.
  int64_t open_total() {
    return count("SELECT coalesce(sum(amount_minor - amount_paid_minor), 0) FROM charges WHERE status <> 'cancelled'");
  }
  // The day comes from the core's own function, so the tests agree with the commands on what today
  // is. The result is dereferenced unchecked, so the organization must already be saved.
  std::string today() {
    return *with_db(state(), [](sqlite3* db) -> qm::Result<std::string> { return qm::today_for_organization(db); });
  }
  // The trigger makes the audit insert fail while the other writes of the command succeed, which
  // is how a test proves that they share one transaction. It stays active until dropped, so a test
  // that goes on to successful writes must drop it first.
  void audit_down() {
    exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  }
};

// Each case isolates one reason for a charge to be cancelled, kept or left out. With the end on
// 2026-03-31, an unpaid rent goes only if its period starts after that day, an unpaid deposit goes
// whatever its date, and anything partly paid stays.
TEST_F(LeaseEnd, ThePreviewSplitsTheOpenChargesAtTheEndDate) {
  lease("L2", "P1-B");
  struct Case {
    std::string id, category, due;
    int64_t paid;
    std::string status, list;  // "cancel", "kept" or "" for neither
  } cases[] = {
      {"r-mar", "rent", "2026-03-31", 0, "overdue", "kept"},      // its period starts before the end
      {"r-apr", "rent", "2026-04-01", 0, "due", "cancel"},        // the next day
      {"r-may", "rent", "2026-05-05", 100, "partially_paid", "kept"},
      {"d-jan", "deposit", "2026-01-01", 0, "overdue", "cancel"},  // whatever its date
      {"d-feb", "deposit", "2026-02-01", 50, "partially_paid", "kept"},
      {"f-jun", "fee", "2026-06-01", 0, "due", "kept"},            // no period
      {"r-jun", "rent", "2026-06-05", 0, "draft", ""},
      {"r-jul", "rent", "2026-07-05", 100000, "paid", ""},
      {"r-aug", "rent", "2026-08-05", 0, "cancelled", ""},
  };
  // Every charge is first issued as an ordinary one of 100000, then forced into the state of its
  // case, so states such as draft or paid need no commands of their own.
  for (const auto& c : cases) {
    charge(c.id, c.category, 100000, c.due);
    exec("UPDATE charges SET amount_paid_minor = " + std::to_string(c.paid) + ", status = '" + c.status +
         "' WHERE id = '" + c.id + "'");
  }
  // This rent would qualify for cancellation by its date, so it would show up below if the preview
  // did not filter by lease. It is used again as the only charge of L2.
  charge("other-lease", "rent", 100000, "2026-09-05", "L2");
  // In the preview (as in the end) a rent of March 2026 starts on 2026-03-01: set it on the end date.
  exec("UPDATE charges SET period_start = '2026-03-31', period_end = '2026-04-27' WHERE id = 'r-mar'");

  // The chosen date sits exactly between two cases: r-mar starts on 2026-03-31 and is kept, r-apr
  // starts on 2026-04-01 and is cancelled.
  auto preview = ok("lease_end_preview", {{"leaseId", "L1"}, {"endedOn", "2026-03-31"}});
  std::vector<std::string> cancel, kept;
  for (const auto& c : cases) {
    if (c.list == "cancel") cancel.push_back(c.id);
    if (c.list == "kept") kept.push_back(c.id);
  }
  // The expected ids are put in due date order, the order the preview must answer in. ISO dates
  // sort correctly as text, and the due dates of the cases all differ, so no tie can make the
  // order vary. The cancel list becomes d-jan, r-apr and the kept list d-feb, r-mar, r-may, f-jun.
  auto by_due = [&](std::vector<std::string> v) {
    std::sort(v.begin(), v.end(), [&](const std::string& a, const std::string& b) {
      auto due = [&](const std::string& id) {
        for (const auto& c : cases) if (c.id == id) return c.due;
        return std::string();
      };
      return due(a) < due(b);
    });
    return v;
  };
  EXPECT_EQ(ids(preview["chargesToCancel"]), by_due(cancel));
  EXPECT_EQ(ids(preview["chargesKept"]), by_due(kept));
  // Only the 50 paid on d-feb counts. The 100 paid on r-may belongs to a rent, and d-jan has
  // received nothing.
  EXPECT_EQ(preview["depositCollectedMinor"], 50);
  EXPECT_EQ(preview["depositSettledMinor"], 0);
  EXPECT_EQ(preview["chargesToCancel"][0]["amountMinor"], 100000);  // full Charge records

  // The date is checked before the lease is looked up; the status plays no part.
  EXPECT_EQ(err("lease_end_preview", {{"leaseId", "nope"}, {"endedOn", "2026-02-30"}}), "INVARIANT:INVALID_DATE:endedOn");
  EXPECT_EQ(err("lease_end_preview", {{"leaseId", "nope"}, {"endedOn", "2026-03-31"}}), "NOT_FOUND:lease");
  exec("UPDATE leases SET status = 'ended' WHERE id = 'L2'");
  EXPECT_EQ(ids(ok("lease_end_preview", {{"leaseId", "L2"}, {"endedOn", "2026-03-31"}})["chargesToCancel"]),
            std::vector<std::string>{"other-lease"});
}

// With an end on 2026-03-31 both charges must go: R1 because its period starts on 2026-04-01, D1
// because nothing was paid on it. The accepted list is therefore exactly these two, in any order.
TEST_F(LeaseEnd, TheCancellationListMustNameExactlyTheChargesToCancel) {
  charge("R1", "rent", 100000, "2026-04-05");
  charge("D1", "deposit", 100, "2026-01-01");
  const Json before = snapshot();
  Json r1 = reversal("R1", 100000), d1 = reversal("D1", 100);
  // Only the letter case of the currency differs, which shows that the comparison is exact.
  Json lower = reversal("R1", 100000, "2026-03-31", "xof");
  Json partial = reversal("R1", 100000);
  // The two added lines keep the entry balanced at 100010 on each side, but the receivable is
  // released by only 100000 - 10 = 99990. The refusal thus comes from the release check and not
  // from the balance check.
  partial["entry"]["lines"].push_back({{"role", "tenant_receivable"}, {"accountCode", "411"}, {"debitMinor", 10}, {"leaseId", "L1"}});
  partial["entry"]["lines"].push_back({{"role", "rent_revenue"}, {"accountCode", "7073"}, {"creditMinor", 10}});
  Json unbalanced = reversal("R1", 100000);
  // The receivable line still credits the full 100000, so the entry passes the release check and
  // is stopped by the balance check.
  unbalanced["entry"]["lines"][0]["debitMinor"] = 1;
  struct Case {
    Json list;
    std::string error;
  } cases[] = {
      {Json::array(), "INVARIANT:CHARGE_CANCELLATIONS_MISMATCH"},
      {Json::array({r1}), "INVARIANT:CHARGE_CANCELLATIONS_MISMATCH"},
      {Json::array({r1, r1}), "INVARIANT:CHARGE_CANCELLATIONS_MISMATCH"},           // one twice, the other missing
      {Json::array({r1, d1, r1}), "INVARIANT:CHARGE_CANCELLATIONS_MISMATCH"},       // both, and one again
      {Json::array({r1, d1, reversal("X", 5)}), "INVARIANT:CHARGE_CANCELLATIONS_MISMATCH"},
      {Json::array({d1, lower}), "INVARIANT:cancellation entry currency mismatch"},  // after D1 was applied
      {Json::array({partial, d1}), "INVARIANT:cancellation entry must release the full charge amount"},
      {Json::array({d1, unbalanced}), "INVARIANT:unbalanced entry: debit 1 \xE2\x89\xA0 credit 100000"},
  };
  for (const auto& c : cases) {
    // Some cases fail on their second cancellation, once the first has been applied. The snapshot
    // on the next line then shows that the first was undone as well.
    EXPECT_EQ(err("end_lease", end_input("2026-03-31", c.list)), c.error) << c.list.dump();
    EXPECT_EQ(snapshot(), before) << c.list.dump();
  }
  // A null list is the decoder's refusal; an absent one is empty.
  Json null_list = end_input("2026-03-31", nullptr);
  EXPECT_NE(err("end_lease", null_list).find("expected a sequence"), std::string::npos);
  // Without the key the list decodes as empty, and the refusal is then the ordinary mismatch,
  // because two charges are waiting to be cancelled.
  null_list["input"].erase("cancellations");
  EXPECT_EQ(err("end_lease", null_list), "INVARIANT:CHARGE_CANCELLATIONS_MISMATCH");

  // Another order than the due dates, a receivable released on two lines of 60 and 40, a foreign
  // source: accepted, posted in the list's order as reversals of their charges.
  Json split = reversal("D1", 100);
  // The release check has to add up the receivable lines: 60 + 40 gives the full 100, while
  // neither line alone would do.
  split["entry"]["lines"] = Json::array({{{"role", "security_deposit_liability"}, {"accountCode", "165"}, {"debitMinor", 100}},
                                         {{"role", "tenant_receivable"}, {"accountCode", "411"}, {"creditMinor", 60}, {"leaseId", "L1"}},
                                         {{"role", "tenant_receivable"}, {"accountCode", "411"}, {"creditMinor", 40}, {"leaseId", "L1"}}});
  auto ended = ok("end_lease", end_input("2026-03-31", Json::array({r1, split})));
  EXPECT_EQ(ended["status"], "ended");
  // The filter drops the two issuing entries, whose source is the charge itself. Sorting by rowid
  // shows the order of posting, which follows the list sent and not the due dates.
  EXPECT_EQ(rows("SELECT source_type, source_id, entry_date FROM journal_entries WHERE source_type <> 'charge' ORDER BY rowid"),
            Json::parse(R"([["charge_cancellation","R1","2026-03-31"],["charge_cancellation","D1","2026-03-31"]])"));
  EXPECT_EQ(rows("SELECT id, status, cancelled_at, cancellation_reason FROM charges ORDER BY id"),
            Json::parse(R"([["D1","cancelled","2026-03-31","Bail clos"],["R1","cancelled","2026-03-31","Bail clos"]])"));
  // Both sides are 0 here: the journal went from 100100 back to 0, and the cancelled charges no
  // longer count as open.
  EXPECT_EQ(receivable_balance(), open_total());
  EXPECT_EQ(audit("action = 'ended'"),
            Json::parse(R"([["lease","L1","ended","{\"cancelledCharges\":2,\"currency\":\"XOF\",\"endedOn\":\"2026-03-31\"}"]])"));
}

// None of these leases has a charge, so the empty list is the exact list and the end goes through.
// That leaves the planned end and the unit as the only things to watch.
TEST_F(LeaseEnd, TheEndSetsThePlannedEndAndFreesTheUnit) {
  lease("L2", "P1-B", "'2026-12-31'");
  lease("L3", "P1-C", "'2026-02-28'");
  // The end makes the unit vacant even when it was not marked as occupied, unlike the cancellation
  // of a lease, which leaves an unavailable unit as it is.
  exec("UPDATE property_units SET occupancy_status = 'unavailable' WHERE id = 'P1-C'");
  struct Case {
    std::string lease, ended_on, ends_on;
  } cases[] = {
      {"L1", "2026-01-01", "2026-01-01"},  // no planned end; the start date itself is accepted
      {"L2", "2026-06-30", "2026-06-30"},  // a later planned end is replaced
      {"L3", "2026-06-30", "2026-02-28"},  // an earlier one stays
  };
  for (const auto& c : cases) {
    auto out = ok("end_lease", end_input(c.ended_on, Json::array(), c.lease));
    EXPECT_EQ(out["status"], "ended") << c.lease;
    EXPECT_EQ(out["endedAt"], c.ended_on) << c.lease;
    EXPECT_EQ(out["endsOn"], c.ends_on) << c.lease;
  }
  EXPECT_EQ(rows("SELECT occupancy_status FROM property_units ORDER BY id"), Json::parse(R"([["vacant"],["vacant"],["vacant"]])"));
  EXPECT_EQ(rows("SELECT count(*) FROM audit_events WHERE action = 'ended' AND details_json LIKE '%\"cancelledCharges\":0%'"),
            Json::parse("[[3]]"));
  // A date sent in a loose form is stored in its canonical one.
  lease("L4", "P1-A");
  EXPECT_EQ(ok("end_lease", end_input(" 2026-3-5", Json::array(), "L4"))["endedAt"], "2026-03-05");
}

// Most cases break more than one rule, so the error returned tells which check runs first. For
// example, the unknown lease with month 13 fails on the date, and L9 fails on its status although
// its date is also before the start.
TEST_F(LeaseEnd, EndRefusalsInTheirOrderChangeNothing) {
  charge("R1", "rent", 100000, "2026-04-05");
  lease("L9", "P1-B", "NULL", "ended");
  const Json before = snapshot();
  struct Case {
    std::string lease, ended_on, error;
  } cases[] = {
      {"nope", "2026-13-01", "INVARIANT:INVALID_DATE:endedOn"},
      {"nope", "2026-03-31", "NOT_FOUND:lease"},
      {"L9", "2025-01-01", "INVARIANT:lease is not active"},  // the status comes before the date
      {"L1", "2025-12-31", "INVARIANT:ENDS_BEFORE_START:endedOn"},
      {"L1", "2026-03-31", "INVARIANT:CHARGE_CANCELLATIONS_MISMATCH"},
  };
  // The same empty list is sent each time. It is wrong for L1 as long as R1 is open, yet the
  // mismatch appears only once the lease, its status and the date have passed.
  for (const auto& c : cases) EXPECT_EQ(err("end_lease", end_input(c.ended_on, Json::array(), c.lease)), c.error) << c.lease;
  EXPECT_EQ(snapshot(), before);

  // A reversal inside a closed period refuses the whole end.
  exec("INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at) VALUES "
       "('C1', '" + self_owner_id() + "', 'XOF', '2026-03-01', '2026-03-31', '2026-04-01T00:00:00.000Z')");
  auto closed = err("end_lease", end_input("2026-03-31", Json::array({reversal("R1", 100000)})));
  // Finding the prefix at position 0 means that the message starts with it. Only the code and the
  // two bounds of the period are fixed by the test, not what follows them.
  EXPECT_EQ(closed.rfind("INVARIANT:PERIOD_CLOSED:2026-03-01|2026-03-31|", 0), 0u) << closed;
  EXPECT_EQ(snapshot(), before);
  // The closing must go before the next step, or it would refuse the end first and the audit
  // failure would never be reached.
  exec("DELETE FROM owner_closings");

  // A forced audit failure leaves every table as it was.
  audit_down();
  // The list is correct this time, so the refusal can only come from the audit insert. The text of
  // the error is left open.
  EXPECT_NE(err("end_lease", end_input("2026-03-31", Json::array({reversal("R1", 100000)}))), "");
  EXPECT_EQ(snapshot(), before);
  exec("DROP TRIGGER audit_down");

  // A charge issued between the preview and the end: the list of the preview no longer matches.
  auto preview = ok("lease_end_preview", {{"leaseId", "L1"}, {"endedOn", "2026-03-31"}});
  // An assertion that stops the test, since the steps below mean nothing unless the first preview
  // named R1 alone.
  ASSERT_EQ(ids(preview["chargesToCancel"]), std::vector<std::string>{"R1"});
  charge("R2", "rent", 100000, "2026-05-05");
  // The command works out the list again from the current charges instead of relying on the
  // earlier preview. The caller has to ask for a new preview, which then names both rents.
  EXPECT_EQ(err("end_lease", end_input("2026-03-31", Json::array({reversal("R1", 100000)}))),
            "INVARIANT:CHARGE_CANCELLATIONS_MISMATCH");
  EXPECT_EQ(ids(ok("lease_end_preview", {{"leaseId", "L1"}, {"endedOn", "2026-03-31"}})["chargesToCancel"]),
            (std::vector<std::string>{"R1", "R2"}));
}

// The core functions are called directly because the change has to fall between the reading of the
// charges and their update, a moment that cannot be reached from outside a command.
TEST_F(LeaseEnd, ACancellationOfAChargeNoLongerOpenIsRefused) {
  // The guard of the update: a charge read as open but paid since leaves the list unmatched.
  charge("R1", "rent", 100000, "2026-04-05");
  const std::string org = org_id();
  auto r = with_db(state(), [&](sqlite3* db) -> qm::Status {
    auto charges = qm::charges_to_cancel_at_end(db, "L1", "2026-03-31");
    if (!charges) return qm::fail(charges.error());
    // The charges read above still show R1 as unpaid, while its row now has 1 paid. The list sent
    // matches what was read, so only the update's own condition can notice the change.
    if (auto s = qm::sql::exec(db, "UPDATE charges SET amount_paid_minor = 1, status = 'partially_paid'"); !s) return s;
    qm::ChargeCancellation c;
    c.charge_id = "R1";
    // The decoder returns a value only when it fails, so an empty result means that the entry was
    // read.
    EXPECT_FALSE(qm::wire::decode(reversal("R1", 100000)["entry"], c.entry).has_value());
    return qm::apply_charge_cancellations(db, org, *charges, {c}, "2026-03-31", "Bail clos");
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(qm::app_error_to_wire(r.error()), "INVARIANT:CHARGE_CANCELLATIONS_MISMATCH");
}

// The cases run from the reason to the lease, its status, its history and finally the list, each
// input failing at a later check than the one before.
TEST_F(LeaseEnd, CancelRefusalsInTheirOrder) {
  charge("R1", "rent", 100000, "2026-04-05");
  // LC is cancelled and also has a confirmed payment, so two refusals apply. The expected one
  // shows that the status is looked at before the history.
  lease("LC", "P1-B", "NULL", "cancelled");
  exec("INSERT INTO payments (id, organization_id, property_id, lease_id, method, currency, amount_minor, received_on, "
       "idempotency_key, status, created_at) VALUES ('PAY', '" + org_id() + "', 'P1', 'LC', 'cash', 'XOF', 10, "
       "'2026-03-01', 'k', 'confirmed', '2026-03-01T00:00:00.000Z')");
  lease("LP", "P1-C");  // one of its charges has something paid
  charge("RP", "rent", 100000, "2026-02-05", "LP");
  paid("RP", 10, "partially_paid");
  const Json before = snapshot();
  // The list is empty by default, which is enough for every refusal that comes before the
  // comparison with the open charges.
  auto input = [](const std::string& id, const std::string& reason, Json list = Json::array()) {
    return Json{{"input", {{"leaseId", id}, {"reason", reason}, {"cancellations", list}}}};
  };
  // The reason is trimmed before it is measured: "  abcd  " has 4 characters left of the 5
  // required. "été" has 3 characters but 5 bytes in UTF-8, so a count of bytes would have let it
  // through.
  struct Case {
    Json in;
    std::string error;
  } cases[] = {
      {input("nope", "  abcd  "), "INVARIANT:TOO_SHORT:reason|5"},
      {input("nope", "été"), "INVARIANT:TOO_SHORT:reason|5"},  // characters, not bytes
      {input("nope", "Erreur"), "NOT_FOUND:lease"},
      {input("LC", "Erreur"), "INVARIANT:LEASE_ALREADY_CANCELLED"},  // even with history
      {input("LP", "Erreur"), "INVARIANT:LEASE_HAS_HISTORY"},
      {input("L1", "Erreur"), "INVARIANT:CHARGE_CANCELLATIONS_MISMATCH"},
      {input("L1", "Erreur", Json::array({reversal("R1", 100000, "2026-03-31", "EUR")})),
       "INVARIANT:cancellation entry currency mismatch"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("cancel_lease", c.in), c.error) << c.in.dump();
  EXPECT_EQ(snapshot(), before);
  audit_down();
  // This input would be accepted without the trigger, so the error and the unchanged snapshot come
  // from the failed audit alone.
  EXPECT_NE(err("cancel_lease", input("L1", "Erreur", Json::array({reversal("R1", 100000, today())}))), "");
  EXPECT_EQ(snapshot(), before);
}

// Both charges are unpaid, so the lease counts as having no history and can be cancelled. Every
// open charge has to be listed here, with no end date to split them.
TEST_F(LeaseEnd, CancelMarksTheLeaseAppendsTheReasonAndFreesAnActiveLeasesUnit) {
  charge("R1", "rent", 100000, "2026-04-05");
  charge("D1", "deposit", 500, "2026-01-01");
  exec("UPDATE leases SET notes = 'Signé en agence' WHERE id = 'L1'");
  auto out = ok("cancel_lease", {{"input", {{"leaseId", "L1"}, {"reason", "  Créé par erreur  "},
                                            {"cancellations", Json::array({reversal("D1", 500, today()),
                                                                           reversal("R1", 100000, today())})}}}});
  EXPECT_EQ(out["status"], "cancelled");
  EXPECT_EQ(out["notes"], "Signé en agence\nAnnulé : Créé par erreur");
  EXPECT_EQ(out["endsOn"], nullptr);
  const std::string ended_at = out["endedAt"];
  // A form such as 2026-04-02T00:00:00.000Z has 24 characters, while end_lease stores a plain date
  // of 10 in the same field.
  EXPECT_EQ(ended_at.size(), 24u) << ended_at;  // an instant, not a date
  EXPECT_EQ(ended_at.back(), 'Z');
  EXPECT_EQ(rows("SELECT occupancy_status FROM property_units WHERE id = 'P1-A'"), Json::parse(R"([["vacant"]])"));
  // DISTINCT reduces the two charges to one row only if all three columns agree, so a single
  // expected row checks both. Their cancellation carries today's date and the trimmed reason.
  EXPECT_EQ(rows("SELECT DISTINCT status, cancelled_at, cancellation_reason FROM charges"),
            Json::parse("[[\"cancelled\",\"" + today() + "\",\"Bail annulé : Créé par erreur\"]]"));
  EXPECT_EQ(receivable_balance(), open_total());
  EXPECT_EQ(audit("action = 'cancelled' AND entity_type = 'lease'"),
            Json::parse(R"([["lease","L1","cancelled","{\"cancelledCharges\":2,\"reason\":\"Créé par erreur\"}"]])"));

  // An ended lease without history: no notes before, its unit untouched though another lease holds it.
  lease("L2", "P1-B", "'2026-02-28'", "ended");
  // L3 is stored after L2 and marks P1-B as occupied. Cancelling the ended L2 must not free a unit
  // that now belongs to another lease.
  lease("L3", "P1-B");
  auto ended = ok("cancel_lease", {{"input", {{"leaseId", "L2"}, {"reason", "Doublon"}}}});
  // The line break is added even when there is no earlier note, so the text starts with it.
  EXPECT_EQ(ended["notes"], "\nAnnulé : Doublon");
  EXPECT_EQ(rows("SELECT occupancy_status FROM property_units WHERE id = 'P1-B'"), Json::parse(R"([["occupied"]])"));
  // An active lease whose unit is not occupied leaves the unit as it is.
  exec("UPDATE property_units SET occupancy_status = 'unavailable' WHERE id = 'P1-B'");
  // The values are read by position, lease then reason, and the missing third one counts as an
  // empty list.
  ok("cancel_lease", {{"input", Json::array({"L3", "Doublon"})}});  // the array form
  EXPECT_EQ(rows("SELECT occupancy_status FROM property_units WHERE id = 'P1-B'"), Json::parse(R"([["unavailable"]])"));
}

// These tests start where a settlement becomes possible: the lease is over and its deposit was
// collected.
class Deposits : public LeaseEnd {
 protected:
  // L1 ended on 2026-03-31 holding a deposit of 500.
  void SetUp() override {
    // The deposit has to be paid before the end. Left unpaid, D1 would belong to the charges to
    // cancel, and the empty list sent two lines later would be refused.
    LeaseEnd::SetUp();
    charge("D1", "deposit", 500, "2026-01-01");
    paid("D1", 500, "paid");
    ok("end_lease", end_input("2026-03-31", Json::array()));
  }
  // The entry of a settlement: the liability released, the refund out of cash, the rest revenue.
  static Json entry(int64_t held, int64_t refund, const std::string& currency = "XOF") {
    // The debit always releases what is held, and the credits share it between refund and revenue.
    // entry(500, 400) credits 400 and 100, while entry(300, 0) has no cash line and credits 300 to
    // revenue.
    Json lines = Json::array({{{"role", "security_deposit_liability"}, {"accountCode", "165"}, {"debitMinor", held}}});
    if (refund > 0) lines.push_back({{"role", "cash"}, {"accountCode", "571"}, {"creditMinor", refund}});
    if (held > refund) lines.push_back({{"role", "other_revenue"}, {"accountCode", "758"}, {"creditMinor", held - refund}});
    return {{"entryDate", "2026-04-02"}, {"currency", currency}, {"description", "Restitution"},
            {"sourceType", "x"}, {"sourceId", "pending"}, {"propertyId", "P1"}, {"lines", lines}};
  }
  static Json input(Json over = Json::object()) {
    Json in = {{"leaseId", "L1"}, {"refundedMinor", 400}, {"withheldMinor", 100}, {"method", "cash"},
               {"settledOn", "2026-04-02"}, {"note", "Serrure"}, {"entry", entry(500, 400)}};
    // Keys are replaced whole and not merged in depth, so a case that changes the entry has to
    // supply all of it.
    in.update(over);
    // The entry is dated on the settlement day, as the screen builds it.
    if (in["entry"].is_object() && in["settledOn"].is_string()) in["entry"]["entryDate"] = in["settledOn"];
    return {{"input", in}};
  }
};

// Each case changes the valid input just enough to reach one check. L2 has a deposit but is still
// active, and L3 is ended but has collected nothing, so the two refusals about the lease stay
// distinct.
TEST_F(Deposits, RefusalsInTheirOrderLeaveNoRow) {
  lease("L2", "P1-B");
  charge("D2", "deposit", 500, "2026-01-01", "L2");
  paid("D2", 500, "paid");
  lease("L3", "P1-C", "NULL", "ended");
  const Json before = snapshot();
  Json short_cash = entry(500, 400);
  // 399 + 101 still makes 500, so the entry balances and releases the whole deposit. Only the cash
  // line disagrees with the refund of 400.
  short_cash["lines"][1]["creditMinor"] = 399;
  short_cash["lines"][2]["creditMinor"] = 101;
  Json half_release = entry(500, 400);
  // The credits become 400 - 150 = 250 and match the debit, so the entry balances while releasing
  // only half of the 500 held.
  half_release["lines"][0]["debitMinor"] = 250;
  half_release["lines"][2]["creditMinor"] = -150;
  Json unbalanced = entry(500, 400);
  // 400 + 99 makes 499 against a debit of 500. The release and the cash are both right, which
  // leaves the balance as the only fault.
  unbalanced["lines"][2]["creditMinor"] = 99;
  struct Case {
    // The amounts have an order of their own. A refund of -1 is refused as negative before the
    // total is compared, and INT64_MAX plus 100 cannot be held in 64 bits, so it is reported as
    // out of range instead of wrapping around.
    Json over;
    std::string error;
  } cases[] = {
      {{{"leaseId", "nope"}, {"settledOn", "2026-04-31"}}, "INVARIANT:INVALID_DATE:settledOn"},
      {{{"leaseId", "nope"}}, "NOT_FOUND:lease"},
      {{{"leaseId", "L2"}}, "INVARIANT:DEPOSIT_LEASE_NOT_ENDED"},  // active, with a deposit collected
      {{{"leaseId", "L3"}}, "INVARIANT:DEPOSIT_NOTHING_TO_SETTLE"},
      {{{"refundedMinor", -1}, {"withheldMinor", 900}}, "INVARIANT:NEGATIVE:refundedMinor"},
      {{{"withheldMinor", -1}}, "INVARIANT:NEGATIVE:withheldMinor"},
      {{{"refundedMinor", 300}}, "INVARIANT:DEPOSIT_TOTAL_MISMATCH:500"},
      {{{"refundedMinor", INT64_MAX}}, "INVARIANT:AMOUNT_OUT_OF_RANGE:refundedMinor"},
      {{{"method", nullptr}}, "INVARIANT:DEPOSIT_METHOD_REQUIRED:method"},
      {{{"settledOn", "2999-01-01"}}, "INVARIANT:PAYMENT_IN_FUTURE:settledOn"},
      {{{"entry", entry(500, 400, "EUR")}}, "INVARIANT:settlement entry currency mismatch"},
      {{{"entry", half_release}}, "INVARIANT:settlement entry must release the full collected deposit"},
      {{{"entry", short_cash}}, "INVARIANT:settlement entry cash movement must equal the refund"},
      {{{"entry", unbalanced}}, "INVARIANT:unbalanced entry: debit 500 \xE2\x89\xA0 credit 499"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("settle_deposit", input(c.over)), c.error) << c.over.dump();
  // A method outside the six is the table's refusal.
  EXPECT_EQ(err("settle_deposit", input({{"method", "crypto"}})).rfind("INVALID:CHECK", 0), 0u);
  audit_down();
  EXPECT_NE(err("settle_deposit", input()), "");
  exec("DROP TRIGGER audit_down");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Deposits, SettlesTheWholeHeldDepositOnce) {
  EXPECT_EQ(ok("list_deposit_settlements", {{"leaseId", "L1"}}), Out::array());
  auto s = ok("settle_deposit", input({{"settledOn", today()}}));  // today is accepted
  const std::string id = s["id"];
  // The id and the creation time cannot be known beforehand and are copied from the answer. Every
  // other field is compared with a fixed value, so an extra or missing field would fail too.
  EXPECT_EQ(s, Out::parse(R"({"id":")" + id + R"(","leaseId":"L1","collectedMinor":500,"refundedMinor":400,)" +
                          R"("withheldMinor":100,"method":"cash","settledOn":")" + today() +
                          R"(","note":"Serrure","createdAt":)" + s["createdAt"].dump() +
                          R"(,"advanceRefundedMinor":0})"));
  // The entry was sent with a placeholder source. The command replaces it with its own type and
  // the id of the new settlement, which links the two.
  EXPECT_EQ(rows("SELECT source_type, source_id FROM journal_entries WHERE source_type = 'deposit_return'"),
            Json::parse(R"([["deposit_return",")" + id + R"("]])"));
  EXPECT_EQ(audit("action = 'deposit_settled'"),
            Json::parse(R"([["lease","L1","deposit_settled","{\"currency\":\"XOF\",\"method\":\"cash\",\"refundedMinor\":400,\"withheldMinor\":100}"]])"));
  auto lease = ok("list_leases")[0];
  EXPECT_EQ(lease["depositSettledMinor"], 500);
  // Issuing the deposit credited the liability with 500 and the settlement debited the same 500,
  // so nothing is owed any more.
  EXPECT_EQ(count("SELECT coalesce(sum(credit_minor - debit_minor), 0) FROM journal_lines "
                  "WHERE role = 'security_deposit_liability'"), 0);
  // What can be settled is the amount collected less what is already settled, here 500 - 500 = 0,
  // so the same input is refused the second time.
  EXPECT_EQ(err("settle_deposit", input()), "INVARIANT:DEPOSIT_NOTHING_TO_SETTLE");
  EXPECT_EQ(err("cancel_lease", {{"input", {{"leaseId", "L1"}, {"reason", "Erreur"}}}}), "INVARIANT:LEASE_HAS_HISTORY");

  // A late deposit payment is settled by a second row, withheld whole with no method.
  exec("UPDATE charges SET amount_minor = 800, amount_paid_minor = 800 WHERE id = 'D1'");
  // With 800 collected and 500 settled, 300 is held. Nothing is refunded, so no method is needed
  // and the entry has no cash line.
  ok("settle_deposit", input({{"refundedMinor", 0}, {"withheldMinor", 300}, {"method", nullptr},
                              {"settledOn", "2026-04-01"}, {"entry", entry(300, 0)}}));
  auto list = ok("list_deposit_settlements", {{"leaseId", "L1"}});
  ASSERT_EQ(list.size(), 2u);
  // The second settlement was stored last but carries the earlier date, so its place at the head
  // shows that the list is not in order of creation.
  EXPECT_EQ(list[0]["settledOn"], "2026-04-01");  // by settlement date
  EXPECT_EQ(list[0]["method"], nullptr);
  // An unknown lease gives an empty list and not a refusal, unlike the preview and the writes.
  EXPECT_EQ(ok("list_deposit_settlements", {{"leaseId", "nope"}}), Out::array());

  // The rows are append-only.
  for (const std::string sql : {"UPDATE deposit_settlements SET note = 'x'", "DELETE FROM deposit_settlements"}) {
    // The statements go straight to the database, which shows that the table itself refuses the
    // change, whatever code sends it.
    auto r = with_db(state(), [&](sqlite3* db) { return qm::sql::exec(db, sql); });
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(qm::app_error_to_wire(r.error()).find("deposit_settlements is append-only"), std::string::npos);
  }
}

// It derives from CommandsTest because the set-up of LeaseEnd saves an organization, which must be
// absent here.
class WithoutOrganization : public CommandsTest {};

TEST_F(WithoutOrganization, EveryWriteNeedsTheOrganization) {
  // One input holds the fields of all three commands, so each finds what it needs to decode. The
  // dates and the reason are invalid on purpose: getting the organization error shows that it is
  // checked before any of them.
  Json lease = {{"input", {{"leaseId", "L1"}, {"endedOn", "x"}, {"reason", "x"}, {"refundedMinor", 0},
                           {"withheldMinor", 0}, {"settledOn", "x"},
                           {"entry", {{"entryDate", "x"}, {"currency", "XOF"}, {"description", "x"}, {"sourceType", "x"},
                                      {"sourceId", "x"}, {"lines", Json::array()}}}}}};
  for (const char* name : {"end_lease", "cancel_lease", "settle_deposit"})
    EXPECT_EQ(err(name, lease), "NOT_FOUND:organization") << name;
}

}  // namespace
