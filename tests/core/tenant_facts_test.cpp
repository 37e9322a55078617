// tenant_facts and all_tenant_facts on seeded leases, charges, payments, settlements and
// receipts, around a change of owner.
#include "commands_fixture.h"

using namespace qm::testing;

namespace {

// Three tenants seeded by SQL: t1 has leases under both owners, t2 is archived with one old lease,
// t3 has none. The helpers write rows directly, so a case can set up states, dates and orders of
// insertion of its own choosing.
class TenantFacts : public CommandsTest {
 protected:
  std::string t1, t2, t3;

  // The organisation comes first because the rows below carry its id. The timestamps are the bare
  // text 'c', so rows tie on creation time unless a case changes one.
  void SetUp() override {
    CommandsTest::SetUp();
    save_org();
    std::string org = org_id();
    exec("INSERT INTO owners (id, organization_id, kind, name, created_at, updated_at) VALUES "
         "('A', '" + org + "', 'person', 'Ancien', 'c', 'c'), ('B', '" + org + "', 'person', 'Nouveau', 'c', 'c')");
    // p1 passes from A to B on 2026-04-01; p2 is B's from the origin.
    add_property("p1", "Villa Une", "");
    // Both bounds are inclusive: A's period ends the day before B's starts, so each date falls to
    // exactly one of them. A NULL bound is open on that side.
    exec("INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, ends_on, created_at) VALUES "
         "('po-a', 'p1', 'A', NULL, '2026-03-31', 'c'), ('po-b', 'p1', 'B', '2026-04-01', NULL, 'c')");
    add_property("p2", "Villa Deux", "B");
    // The last names fix the order of the list of all tenants: Koffi comes before Zinsou, and
    // Ballo is archived further down.
    t1 = tenant("Koffi", "Awa");
    t2 = tenant("Ballo", "Ine");
    t3 = tenant("Zinsou", "Eli");
    // L1 runs with no planned end; L5 ended (no planned end) before the change; L3 was cancelled
    // and would have started after it; L2 ended on p2.
    lease("L1", "p1-A", t1, "active", "2026-01-01", "NULL", "NULL", 50000);
    lease("L5", "p1-A", t1, "ended", "2025-06-01", "NULL", "'2026-03-20T08:00:00.000Z'", 0);
    // The only lease of p1 that lies wholly in B's period, though it was cancelled.
    lease("L3", "p1-A", t1, "cancelled", "2026-05-01", "NULL", "NULL", 0);
    lease("L2", "p2-A", t1, "ended", "2025-01-01", "'2025-06-30'", "'2025-06-30T10:00:00.000Z'", 30000);
    lease("L4", "p2-A", t2, "ended", "2024-01-01", "'2024-12-31'", "'2024-12-31T10:00:00.000Z'", 0);
    charge("c-mar", "p1", "L1", "rent", "2026-03-05", "'2026-03-01'", "'2026-03-31'", "paid");
    charge("c-apr", "p1", "L1", "rent", "2026-04-05", "'2026-04-01'", "'2026-04-30'", "due");
    // This charge and the draft below must stay out of every answer.
    charge("c-can", "p1", "L1", "rent", "2026-02-05", "'2026-02-01'", "'2026-02-28'", "cancelled");
    charge("c-draft", "p1", "L1", "other", "2026-01-10", "NULL", "NULL", "draft");
    // Marked paid with no allocation behind it, which tells the status of a charge from the money
    // recorded on it.
    charge("c-dep", "p1", "L1", "deposit", "2026-01-01", "NULL", "NULL", "paid");
    charge("c-t2", "p2", "L4", "rent", "2024-02-05", "'2024-02-01'", "'2024-02-29'", "due");
    payment("pay1", "p1", "L1", t1, "2026-03-06", "confirmed");
    // Reversed in two ways, by its status here and by the reversal row below; its allocation to
    // c-apr stays in the table.
    payment("pay2", "p1", "L1", t1, "2026-04-07", "reversed");
    exec("INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES "
         "('pay1', 'c-mar', 100000, 'c'), ('pay2', 'c-apr', 100000, 'c')");
    exec("INSERT INTO payment_reversals (id, payment_id, amount_minor, reason, occurred_on, created_at) VALUES "
         "('r2', 'pay2', 100000, 'Chèque sans provision', '2026-04-09', 'c')");
    // The two parts add up to what was collected: 25000 refunded and 5000 withheld out of 30000.
    exec("INSERT INTO deposit_settlements (id, lease_id, collected_minor, refunded_minor, withheld_minor, method, "
         "settled_on, created_at) VALUES ('ds', 'L2', 30000, 25000, 5000, 'cash', '2025-07-01', 'c')");
    // A rent receipt printed twice under one number, a payment receipt without number, and the
    // receipt of another tenant.
    document("d1", "rent_receipt", "'Q-0001'", "NULL", "'c-mar'", "Quittance", "2026-03-07T09:00:00.000Z");
    // Same number and same charge as d1 but created two days later, so this is the entry that must
    // remain.
    document("d2", "rent_receipt", "'Q-0001'", "NULL", "'c-mar'", "Quittance (réimpression)", "2026-03-09T09:00:00.000Z");
    document("d3", "payment_receipt", "NULL", "'pay1'", "NULL", "Reçu", "2026-03-06T09:00:00.000Z");
    document("d4", "rent_receipt", "'Q-0002'", "NULL", "'c-t2'", "Autre", "2026-03-10T09:00:00.000Z");
    // Done by SQL once t2's lease, charge and receipt are in place.
    exec("UPDATE tenants SET archived_at = '2026-05-01T00:00:00.000Z' WHERE id = '" + t2 + "'");
  }

