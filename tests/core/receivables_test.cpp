// Charges: statuses, batch insertion with entries, listing and cancellation.
#include "commands_fixture.h"

#include "receivables/charges.h"

using namespace qm::testing;

namespace {

// Every test starts with one property P1 in XOF, its units P1-A and P1-B, and tenant T1 holding
// lease L1 on P1-A. Charges go in through the insert_charges command, while payments are written
// straight into the tables, so a test must call recompute before it looks at the status a payment
// leads to.
class Receivables : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // The organization comes first because the tenant row below stores its id.
    save_org();
    add_property("P1", "Villa Sud", self_owner_id(), "multi", "apartment_building", {"A", "B"});
    exec("UPDATE property_units SET unit_type = 'apartment'");
    exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
         "('T1', '" + org_id() + "', 'Koffi', 'Awa', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    // The lease sits on unit A only, which lets a test name unit B with the same lease and expect
    // a refusal.
    exec("INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
         "created_at, updated_at) VALUES ('L1', 'P1-A', 'T1', '2026-01-01', 100000, '2026-01-01', "
         "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  }

  // A rent charge of lease L1 with its issuing entry (411 / 7073).
  static Json rent(const std::string& period_start, int64_t amount = 100000, Json over = Json::object()) {
    // The other dates are cut out of period_start, which must therefore be a full YYYY-MM-DD date:
    // 2026-03-01 gives the description "Loyer 2026-03", the due date 2026-03-05 and the period end
    // 2026-03-28.
    Json charge = {{"propertyId", "P1"}, {"unitId", "P1-A"}, {"leaseId", "L1"}, {"category", "rent"},
                   {"description", "Loyer " + period_start.substr(0, 7)}, {"currency", "XOF"},
                   {"amountMinor", amount}, {"dueDate", period_start.substr(0, 8) + "05"},
                   {"periodStart", period_start}, {"periodEnd", period_start.substr(0, 8) + "28"},
                   {"source", "generated"}};
    // The overrides change the charge and not the entry, apart from leaseId, which the receivable
    // line reads back from the merged charge. A currency or property given here thus makes charge
    // and entry disagree, while the amount parameter reaches both.
    charge.update(over);
    // The source fields hold filler on purpose: the stored entry must point to its charge whatever
    // these say.
    Json entry = {{"entryDate", period_start}, {"currency", "XOF"}, {"description", "Loyer"},
                  {"sourceType", ""}, {"sourceId", "ignored"}, {"propertyId", "P1"},
                  {"lines", Json::array({{{"role", "tenant_receivable"}, {"accountCode", "411"}, {"debitMinor", amount},
                                          {"leaseId", charge.value("leaseId", Json())}},
                                         {{"role", "rent_revenue"}, {"accountCode", "7073"}, {"creditMinor", amount}}})}};
    return {{"charge", charge}, {"entry", entry}};
  }
  // The items as a list, also for one item (a braced single value would be copied, not listed).
  Out insert(std::vector<Json> items, const std::string& as_of = "2026-03-10") {
    return ok("insert_charges", {{"items", Json(items)}, {"asOf", as_of}});
  }
  std::string insert_err(std::vector<Json> items, const std::string& as_of = "2026-03-10") {
    return err("insert_charges", {{"items", Json(items)}, {"asOf", as_of}});
  }
  // Debit minus credit of the tenants' receivable across the journal.
  int64_t receivable_balance() {
    // An issued charge debits the receivable and a cancellation credits it back, so without
    // payments this sum must equal open_total. Three unpaid rents of 100000 give 300000 on both
    // sides.
    return count("SELECT coalesce(sum(debit_minor - credit_minor), 0) FROM journal_lines WHERE role = 'tenant_receivable'");
  }
  // Cancelled charges are left out because their second entry has already taken them off the
  // receivable.
  int64_t open_total() {
    return count("SELECT coalesce(sum(amount_minor - amount_paid_minor), 0) FROM charges WHERE status <> 'cancelled'");
  }
  // Mirror image of the entry made by rent: revenue is debited and the tenant's receivable
  // credited. Amount and currency are parameters so that a test can make them differ from the
  // charge.
  Json cancel_entry(int64_t amount, const std::string& currency = "XOF", Json lease = "L1") {
    return {{"entryDate", "2026-03-10"}, {"currency", currency}, {"description", "Annulation"},
            {"sourceType", "x"}, {"sourceId", "x"}, {"propertyId", "P1"},
            {"lines", Json::array({{{"role", "rent_revenue"}, {"accountCode", "7073"}, {"debitMinor", amount}},
                                   {{"role", "tenant_receivable"}, {"accountCode", "411"}, {"creditMinor", amount},
                                    {"leaseId", lease}}})}};
  }
  // Writes the payment and its allocation directly, without touching the charge: amount_paid_minor
  // and status stay as they were until recompute runs. Use a new payment id per call, since an
  // existing payment row is kept with its old amount and only the allocation is added.
  void pay(const std::string& payment, const std::string& charge, int64_t amount, const std::string& status = "confirmed") {
    exec("INSERT OR IGNORE INTO payments (id, organization_id, property_id, method, currency, amount_minor, received_on, "
         "idempotency_key, status, created_at) VALUES ('" + payment + "', '" + org_id() + "', 'P1', 'cash', 'XOF', " +
         std::to_string(amount) + ", '2026-03-01', 'k-" + payment + "', '" + status + "', '2026-03-01T00:00:00.000Z')");
    exec("INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES ('" + payment +
         "', '" + charge + "', " + std::to_string(amount) + ", '2026-03-01T00:00:00.000Z')");
  }
  // Calls the library function on the open database instead of going through a command, so the
  // test picks the date and sees the error value itself.
  qm::Status recompute(const std::string& id, const std::string& as_of) {
    return with_db(state(), [&](sqlite3* db) { return qm::recompute_charge_status(db, id, as_of); });
  }
  // The id must exist, as the first cell of the first row is read without a check.
  std::string status_of(const std::string& id) { return rows("SELECT status FROM charges WHERE id = '" + id + "'")[0][0]; }
};

TEST_F(Receivables, InsertStoresChargesWithTheirEntriesAndSkipsWhatIsThere) {
  // With the default asOf of 2026-03-10, the rents due on 5 February and 5 March are already late
  // and the one due on 5 April is not.
  auto out = insert({rent("2026-02-01"), rent("2026-03-01"), rent("2026-04-01")});
  EXPECT_EQ(out["inserted"], 3);
  EXPECT_EQ(out["skipped"], 0);
  ASSERT_EQ(out["chargeIds"].size(), 3u);
  // Due before asOf: overdue; on or after: due.
  EXPECT_EQ(rows("SELECT due_date, status FROM charges ORDER BY due_date"),
            Json::parse(R"([["2026-02-05","overdue"],["2026-03-05","overdue"],["2026-04-05","due"]])"));
  // Each entry's source is the stored charge, whatever was sent.
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries e JOIN charges c ON c.id = e.source_id WHERE e.source_type = 'charge'"), 3);
  // The whole batch leaves a single event that carries the two counts and no entity id.
  EXPECT_EQ(audit("entity_type = 'charge'"), Json::parse(R"([["charge",null,"batch_inserted","{\"inserted\":3,\"skipped\":0}"]])"));
  EXPECT_EQ(receivable_balance(), open_total());

  // The same rent again, under a new id: skipped, no second entry or event.
  auto again = insert({rent("2026-03-01")});
  EXPECT_EQ(again, Out::parse(R"({"inserted":0,"skipped":1,"chargeIds":[]})"));
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries"), 3);
  EXPECT_EQ(audit("entity_type = 'charge'").size(), 1u);

  // A stored id is skipped even with other content; an empty batch writes nothing.
  std::string id = out["chargeIds"][0];
  EXPECT_EQ(insert({rent("2026-05-01", 5, {{"id", id}})})["skipped"], 1);
  EXPECT_EQ(insert({}), Out::parse(R"({"inserted":0,"skipped":0,"chargeIds":[]})"));

  // A late fee twice: stored once.
  Json fee = rent("2026-04-04", 5000, {{"category", "fee"}, {"parentChargeId", id}, {"periodStart", nullptr},
                                       {"periodEnd", nullptr}, {"dueDate", "2026-04-04"}, {"description", "Pénalité"}});
  // Only the role of the credit line changes. Both lines still carry 5000, so the entry stays
  // balanced.
  fee["entry"]["lines"][1]["role"] = "late_fee_revenue";
  EXPECT_EQ(insert({fee})["inserted"], 1);
  // The null id counts as none given, so the fee has to be recognised by its content for the
  // second copy to be skipped.
  fee["charge"]["id"] = nullptr;
  EXPECT_EQ(insert({fee})["skipped"], 1);
  // Three rents and one fee make 305000 on both sides; a skipped item that still wrote its entry
  // would break the equality.
  EXPECT_EQ(receivable_balance(), open_total());
}

TEST_F(Receivables, InsertRefusalsInTheirOrderLeaveNothing) {
  Json wrong_property = rent("2026-03-01", 100000, {{"propertyId", "nope"}});
  // P1-B is a real unit of the same property, so the refusal comes from the lease and not from an
  // unknown unit.
  Json other_lease_unit = rent("2026-03-01", 100000, {{"unitId", "P1-B"}});
  Json no_entry = rent("2026-03-01");
  no_entry.erase("entry");
  Json null_entry = rent("2026-03-01");
  null_entry["entry"] = nullptr;
  Json entry_in_eur = rent("2026-03-01");
  entry_in_eur["entry"]["currency"] = "EUR";
  Json short_entry = rent("2026-03-01");
  // Both lines are lowered together: the entry balances at 90000 and is refused solely because the
  // charge is 100000.
  short_entry["entry"]["lines"][0]["debitMinor"] = 90000;
  short_entry["entry"]["lines"][1]["creditMinor"] = 90000;
  Json unbalanced = rent("2026-03-01");
  // The debit still equals the charge amount, so this item passes the full-amount check and fails
  // on the balance, 100000 against 1.
  unbalanced["entry"]["lines"][1]["creditMinor"] = 1;
  // No check of the command stops this source; the constraint of the table does.
  Json bad_check = rent("2026-03-01", 100000, {{"source", "robot"}});
  // Each case departs from a valid batch in a single point, and the expected text names the check
  // that must catch it. The charge in EUR also disagrees with its XOF entry, yet the property's
  // currency is compared first.
  struct Case {
    Json item;
    std::string as_of;
    std::string error;
  } cases[] = {
      {rent("2026-03-01"), "2026-02-30", "INVARIANT:INVALID_DATE:asOf"},
      {rent("2026-03-01", 100000, {{"dueDate", "2026-13-01"}}), "2026-03-10", "INVARIANT:INVALID_DATE:dueDate"},
      {rent("2026-03-01", 100000, {{"currency", "xof"}}), "2026-03-10", "INVARIANT:invalid currency code 'xof'"},
      {rent("2026-03-01", 100000, {{"description", "  "}}), "2026-03-10", "INVARIANT:REQUIRED:description"},
      {rent("2026-03-01", 0), "2026-03-10", "INVARIANT:MUST_BE_POSITIVE:amountMinor"},
      {rent("2026-03-01", 100000, {{"category", "Rent"}}), "2026-03-10", "INVARIANT:unknown charge category"},
      {wrong_property, "2026-03-10", "NOT_FOUND:property"},
      {rent("2026-03-01", 100000, {{"currency", "EUR"}}), "2026-03-10", "INVARIANT:charge currency differs from property currency"},
      {other_lease_unit, "2026-03-10", "INVARIANT:LEASE_NOT_ON_UNIT"},
      {no_entry, "2026-03-10", "INVARIANT:REQUIRED:entry"},
      {null_entry, "2026-03-10", "INVARIANT:REQUIRED:entry"},
      {entry_in_eur, "2026-03-10", "INVARIANT:charge entry currency mismatch"},
      {short_entry, "2026-03-10", "INVARIANT:charge entry must record the full charge amount"},
      {unbalanced, "2026-03-10", "INVARIANT:unbalanced entry: debit 100000 \xE2\x89\xA0 credit 1"},
  };
  // The faulty item is for March and the two before it for January and February, so it cannot be
  // skipped as a repeat of either of them.
  for (const auto& c : cases) {
    // The faulty item comes third: the two before it are rolled back with it.
    EXPECT_EQ(insert_err({rent("2026-01-01"), rent("2026-02-01"), c.item}, c.as_of), c.error) << c.item.dump();
  }
  // A CHECK breach fails the batch instead of being skipped.
  EXPECT_EQ(insert_err({rent("2026-01-01"), bad_check}).rfind("INVALID:CHECK", 0), 0u);
  EXPECT_EQ(count("SELECT count(*) FROM charges"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'charge'"), 0);
}

TEST_F(Receivables, InsertInsideAClosedPeriodOrWithAFailedAuditStoresNothing) {
  exec("INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at) VALUES "
       "('C1', '" + self_owner_id() + "', 'XOF', '2026-01-01', '2026-01-31', '2026-02-01T00:00:00.000Z')");
  // The February rent comes first and is acceptable by itself; the January one, dated inside the
  // closed month, must take it down too.
  auto e = insert_err({rent("2026-02-01"), rent("2026-01-01")});
  // The prefix pins both bounds of the closing; whatever follows the last bar is shown on failure
  // but not compared.
  EXPECT_EQ(e.rfind("INVARIANT:PERIOD_CLOSED:2026-01-01|2026-01-31|", 0), 0u) << e;
  EXPECT_EQ(count("SELECT count(*) FROM charges"), 0);

  // The trigger makes every audit insert abort. That the charge and its entry vanish with it shows
  // that all three are written in one transaction.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  EXPECT_NE(insert_err({rent("2026-02-01")}), "");
  EXPECT_EQ(count("SELECT count(*) FROM charges"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries"), 0);
}

TEST_F(Receivables, StatusFollowsAllocationsAndTheDate) {
  std::string id = insert({rent("2026-03-01")}, "2026-03-01")["chargeIds"][0];
  EXPECT_EQ(status_of(id), "due");  // due 2026-03-05, not before asOf
  pay("PAY1", id, 40000);
  // 40000 of 100000 is paid and the date equals the due date, so the charge is partly paid and not
  // yet late.
  ASSERT_TRUE(recompute(id, "2026-03-05").has_value());
  EXPECT_EQ(status_of(id), "partially_paid");  // due date = asOf is not overdue
  // One day later the same 40000 gives "overdue": lateness wins over partial payment.
  ASSERT_TRUE(recompute(id, "2026-03-06").has_value());
  EXPECT_EQ(status_of(id), "overdue");
  pay("PAY2", id, 60000);
  // 40000 and 60000 cover the full amount, and a charge paid in full is no longer late whatever
  // the date.
  ASSERT_TRUE(recompute(id, "2026-03-06").has_value());
  EXPECT_EQ(status_of(id), "paid");
  // A reversed payment no longer counts.
  exec("UPDATE payments SET status = 'reversed' WHERE id = 'PAY2'");
  ASSERT_TRUE(recompute(id, "2026-03-06").has_value());
  EXPECT_EQ(rows("SELECT amount_paid_minor, status FROM charges WHERE id = '" + id + "'"), Json::parse(R"([[40000,"overdue"]])"));
  // Overpaid: refused with the figures.
  pay("PAY3", id, 60001);
  // PAY2 is reversed and does not count, so the sum is 40000 + 60001 = 100001, one unit above the
  // charge.
  auto over = recompute(id, "2026-03-06");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(qm::app_error_to_wire(over.error()), "INVARIANT:charge " + id + " would be overpaid (100001 > 100000)");

  // The refresh both ways, counted; a date that does not exist changes nothing.
  exec("UPDATE payments SET status = 'reversed' WHERE id = 'PAY3'");
  // With PAY3 reversed the paid sum is 40000 again. The earlier date also takes the charge back
  // out of "overdue", which sets up the refresh below.
  ASSERT_TRUE(recompute(id, "2026-03-01").has_value());
  EXPECT_EQ(status_of(id), "partially_paid");
  // The command answers how many charges changed status: one moves to overdue at 6 March, and one
  // moves back at 5 March.
  EXPECT_EQ(ok("refresh_overdue_statuses", {{"asOf", "2026-03-06"}}), 1);
  EXPECT_EQ(status_of(id), "overdue");
  EXPECT_EQ(ok("refresh_overdue_statuses", {{"asOf", "2026-03-05"}}), 1);
  EXPECT_EQ(status_of(id), "partially_paid");
  EXPECT_EQ(err("refresh_overdue_statuses", {{"asOf", "2026-02-30"}}), "INVARIANT:INVALID_DATE:asOf");
  EXPECT_NE(err("refresh_overdue_statuses", Json::object()).find("missing required key asOf"), std::string::npos);
}

TEST_F(Receivables, ListFiltersBoundAndClamped) {
  // As of 10 February the January and February rents are overdue and the March rent is due, which
  // the status filters below count on.
  insert({rent("2026-01-01"), rent("2026-02-01"), rent("2026-03-01")}, "2026-02-10");
  auto list = [&](Json filter) { return ok("list_charges", {{"filter", filter}}); };
  // No arguments, a null filter and an empty filter all mean the same: no restriction.
  EXPECT_EQ(ok("list_charges").size(), 3u);
  EXPECT_EQ(ok("list_charges", {{"filter", nullptr}}).size(), 3u);
  auto all = list(Json::object());
  EXPECT_EQ(all[0]["dueDate"], "2026-03-05");  // latest due date first
  // The expected keys are not in alphabetical order, so this also checks that the answer keeps the
  // order in which its fields were written.
  std::vector<std::string> keys;
  for (auto it = all[0].begin(); it != all[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "propertyId", "unitId", "leaseId", "parentChargeId", "category",
                                            "description", "currency", "amountMinor", "amountPaidMinor", "dueDate",
                                            "periodStart", "periodEnd", "status", "source", "policyBasisPoints",
                                            "createdAt", "updatedAt", "cancelledAt", "cancellationReason"}));
  // A limit below one is raised to one instead of giving an empty list or an error.
  EXPECT_EQ(list({{"limit", 0}}).size(), 1u);
  EXPECT_EQ(list({{"limit", -3}}).size(), 1u);
  EXPECT_EQ(list({{"limit", 100000}}).size(), 3u);
  // Three rows cannot show the upper bound or the default, so the function that computes them is
  // asked directly.
  EXPECT_EQ(qm::charge_list_limit(100000), 50000);
  EXPECT_EQ(qm::charge_list_limit(std::nullopt), 500);
  // An empty status list means no status filter, not "match nothing".
  EXPECT_EQ(list({{"statuses", Json::array()}}).size(), 3u);
  EXPECT_EQ(list({{"statuses", Json::array({"overdue"})}}).size(), 2u);
  EXPECT_EQ(list({{"statuses", Json::array({"OVERDUE"})}}).size(), 0u);
  // Both bounds are on the due date and inclusive: a range of one day still finds the February
  // rent.
  EXPECT_EQ(list({{"from", "2026-02-05"}, {"to", "2026-02-05"}}).size(), 1u);
  EXPECT_EQ(list({{"leaseId", "L1"}, {"unitId", "P1-A"}, {"propertyId", "P1"}}).size(), 3u);
  EXPECT_EQ(list({{"ownerId", self_owner_id()}}).size(), 3u);
  // Bound as plain values, the quote and the OR match no owner and no status, so nothing comes
  // back; pasted into the SQL they would match every row.
  EXPECT_EQ(list({{"ownerId", "' OR 1=1 --"}}).size(), 0u);
  EXPECT_EQ(list({{"statuses", Json::array({"due') OR 1=1 --"})}}).size(), 0u);
  EXPECT_NE(err("list_charges", {{"filter", {{"limit", "10"}}}}).find("invalid type"), std::string::npos);
}

TEST_F(Receivables, ListByOwnerFollowsTheDueDate) {
  exec("INSERT INTO owners (id, organization_id, kind, name, is_self, created_at, updated_at) VALUES "
       "('O2', '" + org_id() + "', 'person', 'Diallo', 0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  // Ownership passes on 1 February: the first owner's period ends on 31 January and O2 begins the
  // day after.
  exec("UPDATE property_ownerships SET ends_on = '2026-01-31' WHERE property_id = 'P1'");
  exec("INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, created_at) VALUES "
       "('po2', 'P1', 'O2', '2026-02-01', '2026-01-01T00:00:00.000Z')");
  // January's rent is due after the change though its period started before: the new owner's,
  // as is what settles it.
  insert({rent("2026-01-01", 100000, {{"dueDate", "2026-02-03"}}), rent("2026-02-01")});
  // Collects the period starts in the order listed, so the comparisons check the order as well as
  // the selection.
  auto of = [&](const std::string& owner) {
    std::vector<std::string> starts;
    for (const auto& c : ok("list_charges", {{"filter", {{"ownerId", owner}}}})) starts.push_back(c["periodStart"]);
    return starts;
  };
  EXPECT_EQ(of(self_owner_id()), (std::vector<std::string>{}));
  // February's rent is due on the 5th and January's on the 3rd of the same month, so February
  // comes first with the latest due date.
  EXPECT_EQ(of("O2"), (std::vector<std::string>{"2026-02-01", "2026-01-01"}));
}

TEST_F(Receivables, CancelRefusalsThenCancelWithItsEntry) {
  std::string id = insert({rent("2026-03-01")})["chargeIds"][0];
  // Builds a valid request and lays the overrides on top. A bare {} arrives as null, and update
  // throws on anything but an object, hence the test before it.
  auto input = [&](Json over) {
    Json in = {{"chargeId", id}, {"reason", "  Erreur  "}, {"cancelledOn", "2026-03-10"}, {"entry", cancel_entry(100000)}};
    if (over.is_object()) in.update(over);
    return Json{{"input", in}};
  };
  // The first case has two faults, an unknown charge and an impossible date, and the date must be
  // answered. "  abc  " counts as 3 after trimming; the three accented letters take 6 bytes and
  // would pass a minimum of 5 if bytes were counted.
  struct Case {
    Json over;
    std::string error;
  } cases[] = {
      {{{"chargeId", "nope"}, {"cancelledOn", "2026-02-30"}}, "INVARIANT:INVALID_DATE:cancelledOn"},
      {{{"reason", "  abc  "}}, "INVARIANT:TOO_SHORT:reason|5"},
      {{{"reason", "éèà"}}, "INVARIANT:TOO_SHORT:reason|5"},  // counted in characters
      {{{"chargeId", "nope"}}, "NOT_FOUND:charge nope"},
      {{{"entry", nullptr}}, "INVARIANT:REQUIRED:entry"},
      {{{"entry", cancel_entry(100000, "EUR")}}, "INVARIANT:cancellation entry currency mismatch"},
      {{{"entry", cancel_entry(50000)}}, "INVARIANT:cancellation entry must release the full charge amount"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("cancel_charge", input(c.over)), c.error) << c.over.dump();
  EXPECT_EQ(status_of(id), "overdue");

  // A forced audit failure leaves the charge and the journal as they were.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  EXPECT_NE(err("cancel_charge", input({})), "");
  EXPECT_EQ(status_of(id), "overdue");
  // The one entry left is the one that issued the charge.
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries"), 1);
  exec("DROP TRIGGER audit_down");

  auto done = ok("cancel_charge", input({}));
  EXPECT_EQ(done["status"], "cancelled");
  EXPECT_EQ(done["cancelledAt"], "2026-03-10");
  EXPECT_EQ(done["cancellationReason"], "Erreur");
  EXPECT_EQ(rows("SELECT source_type, source_id FROM journal_entries WHERE source_type = 'charge_cancellation'"),
            Json::parse("[[\"charge_cancellation\",\"" + id + "\"]]"));
  // The charge stores the trimmed reason, while the audit event keeps the text exactly as it was
  // sent.
  EXPECT_EQ(audit("action = 'cancelled'"),
            Json::parse("[[\"charge\",\"" + id + R"(","cancelled","{\"reason\":\"  Erreur  \"}"]])"));
  // The debit of 100000 and the credit of 100000 cancel out, and the cancelled charge no longer
  // counts as open: both sides are 0.
  EXPECT_EQ(receivable_balance(), open_total());
  EXPECT_EQ(err("cancel_charge", input({})), "INVARIANT:charge already cancelled");
  // The cancelled period keeps its place: the rent is not issued again.
  EXPECT_EQ(insert({rent("2026-03-01")})["skipped"], 1);

  // A charge that received money cannot be cancelled.
  std::string paid = insert({rent("2026-04-01")})["chargeIds"][0];
  pay("PAY1", paid, 1000);
  // Without this the charge would still show nothing paid, because pay does not update it.
  ASSERT_TRUE(recompute(paid, "2026-03-10").has_value());
  Json in = input({{"chargeId", paid}});
  EXPECT_EQ(err("cancel_charge", in), "INVARIANT:cannot cancel a charge that already received payments");
}

}  // namespace