  std::string tenant(const std::string& last, const std::string& first) {
    return ok("create_tenant", {{"input", {{"lastName", last}, {"firstName", first}}}})["id"];
  }
  // ends and ended_at are pasted in as SQL text, so a caller passes NULL or a date with its own
  // quotes; the other texts are quoted here. Charge tracking starts with the lease, and the rent
  // is fixed at 100000.
  void lease(const std::string& id, const std::string& unit, const std::string& tenant, const std::string& status,
             const std::string& starts, const std::string& ends, const std::string& ended_at, int deposit) {
    exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, ends_on, ended_at, monthly_rent_minor, "
         "security_deposit_minor, charge_tracking_starts_on, created_at, updated_at) VALUES ('" + id + "', '" + unit +
         "', '" + tenant + "', '" + status + "', '" + starts + "', " + ends + ", " + ended_at + ", 100000, " +
         std::to_string(deposit) + ", '" + starts + "', 'c', 'c')");
  }
  // The unit follows from the property: "p1" gives "p1-A", the unit the leases of p1 use. start
  // and end are SQL text, NULL or a quoted date. The amount is fixed at 100000, the sum that
  // allocations must reach to settle the charge.
  void charge(const std::string& id, const std::string& property, const std::string& lease, const std::string& category,
              const std::string& due, const std::string& start, const std::string& end, const std::string& status) {
    exec("INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, "
         "due_date, period_start, period_end, status, created_at, updated_at) VALUES ('" + id + "', '" + property +
         "', '" + property + "-A', '" + lease + "', '" + category + "', 'Échéance " + id + "', 'XOF', 100000, '" + due +
         "', " + start + ", " + end + ", '" + status + "', 'c', 'c')");
  }
  // The idempotency key is made from the id, so two payments of a test never share one. What a
  // payment pays is written separately, as allocation rows.
  void payment(const std::string& id, const std::string& property, const std::string& lease, const std::string& tenant,
               const std::string& on, const std::string& status) {
    exec("INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, tenant_id, method, currency, "
         "amount_minor, received_on, idempotency_key, status, created_at) VALUES ('" + id + "', '" + org_id() + "', '" +
         property + "', '" + property + "-A', '" + lease + "', '" + tenant + "', 'cash', 'XOF', 100000, '" + on +
         "', 'k-" + id + "', '" + status + "', 'c')");
  }
  // number, payment and charge are SQL text: NULL, or a value with its quotes. A receipt has no
  // tenant of its own here; it is tied to one through its charge or its payment.
  void document(const std::string& id, const std::string& kind, const std::string& number, const std::string& payment,
                const std::string& charge, const std::string& label, const std::string& created) {
    exec("INSERT INTO documents (id, organization_id, doc_type, label, file_path, created_at, kind, number, payment_id, "
         "charge_id) VALUES ('" + id + "', '" + org_id() + "', 'receipt', '" + label + "', '/tmp/" + id + ".pdf', '" +
         created + "', '" + kind + "', " + number + ", " + payment + ", " + charge + ")");
  }

  // The default is a JSON null, which asks for no owner filter; an empty text is a different
  // request.
  Out facts(const std::string& tenant, const Json& owner = nullptr) {
    return ok("tenant_facts", {{"tenantId", tenant}, {"ownerId", owner}});
  }
  // Allocations and settlements have no "id", so the caller names the field that identifies them.
  static std::vector<std::string> ids(const Out& list, const char* key = "id") {
    std::vector<std::string> out;
    for (const auto& x : list) out.push_back(x[key]);
    return out;
  }
  using V = std::vector<std::string>;
};

TEST_F(TenantFacts, WithoutOwnerEveryLeaseAndNoDraftOrCancelledCharge) {
  auto f = facts(t1);
  std::vector<std::string> keys;
  // Collected by iteration, so the order of the keys is checked as well as their names.
  for (auto it = f.begin(); it != f.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (V{"tenantId", "leases", "charges", "allocations", "depositSettlements", "documents",
                     "otherOwnerLeaseCount"}));
  EXPECT_EQ(f["tenantId"], t1);
  // Latest start first: May 2026, January 2026, June 2025, January 2025. Without an owner the
  // cancelled lease is listed like the others.
  EXPECT_EQ(ids(f["leases"]), (V{"L3", "L1", "L5", "L2"}));
  EXPECT_EQ(f["leases"][1], Out::parse(R"j({"id":"L1","propertyId":"p1","propertyName":"Villa Une","unitId":"p1-A",
      "unitLabel":"A","currency":"XOF","status":"active","startsOn":"2026-01-01","endsOn":null,"endedAt":null,
      "monthlyRentMinor":100000,"securityDepositMinor":50000})j"));
  // By due date, latest first; the cancelled c-can and the draft c-draft are left out.
  EXPECT_EQ(ids(f["charges"]), (V{"c-apr", "c-mar", "c-dep"}));
  EXPECT_EQ(f["charges"][2], Out::parse(R"j({"id":"c-dep","leaseId":"L1","propertyId":"p1","unitId":"p1-A",
      "category":"deposit","description":"Échéance c-dep","currency":"XOF","amountMinor":100000,"dueDate":"2026-01-01",
      "periodStart":null,"periodEnd":null,"status":"paid"})j"));
  // The reversed payment keeps its entry and is flagged, so a reader must not add up the amounts
  // without looking at "reversed". The entries run from the earliest receipt to the latest.
  EXPECT_EQ(f["allocations"], Out::parse(R"j([
      {"chargeId":"c-mar","paymentId":"pay1","receivedOn":"2026-03-06","amountMinor":100000,"reversed":false},
      {"chargeId":"c-apr","paymentId":"pay2","receivedOn":"2026-04-07","amountMinor":100000,"reversed":true}])j"));
  EXPECT_EQ(f["depositSettlements"], Out::parse(R"j([{"leaseId":"L2","collectedMinor":30000,"refundedMinor":25000,
      "withheldMinor":5000,"settledOn":"2025-07-01"}])j"));
  // The reprinted receipt is one entry, the one created last.
  EXPECT_EQ(f["documents"], Out::parse(R"j([
      {"id":"d2","kind":"rent_receipt","number":"Q-0001","label":"Quittance (réimpression)","filePath":"/tmp/d2.pdf",
       "issuedOn":null,"createdAt":"2026-03-09T09:00:00.000Z","paymentId":null,"chargeId":"c-mar"},
      {"id":"d3","kind":"payment_receipt","number":null,"label":"Reçu","filePath":"/tmp/d3.pdf",
       "issuedOn":null,"createdAt":"2026-03-06T09:00:00.000Z","paymentId":"pay1","chargeId":null}])j"));
  // Without an owner asked for, no lease can belong to another one.
  EXPECT_EQ(f["otherOwnerLeaseCount"], 0);
}

TEST_F(TenantFacts, OwnerConditionsAroundAChangeOfOwner) {
  // A held p1 until 2026-03-31: the running lease, the lease ended on 2026-03-20, the March rent
  // and the deposit due in January; the lease cancelled before its May start and p2 are not A's.
  auto a = facts(t1, "A");
  // L1 started under A and is still running, so it counts for both owners. L5 has no planned end:
  // its actual end, 2026-03-20, keeps it on A's side.
  EXPECT_EQ(ids(a["leases"]), (V{"L1", "L5"}));
  // c-dep has no period, so its due date of 2026-01-01 is what places it in A's time.
  EXPECT_EQ(ids(a["charges"]), (V{"c-mar", "c-dep"}));
  EXPECT_EQ(ids(a["allocations"], "paymentId"), (V{"pay1"}));
  // The one settlement belongs to L2, on B's property p2.
  EXPECT_TRUE(a["depositSettlements"].empty());
  // d2 follows its charge c-mar, and d3 follows pay1, which was allocated to that same charge.
  EXPECT_EQ(ids(a["documents"]), (V{"d2", "d3"}));
  // Four leases in all less the two above: L3 and L2 are the other owner's.
  EXPECT_EQ(a["otherOwnerLeaseCount"], 2);
  // B holds p1 from 2026-04-01 and p2 from the origin.
  auto b = facts(t1, "B");
  // L5 is missing because it ended twelve days before B's period began; it is the one lease
  // counted as another owner's below.
  EXPECT_EQ(ids(b["leases"]), (V{"L3", "L1", "L2"}));
  EXPECT_EQ(ids(b["charges"]), (V{"c-apr"}));
  EXPECT_EQ(ids(b["allocations"], "paymentId"), (V{"pay2"}));
  EXPECT_EQ(ids(b["depositSettlements"], "leaseId"), (V{"L2"}));
  // The receipts concern c-mar and its payment, both from A's time, and c-apr has none.
  EXPECT_TRUE(b["documents"].empty());
  EXPECT_EQ(b["otherOwnerLeaseCount"], 1);
  // An owner id is a value, never SQL: it names no owner, so nothing is the owner's.
  for (const Json& owner : {Json("' OR 1=1 --"), Json("nobody")}) {
    // An unknown owner is not an error: the tenant is still answered, with empty lists and all
    // four leases counted as someone else's.
    auto x = facts(t1, owner);
    EXPECT_EQ(x["tenantId"], t1);
    for (const char* list : {"leases", "charges", "allocations", "depositSettlements", "documents"})
      EXPECT_TRUE(x[list].empty()) << list << " " << owner;
    EXPECT_EQ(x["otherOwnerLeaseCount"], 4) << owner;
  }
  // An empty owner text is no filter for the user interface's wrapper only; the core takes it
  // as a value.
  EXPECT_EQ(facts(t1, "")["otherOwnerLeaseCount"], 4);
}

TEST_F(TenantFacts, ArchivedEmptyAndUnknownTenants) {
  // Asked for by id, an archived tenant is answered in full; the list of all tenants further down
  // leaves it out.
  auto archived = facts(t2);
  EXPECT_EQ(ids(archived["leases"]), (V{"L4"}));
  EXPECT_EQ(ids(archived["charges"]), (V{"c-t2"}));
  EXPECT_EQ(ids(archived["documents"]), (V{"d4"}));
  // The id is generated at creation, so it is spliced between two raw strings. A tenant without
  // leases gets empty lists, not missing keys.
  EXPECT_EQ(facts(t3), Out::parse(R"j({"tenantId":")j" + t3 + R"j(","leases":[],"charges":[],"allocations":[],
      "depositSettlements":[],"documents":[],"otherOwnerLeaseCount":0})j"));
  // Unlike an unknown owner, an unknown tenant is refused.
  EXPECT_EQ(err("tenant_facts", {{"tenantId", "nope"}}), "NOT_FOUND:tenant");

  // Current tenants only, by name, every one of them with its entry, no receipts and the charges
  // with what was paid on them in place of the allocations.
  auto all = ok("all_tenant_facts");
  // t1 and t3, in that order by last name, with the archived t2 left out.
  ASSERT_EQ(all.size(), 2u);
  auto one = facts(t1);
  // These parts must agree word for word with the single answer; charges are compared by id below
  // because their fields differ.
  for (const char* same : {"tenantId", "leases", "depositSettlements", "otherOwnerLeaseCount"})
    EXPECT_EQ(all[0][same], one[same]) << same;
  EXPECT_EQ(ids(all[0]["charges"]), ids(one["charges"]));
  // Compared as text, so the order of the keys and the absence of others are checked too. pay2 was
  // reversed, so its 100000 on c-apr counts for nothing.
  EXPECT_EQ(all[0]["charges"][0].dump(), R"({"id":"c-apr","leaseId":"L1","category":"rent","currency":"XOF",)"
                                         R"("amountMinor":100000,"dueDate":"2026-04-05","status":"due",)"
                                         R"("paidMinor":0,"settledOn":null})");
  // The list adds "settledRents", which the answer for a single tenant does not have; it stays
  // empty when no date is asked.
  EXPECT_EQ(all[1], Out::parse(R"j({"tenantId":")j" + t3 + R"j(","leases":[],"charges":[],"depositSettlements":[],
      "documents":[],"otherOwnerLeaseCount":0,"settledRents":[]})j"));
  auto all_b = ok("all_tenant_facts", {{"ownerId", "B"}});
  ASSERT_EQ(all_b.size(), 2u);
  EXPECT_EQ(ids(all_b[0]["leases"]), (V{"L3", "L1", "L2"}));
  EXPECT_EQ(all_b[0]["otherOwnerLeaseCount"], 1);
  // The owner filter empties the lists of a tenant, but does not remove the tenant from the
  // answer.
  EXPECT_EQ(all_b[1]["tenantId"], t3);
}

// What the list's charges say was paid: the allocations of confirmed payments that no reversal
// names, in the order of receipt then payment; settled on the receipt that completes the amount.
TEST_F(TenantFacts, ListChargesCarryWhatWasPaidAndWhen) {
  // The amount is 100000, but the rows below allocate three times 50000 to it, so the date of
  // settling and the total paid come from different payments.
  charge("c-two", "p1", "L1", "rent", "2026-05-05", "'2026-05-01'", "'2026-05-31'", "paid");
  charge("c-half", "p1", "L1", "rent", "2026-06-05", "'2026-06-01'", "'2026-06-30'", "partially_paid");
  payment("pay3", "p1", "L1", t1, "2026-05-20", "confirmed");
  payment("pay4", "p1", "L1", t1, "2026-05-08", "confirmed");
  // Its status stays confirmed although r6 reverses it below, so the reversal row alone must
  // exclude its 30000 from c-half.
  payment("pay6", "p1", "L1", t1, "2026-05-09", "confirmed");
  payment("pay7", "p1", "L1", t1, "2026-05-09", "confirmed");
  // Written out of order: by receipt, pay4 then pay7 complete c-two on 2026-05-09.
  exec("INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES "
       "('pay7', 'c-two', 50000, 'c'), ('pay3', 'c-two', 50000, 'c'), ('pay4', 'c-two', 50000, 'c'), "
       "('pay6', 'c-half', 30000, 'c'), ('pay3', 'c-half', 20000, 'c')");
  exec("INSERT INTO payment_reversals (id, payment_id, amount_minor, reason, occurred_on, created_at) VALUES "
       "('r6', 'pay6', 100000, 'Chèque sans provision', '2026-05-10', 'c')");
  // c-two reaches 100000 with pay4 and pay7 on 2026-05-09; pay3 on 2026-05-20 raises the paid sum
  // to 150000 but does not move the date. c-half keeps the 20000 of pay3 and never reaches its
  // amount. c-dep shows 0 despite its paid status: the sum comes from allocations.
  struct Case {
    const char* charge;
    int64_t paid;
    Json settled;
  } cases[] = {
      {"c-mar", 100000, "2026-03-06"}, {"c-apr", 0, nullptr},           {"c-dep", 0, nullptr},
      {"c-two", 150000, "2026-05-09"}, {"c-half", 20000, nullptr},
  };
  auto all = ok("all_tenant_facts");
  ASSERT_FALSE(all.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charge);
    // Stays null when the charge is not in the list, which the is_object assertion then reports
    // for that case.
    Out found;
    for (const auto& x : all[0]["charges"])
      if (x["id"] == c.charge) found = x;
    ASSERT_TRUE(found.is_object());
    EXPECT_EQ(found["paidMinor"], c.paid);
    EXPECT_EQ(found["settledOn"].dump(), c.settled.dump());
  }
}

// The list's charges of every lease of a tenant, by due date, then creation time, latest first,
// then id.
TEST_F(TenantFacts, ListOrdersTheChargesOfEveryLeaseByDueDateThenCreation) {
  // Written before c-a and on another lease, so neither the order of insertion nor a grouping by
  // lease could give the expected order.
  charge("c-b", "p1", "L1", "other", "2026-04-05", "NULL", "NULL", "due");
  charge("c-a", "p1", "L5", "other", "2026-04-05", "NULL", "NULL", "due");
  charge("c-z", "p1", "L5", "other", "2026-04-05", "NULL", "NULL", "due");
  charge("c-old", "p1", "L5", "fee", "2025-12-20", "NULL", "NULL", "due");
  // 'd' sorts after the 'c' of the other rows, which makes c-z the newest of the four charges due
  // on 2026-04-05.
  exec("UPDATE charges SET created_at = 'd' WHERE id = 'c-z'");
  auto all = ok("all_tenant_facts");
  ASSERT_FALSE(all.empty());
  // On the shared due date c-z leads as the newest, then c-a, c-apr and c-b follow by id with the
  // leases mixed. c-old, due in 2025, closes the list.
  EXPECT_EQ(ids(all[0]["charges"]), (V{"c-z", "c-a", "c-apr", "c-b", "c-mar", "c-dep", "c-old"}));
}

// Asked with a date, the rents paid in full and due by it are counted by days late, not listed;
// the other charges keep their order.
TEST_F(TenantFacts, ListCountsTheSettledRentsDueByTheDateAsked) {
  // Its period is December 2025 but it is due in February 2026, so the case asking for 2026-01-04
  // shows that the due date decides, not the period.
  charge("c-early", "p1", "L1", "rent", "2026-02-05", "'2025-12-01'", "'2025-12-31'", "paid");
  charge("c-late", "p1", "L1", "rent", "2026-01-05", "'2026-01-01'", "'2026-01-31'", "paid");
  // Paid in full and due before two of the dates asked, yet not a rent, so it must remain in the
  // list.
  charge("c-fee", "p1", "L1", "fee", "2026-01-20", "NULL", "NULL", "paid");
  payment("pay5", "p1", "L1", t1, "2026-02-03", "confirmed");
  exec("INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES "
       "('pay5', 'c-early', 100000, 'c'), ('pay1', 'c-late', 100000, 'c'), ('pay5', 'c-fee', 100000, 'c')");
  // The dates step over the due dates. 2026-01-04 is one day before c-late falls due, so nothing
  // is counted. 2026-02-05 is c-early's own due date and takes it in, so the bound is inclusive.
  // "2026-3-5" is accepted without leading zeros and brings in c-mar, due that very day.
  struct Case {
    Json by;
    std::vector<std::string> listed;
    const char* counted;
  } cases[] = {
      {nullptr, {"c-apr", "c-mar", "c-early", "c-fee", "c-late", "c-dep"}, "[]"},
      {"2026-01-04", {"c-apr", "c-mar", "c-early", "c-fee", "c-late", "c-dep"}, "[]"},
      // c-late paid 2026-03-06 (60 days late), c-early 2 days early, c-mar 1 day late.
      {"2026-02-05", {"c-apr", "c-mar", "c-fee", "c-dep"}, R"([{"daysLate":-2,"count":1},{"daysLate":60,"count":1}])"},
      {"2026-3-5", {"c-apr", "c-fee", "c-dep"},
       R"([{"daysLate":-2,"count":1},{"daysLate":1,"count":1},{"daysLate":60,"count":1}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.by.dump());
    auto all = ok("all_tenant_facts", {{"settledRentsDueBy", c.by}});
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0]["tenantId"], t1);
    // A rent leaves this list exactly when it enters the counts below. c-apr stays in each case,
    // since its only payment was reversed.
    EXPECT_EQ(ids(all[0]["charges"]), c.listed);
    // Counts run from the earliest payers to the latest, and a negative number means paid before
    // the due date: due 2026-02-05 and paid 2026-02-03 gives -2.
    EXPECT_EQ(all[0]["settledRents"].dump(), c.counted);
  }
  // Well formed but not a day of the calendar, so it is refused, and the error names the argument.
  EXPECT_EQ(err("all_tenant_facts", {{"settledRentsDueBy", "2026-02-30"}}), "INVARIANT:INVALID_DATE:settledRentsDueBy");
}

// The number of statements a command runs on the connection.
int64_t statements_of(qm::AppState& st, const std::function<void()>& run) {
  int64_t n = 0;
  // SQLite takes a plain function pointer, so the lambda captures nothing and gets the counter
  // through ctx. For this event x is the statement's text, which starts with "--" when a trigger
  // runs it.
  auto trace = [](unsigned, void* ctx, void*, void* x) -> int {
    const char* sql = static_cast<const char*>(x);
    if (sql && std::string_view(sql).starts_with("--")) return 0;  // a trigger's own statements
    ++*static_cast<int64_t*>(ctx);
    return 0;
  };
  // with_db is left again before run() starts, so the command can take the connection itself; the
  // trace stays set on the connection in between.
  auto on = qm::with_db(st, [&](sqlite3* db) -> qm::Status {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, trace, &n);
    return {};
  });
  EXPECT_TRUE(on.has_value());
  run();
  auto off = qm::with_db(st, [&](sqlite3* db) -> qm::Status {
    // The callback holds the address of the local n, so it must be removed before this function
    // returns.
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return {};
  });
  EXPECT_TRUE(off.has_value());
  return n;
}

TEST_F(TenantFacts, AllTenantsTakeAsManyStatementsAsOne) {
  // The same command with and without an owner, since the filter may need statements of its own
  // and each form gets its own baseline.
  auto measure = [&](const Json& owner) {
    return statements_of(state(), [&] { ok("all_tenant_facts", {{"ownerId", owner}}); });
  };
  // Both baselines are taken before the bulk rows exist, with just two current tenants in the
  // list.
  int64_t few = measure(nullptr);
  int64_t few_b = measure("B");
  // The recursive query counts from 1 to 500. The names "Nom1" to "Nom500" sort between Koffi and
  // Zinsou, so t1 stays first in the list.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
       "INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) "
       "SELECT 'bt' || i, '" + org_id() + "', 'Nom' || i, 'P', 'c', 'c' FROM n");
  // One lease for each new tenant, all on p2, which has always been B's, so they pass the owner
  // filter too and the second measurement has as much to read.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
       "INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
       "created_at, updated_at) SELECT 'bl' || i, 'p2-A', 'bt' || i, 'ended', '2020-01-01', 1000, '2020-01-01', 'c', "
       "'c' FROM n");
  // No status is given, so the column's default applies; the check on bc1 below shows that such a
  // charge is listed.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
       "INSERT INTO charges (id, property_id, lease_id, category, description, currency, amount_minor, due_date, "
       "period_start, period_end, created_at, updated_at) SELECT 'bc' || i, 'p2', 'bl' || i, 'rent', 'Loyer', 'XOF', "
       "1000, '2020-01-05', '2020-01-01', '2020-01-31', 'c', 'c' FROM n");
  auto all = ok("all_tenant_facts");
  // The 500 new tenants with t1 and t3.
  ASSERT_EQ(all.size(), 502u);
  EXPECT_EQ(all[1]["tenantId"], "bt1");
  // The rows are read together for all tenants, so this also checks that a charge is handed to its
  // own tenant.
  EXPECT_EQ(ids(all[1]["charges"]), (V{"bc1"}));
  // A single query per tenant would add 500 statements, so equal counts show that the work is done
  // in sets.
  EXPECT_EQ(measure(nullptr), few);
  EXPECT_EQ(measure("B"), few_b);
  // Equality alone would accept any fixed number; this also puts a ceiling on the form with an
  // owner.
  EXPECT_LE(few_b, 7);
}

}  // namespace
