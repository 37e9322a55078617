// Payments (recording, reversal, listing) and expenses (recording, listing).
#include "commands_fixture.h"

#include <thread>

using namespace qm::testing;

namespace {

// Drives the payment and expense commands against a seeded database: one property with a lease,
// one overdue rent charge and one later fee. The helpers build a command's input together with a
// matching journal entry, so a test can spoil one field and see which check refuses it. Successful
// calls go through `ok`, refusals through `err`, and stored state is then read back with SQL.
// `books_agree` compares journal balances with the payment, charge and expense rows, so it belongs
// after changes made through the commands.
class Payments : public CommandsTest {
 protected:
  // Seeding follows the references: the lease names unit P1-A and tenant T1, and both charges name
  // lease L1. P1-B, P2 and T2 exist so that a payment can point at the wrong unit, property or
  // tenant.
  void SetUp() override {
    CommandsTest::SetUp();
    save_org();
    add_property("P1", "Villa Sud", self_owner_id(), "multi", "apartment_building", {"A", "B"});
    add_property("P2", "Autre", self_owner_id());
    exec("UPDATE property_units SET unit_type = 'apartment'");
    exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
         "('T1', '" + org_id() + "', 'Koffi', 'Awa', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'), "
         "('T2', '" + org_id() + "', 'Sy', 'Omar', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    exec("INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
         "created_at, updated_at) VALUES ('L1', 'P1-A', 'T1', '2026-01-01', 100000, '2026-01-01', "
         "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    // Every helper uses an asOf of 2026-03-10 or 2026-03-12, so the rent, due on the 5th, is
    // overdue while unpaid and the fee, due on the 20th, is merely due. Moving these dates changes
    // the statuses the tests expect.
    rent_id = add_charge("rent", 100000, "2026-03-05", "2026-03-01");
    fee_id = add_charge("fee", 10000, "2026-03-20", std::nullopt);
  }
  std::string rent_id, fee_id;

  // A line of L1's records: its receivable and advance lines name the lease.
  static Json line(const std::string& role, const std::string& code, int64_t debit, int64_t credit) {
    Json l = {{"role", role}, {"accountCode", code}};
    if (role == "tenant_receivable" || role == "tenant_prepayment") l["leaseId"] = "L1";
    // A zero amount leaves its key out altogether, so a line built with 0 and 0 carries neither a
    // debit nor a credit.
    if (debit) l["debitMinor"] = debit;
    if (credit) l["creditMinor"] = credit;
    return l;
  }
  // Raises one charge on L1 through `insert_charges`, with an entry that debits the receivable and
  // credits revenue by the same amount, and returns the new charge's id. Going through the command
  // keeps the journal in step with the charges table, which `books_agree` relies on.
  std::string add_charge(const std::string& category, int64_t amount, const std::string& due,
                         std::optional<std::string> period) {
    Json charge = {{"propertyId", "P1"}, {"unitId", "P1-A"}, {"leaseId", "L1"}, {"category", category},
                   {"description", category}, {"currency", "XOF"}, {"amountMinor", amount}, {"dueDate", due}};
    if (period) {
      // The period ends on the 28th, a day that exists in every month: 2026-03-01 keeps its first
      // eight characters, "2026-03-", and becomes 2026-03-28.
      charge["periodStart"] = *period;
      charge["periodEnd"] = period->substr(0, 8) + "28";
    }
    // Without a period the entry takes the due date, so the fee is posted on 2026-03-20 and the
    // rent on 2026-03-01.
    Json entry = {{"entryDate", period.value_or(due)}, {"currency", "XOF"}, {"description", category},
                  {"sourceType", "charge"}, {"sourceId", "x"}, {"propertyId", "P1"},
                  {"lines", {line("tenant_receivable", "411", amount, 0),
                             line(category == "fee" ? "late_fee_revenue" : "rent_revenue", "7073", 0, amount)}}};
    // The extra pair of braces around the item makes `items` an array holding one object; with one
    // pair fewer it would be the object itself.
    auto out = ok("insert_charges", {{"items", {{{"charge", charge}, {"entry", entry}}}}, {"asOf", "2026-03-10"}});
    return out["chargeIds"][0];
  }
  // A payment of `amount` in cash on P1, allocated as given, the rest prepaid, with its entry.
  Json payment(int64_t amount, Json allocations, int64_t prepayment = 0, Json over = Json::object()) {
    // A caller's `{}` arrives as JSON null, not as an empty list, and is turned into an array
    // here.
    if (allocations.is_null()) allocations = Json::array();
    Json p = {{"propertyId", "P1"}, {"unitId", "P1-A"}, {"leaseId", "L1"}, {"tenantId", "T1"}, {"method", "cash"},
              {"currency", "XOF"}, {"amountMinor", amount}, {"receivedOn", "2026-03-10"}};
    // Overrides reach the payment only. The entry below follows an overridden receivedOn but keeps
    // P1 and XOF, so changing the currency here also makes the two disagree.
    p.update(over);
    // The receivable credit comes from the amount less the prepayment, not from the sum of the
    // allocations. 150000 with 40000 prepaid gives a cash debit of 150000, a receivable credit of
    // 110000 and a prepayment credit of 40000. Allocations that don't add up therefore still come
    // with a balanced entry.
    int64_t allocated = amount - prepayment;
    Json lines = Json::array({line("cash", "571", amount, 0)});
    if (allocated) lines.push_back(line("tenant_receivable", "411", 0, allocated));
    if (prepayment) lines.push_back(line("tenant_prepayment", "4191", 0, prepayment));
    Json entry = {{"entryDate", p["receivedOn"]}, {"currency", "XOF"}, {"description", "Encaissement"},
                  {"sourceType", ""}, {"sourceId", "pending"}, {"propertyId", "P1"}, {"lines", lines}};
    return {{"payment", p}, {"allocations", allocations}, {"prepaymentMinor", prepayment}, {"entry", entry},
            {"asOf", "2026-03-10"}};
  }
  static Json alloc(const std::string& id, int64_t amount) { return {{"chargeId", id}, {"amountMinor", amount}}; }
  Out record(const Json& in) { return ok("record_payment", {{"input", in}}); }
  std::string refused(const Json& in) { return err("record_payment", {{"input", in}}); }
  // Builds the input that undoes a payment: cash is credited and the receivable debited by
  // `amount`. There is no prepayment line, so it suits payments that were fully allocated. The
  // default reason is padded with spaces to show what is trimmed and what is kept.
  Json reversal(const std::string& id, int64_t amount, const std::string& reason = "  Chèque sans provision  ") {
    Json entry = {{"entryDate", "2026-03-12"}, {"currency", "XOF"}, {"description", "Contre-passation"},
                  {"sourceType", "x"}, {"sourceId", "x"}, {"propertyId", "P1"},
                  {"lines", {line("cash", "571", 0, amount), line("tenant_receivable", "411", amount, 0)}}};
    return {{"paymentId", id}, {"reason", reason}, {"occurredOn", "2026-03-12"}, {"entry", entry}, {"asOf", "2026-03-12"}};
  }
  // Debits minus credits, so money owed to others comes out negative; a role with no lines gives
  // 0.
  int64_t balance(const std::string& role) {
    return count("SELECT coalesce(sum(debit_minor - credit_minor), 0) FROM journal_lines WHERE role = '" + role + "'");
  }
  std::string status_of(const std::string& id) { return rows("SELECT status FROM charges WHERE id = '" + id + "'")[0][0]; }
  // The journal's treasury, receivable and prepayment agree with the stored rows.
  void books_agree() {
    // Cash received is compared with confirmed payments less cash expenses. This holds because the
    // payments recorded here are all in cash; one by another method would count in the rows but
    // not in this balance. A reversed payment drops out of the rows while its reversal entry
    // cancels it in the journal.
    EXPECT_EQ(balance("cash"),
              count("SELECT coalesce(sum(amount_minor), 0) FROM payments WHERE status = 'confirmed'") -
                  count("SELECT coalesce(sum(amount_minor), 0) FROM expenses WHERE paid_with = 'cash'"));
    EXPECT_EQ(balance("tenant_receivable"),
              count("SELECT coalesce(sum(amount_minor - amount_paid_minor), 0) FROM charges WHERE status <> 'cancelled'"));
    // Prepayments are a credit balance, hence the sign change before comparing with the positive
    // stored amounts.
    EXPECT_EQ(-balance("tenant_prepayment"),
              count("SELECT coalesce(sum(prepayment_minor), 0) FROM payments WHERE status = 'confirmed'"));
  }
};

TEST_F(Payments, RecordSettlesChargesNumbersTheReceiptAndPostsTheEntry) {
  // 100000 and 10000 clear both charges, and the remaining 40000 is held as a prepayment, which
  // adds up to 150000.
  auto p = record(payment(150000, {alloc(rent_id, 100000), alloc(fee_id, 10000)}, 40000));
  std::vector<std::string> keys;
  for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
  // Keys are collected by iteration and compared as a list, so their order is checked as well as
  // their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "organizationId", "propertyId", "unitId", "leaseId", "tenantId",
                                            "method", "currency", "amountMinor", "prepaymentMinor", "receivedOn",
                                            "reference", "notes", "receiptNumber", "status", "createdAt",
                                            "allocations", "reversal", "advanceApplied", "advanceRefundedMinor"}));
  EXPECT_EQ(p["receiptNumber"], "REC-2026-000001");
  EXPECT_EQ(p["status"], "confirmed");
  EXPECT_EQ(p["allocations"], Out::parse("[{\"chargeId\":\"" + rent_id + "\",\"amountMinor\":100000},{\"chargeId\":\"" +
                                         fee_id + "\",\"amountMinor\":10000}]"));
  EXPECT_TRUE(p["reversal"].is_null());
  EXPECT_EQ(status_of(rent_id), "paid");
  EXPECT_EQ(status_of(fee_id), "paid");
  EXPECT_EQ(rows("SELECT source_type, source_id FROM journal_entries WHERE source_type = 'payment'"),
            Json::parse("[[\"payment\",\"" + p["id"].get<std::string>() + "\"]]"));
  EXPECT_EQ(audit("entity_type = 'payment'"),
            Json::parse("[[\"payment\",\"" + p["id"].get<std::string>() +
                        R"(","recorded","{\"amountMinor\":150000,\"currency\":\"XOF\",\"receipt\":\"REC-2026-000001\"}"]])"));
  books_agree();

  // The same facts again: a duplicate of the first; with a key of its own, the next number.
  std::string first = p["id"];
  // This input is all prepaid while the first was mostly allocated, yet it still counts as a
  // duplicate: the split plays no part in the match. The error ends with the id of the payment
  // already stored.
  EXPECT_EQ(refused(payment(150000, {}, 150000)), "INVARIANT:DUPLICATE_PAYMENT:" + first);
  // An empty idempotency key gives no exemption; it behaves like no key.
  EXPECT_EQ(refused(payment(150000, {}, 150000, {{"idempotencyKey", ""}})), "INVARIANT:DUPLICATE_PAYMENT:" + first);
  auto second = record(payment(150000, {}, 150000, {{"idempotencyKey", "k2"}, {"receivedOn", "2025-12-30"}}));
  // The year follows the received date, but the sequence carries on across years: 2025-12-30 takes
  // number 2, not 1. It also shows that the two refused duplicates used up no number.
  EXPECT_EQ(second["receiptNumber"], "REC-2025-000002");
  EXPECT_EQ(second["allocations"], Out::array());
  books_agree();
}

TEST_F(Payments, RecordRefusalsInTheirOrderConsumeNothing) {
  add_property("P3", "Archivée", self_owner_id());
  exec("UPDATE properties SET archived_at = '2026-02-01T00:00:00.000Z' WHERE id = 'P3'");
  // Once cancelled below, this charge exists but can no longer be paid, which is a different
  // refusal from an unknown charge id.
  std::string cancelled = add_charge("rent", 5000, "2026-04-05", "2026-04-01");
  ok("cancel_charge", {{"input", {{"chargeId", cancelled}, {"reason", "Erreur de saisie"}, {"cancelledOn", "2026-03-10"},
                                   {"entry", {{"entryDate", "2026-03-10"}, {"currency", "XOF"}, {"description", "Annulation"},
                                              {"sourceType", "x"}, {"sourceId", "x"}, {"propertyId", "P1"},
                                              {"lines", {line("rent_revenue", "7073", 5000, 0),
                                                         line("tenant_receivable", "411", 0, 5000)}}}}}}});
  // Cash is debited 90 for a payment of 100. The bank line has no amount on either side, so it
  // does not make up the missing 10.
  Json short_cash = payment(100, {alloc(rent_id, 100)});
  short_cash["entry"]["lines"][0]["debitMinor"] = 90;
  short_cash["entry"]["lines"].push_back(line("bank", "521", 0, 0));
  // Both credits become 50, so the entry still balances at 100. What is wrong is the split, since
  // 60 was allocated; a balance check alone would accept it.
  Json unbalanced_receivable = payment(100, {alloc(rent_id, 60)}, 40);
  unbalanced_receivable["entry"]["lines"][1]["creditMinor"] = 50;
  unbalanced_receivable["entry"]["lines"][2]["creditMinor"] = 50;
  Json entry_in_eur = payment(100, {alloc(rent_id, 100)});
  entry_in_eur["entry"]["currency"] = "EUR";
  // Some rows break more than one rule, and the expected error shows which is reported first. Two
  // allocations to "nope" are both unknown and repeated, and the unknown charge wins; a payment in
  // EUR differs from the property and from its entry, and the property wins. The row with a
  // prepayment of -1 allocates 101 so that the total still comes to 100 and only the sign is at
  // fault.
  struct Case {
    Json input;
    std::string error;
  } cases[] = {
      {payment(100, {alloc(rent_id, 100)}, 0, {{"receivedOn", "2026-02-30"}}), "INVARIANT:INVALID_DATE:receivedOn"},
      {payment(100, {alloc(rent_id, 100)}, 0, {{"currency", "xof"}}), "INVARIANT:invalid currency code 'xof'"},
      {payment(0, Json::array()), "INVARIANT:MUST_BE_POSITIVE:amountMinor"},
      {payment(100, {alloc(rent_id, 100)}, 0, {{"method", "Cash"}}), "INVARIANT:UNKNOWN_VALUE:method"},
      {payment(100, {alloc(rent_id, 101)}, -1), "INVARIANT:NEGATIVE:prepaymentMinor"},
      {payment(100, {alloc(rent_id, 60), alloc(fee_id, 30)}, 5),
       "INVARIANT:allocations (90) + prepayment (5) must equal payment amount (100)"},
      {payment(100, {alloc(rent_id, 100)}, 0, {{"receivedOn", "2026-03-11"}}), "INVARIANT:PAYMENT_IN_FUTURE:receivedOn"},
      {payment(100, {}, 100, {{"propertyId", "P3"}, {"unitId", nullptr}, {"leaseId", nullptr}}), "NOT_FOUND:property"},
      {payment(100, {alloc(rent_id, 100)}, 0, {{"currency", "EUR"}}),
       "INVARIANT:payment currency differs from property currency"},
      {payment(100, {alloc(rent_id, 100)}, 0, {{"unitId", "P1-B"}}), "INVARIANT:LEASE_NOT_ON_UNIT"},
      {payment(100, {alloc(rent_id, 100)}, 0, {{"tenantId", "T2"}}), "INVARIANT:payment tenant differs from lease tenant"},
      {payment(100, {alloc(rent_id, 0), alloc(fee_id, 100)}), "INVARIANT:allocation must be positive"},
      {payment(100, {alloc("nope", 50), alloc("nope", 50)}), "NOT_FOUND:charge nope"},
      {payment(100, {alloc(rent_id, 50), alloc(rent_id, 50)}), "INVARIANT:duplicate allocation for the same charge"},
      {payment(100, {alloc(cancelled, 100)}), "INVARIANT:charge " + cancelled + " is not payable"},
      {payment(20000, {alloc(fee_id, 20000)}), "INVARIANT:allocation 20000 exceeds outstanding 10000 on charge " + fee_id},
      {entry_in_eur, "INVARIANT:journal entry currency differs from payment currency"},
      {short_cash, "INVARIANT:journal entry cash movement must equal the payment amount"},
      {unbalanced_receivable, "INVARIANT:journal entry receivable credit must equal the allocated amount"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.input), c.error) << c.input.dump();
  EXPECT_EQ(count("SELECT count(*) FROM payments"), 0);
  // The counter must read 0 even after the rows refused over their journal entry, so a refusal
  // leaves no gap in the receipt numbers.
  EXPECT_EQ(count("SELECT value FROM counters WHERE name = 'receipt_number'"), 0);
  EXPECT_EQ(status_of(rent_id), "overdue");

  // A failed audit leaves nothing, and the next payment still takes number 1.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  // SQLite keeps a temp trigger private to the connection that created it, so this works only
  // while `exec` and the command share one. The trigger has to be dropped before the next payment,
  // or that would fail too.
  EXPECT_NE(refused(payment(100, {alloc(rent_id, 100)})), "");
  exec("DROP TRIGGER audit_down");
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE source_type = 'payment'"), 0);
  EXPECT_EQ(record(payment(100, {alloc(rent_id, 100)}))["receiptNumber"], "REC-2026-000001");
  EXPECT_EQ(status_of(rent_id), "overdue");  // 100 of 100,000 paid, due before asOf
  books_agree();
  // Stored payment facts never change.
  exec("CREATE TEMP TABLE probe (x)");
  EXPECT_EQ(rows("SELECT 1")[0][0], 1);
  // Goes straight to SQL, past the commands, so the refusal must come from the database layer. It
  // needs the payment stored just above: on an empty table the update would touch no row.
  auto up = with_db(state(), [&](sqlite3* db) { return qm::sql::exec(db, "UPDATE payments SET amount_minor = 1"); });
  // Stops the test here if the update went through, because the error read on the next line exists
  // only on failure.
  ASSERT_FALSE(up.has_value());
  EXPECT_EQ(qm::app_error_to_wire(up.error()).rfind("APPEND_ONLY", 0), 0u) << qm::app_error_to_wire(up.error());
}

// Six threads make five calls each. The calls with i of 1 or 3 are spoiled, so 12 of the 30 are
// refused and 18 receipts must remain, numbered 1 to 18 whatever the interleaving.
TEST_F(Payments, ReceiptNumbersStayGapFreeUnderConcurrentCalls) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 5; ++i) {
        // `t * 10 + i` is unique because i stays below 10, so keys and amounts run without repeats
        // from k0 and 100 to k54 and 154. A repeat could be refused as a duplicate and upset the
        // expected 18.
        Json in = payment(100 + t * 10 + i, {}, 100 + t * 10 + i, {{"idempotencyKey", "k" + std::to_string(t * 10 + i)}});
        if (i % 2) in["entry"]["lines"][0]["debitMinor"] = 1;  // refused after the number was taken
        qm::commands::Payload p;
        p.value = Json{{"input", in}};
        (void)qm::commands::invoke_now("record_payment", p);
      }
    });
  }
  // All threads must finish before the rows are read, and a joinable thread that is destroyed ends
  // the program.
  for (auto& th : threads) th.join();
  auto numbers = rows("SELECT receipt_number FROM payments ORDER BY receipt_number");
  ASSERT_EQ(numbers.size(), 18u);
  for (size_t i = 0; i < numbers.size(); ++i) {
    char want[32];
    // Zero padding to six digits makes the text order of the query match the numeric order, so row
    // i must hold number i + 1.
    std::snprintf(want, sizeof want, "REC-2026-%06zu", i + 1);
    EXPECT_EQ(numbers[i][0], want);
  }
}

TEST_F(Payments, ReversalReopensTheChargesAndReturnsTheMoney) {
  // Allocated in full, with nothing prepaid, because the entry from `reversal` debits the
  // receivable alone.
  auto p = record(payment(110000, {alloc(rent_id, 100000), alloc(fee_id, 10000)}));
  std::string id = p["id"];
  struct Case {
    Json input;
    std::string error;
  } cases[] = {
      {reversal(id, 110000, "  neuf lett  "), "INVARIANT:TOO_SHORT:reason|10"},
      {reversal(id, 110000, "éééééééé é"), ""},  // ten characters: passes this step (checked below)
      {reversal("nope", 110000), "NOT_FOUND:payment"},
      {reversal(id, 100000), "INVARIANT:reversal entry must return the full payment amount"},
  };
  Json bad_date = reversal(id, 110000);
  bad_date["occurredOn"] = "2026-02-30";
  EXPECT_EQ(err("reverse_payment", {{"input", bad_date}}), "INVARIANT:INVALID_DATE:occurredOn");
  Json bad_as_of = reversal(id, 110000);
  bad_as_of["asOf"] = "soon";
  EXPECT_EQ(err("reverse_payment", {{"input", bad_as_of}}), "INVARIANT:INVALID_DATE:asOf");
  Json in_eur = reversal(id, 110000);
  in_eur["entry"]["currency"] = "EUR";
  EXPECT_EQ(err("reverse_payment", {{"input", in_eur}}), "INVARIANT:reversal entry currency differs from payment currency");
  for (const auto& c : cases)
    if (!c.error.empty()) EXPECT_EQ(err("reverse_payment", {{"input", c.input}}), c.error) << c.input.dump();
  // After the refusals the charges must still be settled; a refused reversal may not reopen them
  // halfway.
  EXPECT_EQ(status_of(rent_id), "paid");

  auto r = ok("reverse_payment", {{"input", reversal(id, 110000)}});
  EXPECT_EQ(r["status"], "reversed");
  EXPECT_EQ(r["reversal"]["amountMinor"], 110000);
  EXPECT_EQ(r["reversal"]["reason"], "Chèque sans provision");
  // Reversing keeps the allocations on the payment as a record of what it had settled, even though
  // the charges are open again.
  EXPECT_EQ(r["allocations"].size(), 2u);
  EXPECT_EQ(status_of(rent_id), "overdue");  // due 2026-03-05, before asOf
  EXPECT_EQ(status_of(fee_id), "due");       // due 2026-03-20
  // The audit event keeps the reason as it was sent, spaces included, while the reversal itself
  // holds the trimmed text.
  EXPECT_EQ(audit("action = 'reversed'"),
            Json::parse("[[\"payment\",\"" + id + R"(","reversed","{\"reason\":\"  Chèque sans provision  \"}"]])"));
  EXPECT_EQ(err("reverse_payment", {{"input", reversal(id, 110000)}}), "INVARIANT:only a confirmed payment can be reversed");
  // Cash is back to 0 and the receivable to 110000, the full unpaid amount of both charges.
  books_agree();
}

TEST_F(Payments, ListingFiltersAndClamps) {
  record(payment(100, {}, 100, {{"idempotencyKey", "a"}, {"receivedOn", "2026-03-01"}}));
  record(payment(200, {}, 200, {{"idempotencyKey", "b"}, {"receivedOn", "2026-03-05"}}));
  record(payment(300, {}, 300, {{"idempotencyKey", "c"}, {"receivedOn", "2026-03-10"}}));
  // Returns the amounts in the order listed, so the same helper checks both filtering and sorting.
  // The three payments have distinct amounts, which stand in for their ids.
  auto amounts = [&](Json filter) {
    std::vector<int64_t> out;
    for (const auto& p : ok("list_payments", {{"filter", filter}})) out.push_back(p["amountMinor"]);
    return out;
  };
  // A null filter lists everything, latest received date first.
  EXPECT_EQ(amounts(nullptr), (std::vector<int64_t>{300, 200, 100}));
  // A limit of 0 is raised to 1 instead of returning nothing or everything.
  EXPECT_EQ(amounts({{"limit", 0}}), (std::vector<int64_t>{300}));
  // Both bounds are inclusive, so a single-day range finds that day's payment; in the next check a
  // range that runs backwards gives an empty list, not an error.
  EXPECT_EQ(amounts({{"from", "2026-03-05"}, {"to", "2026-03-05"}}), (std::vector<int64_t>{200}));
  EXPECT_EQ(amounts({{"from", "2026-03-06"}, {"to", "2026-03-01"}}), (std::vector<int64_t>{}));
  EXPECT_EQ(amounts({{"propertyId", "P2"}}), (std::vector<int64_t>{}));
  EXPECT_EQ(amounts({{"ownerId", self_owner_id()}}).size(), 3u);
  // The text is compared as an owner id and matches nobody. Were it pasted into the query, `OR
  // 1=1` could bring back all three payments.
  EXPECT_EQ(amounts({{"ownerId", "' OR 1=1 --"}}).size(), 0u);
}

TEST_F(Payments, ExpensesPaidOrOwedWithTheirEntries) {
  // Builds an expense and its entry. `paid_with` decides both the paid fields and the credit line:
  // cash when set, the supplier payable when not. `over` changes the expense alone, so the entry
  // can be left disagreeing with it on purpose.
  auto expense = [&](Json over, std::optional<std::string> paid_with, int64_t amount = 25000) {
    Json x = {{"propertyId", "P1"}, {"unitId", "P1-A"}, {"category", "maintenance"}, {"description", "  Plomberie  "},
              {"currency", "XOF"}, {"amountMinor", amount}, {"incurredOn", "2026-03-02"}};
    if (paid_with) {
      x["paidOn"] = "2026-03-03";
      x["paidWith"] = *paid_with;
    }
    // `{}` arrives as null, and `update` throws on anything but an object, hence the check.
    // Overrides come after the paid fields so that a test can blank paidWith.
    if (over.is_object()) x.update(over);
    Json credit = paid_with ? line("cash", "571", 0, amount) : line("supplier_payable", "401", 0, amount);
    Json entry = {{"entryDate", "2026-03-02"}, {"currency", "XOF"}, {"description", "Plomberie"}, {"sourceType", ""},
                  {"sourceId", "pending"}, {"propertyId", "P1"},
                  {"lines", {line("expense_maintenance", "6155", amount, 0), credit}}};
    return Json{{"expense", x}, {"entry", entry}};
  };
  auto paid = ok("record_expense", {{"input", expense({}, "cash")}});
  EXPECT_EQ(paid["description"], "Plomberie");
  EXPECT_EQ(paid["paidWith"], "cash");
  EXPECT_EQ(paid["createdAt"], paid["updatedAt"]);
  auto owed = ok("record_expense", {{"input", expense({}, std::nullopt)}});
  EXPECT_TRUE(owed["paidOn"].is_null());
  // The unpaid expense leaves 25000 owed, a credit and therefore negative; the paid one went
  // through cash and adds nothing here.
  EXPECT_EQ(balance("supplier_payable"), -25000);
  EXPECT_EQ(audit("entity_type = 'expense'").size(), 2u);
  books_agree();

  // The entry balances, but it takes cash out for an expense that is still unpaid.
  Json cash_for_owed = expense({}, std::nullopt);
  cash_for_owed["entry"]["lines"][1] = line("cash", "571", 0, 25000);
  // Debits and credits both total 30000, so the entry balances. The extra 5000 credit brings the
  // net expense down to 20000, which no longer matches the 25000 recorded.
  Json credit_in_debit = expense({}, "cash");
  credit_in_debit["entry"]["lines"].push_back(line("expense_other", "658", 0, 5000));
  credit_in_debit["entry"]["lines"].push_back(line("cash", "571", 5000, 0));
  Json in_eur = expense({}, "cash");
  in_eur["entry"]["currency"] = "EUR";
  // Paid date and payment method go together: blanking paidWith on a paid expense, or giving
  // paidOn to an unpaid one, asks for paidWith in both cases. Unit P2-A is real but belongs to
  // another property, so it is refused for that and not as unknown.
  struct Case {
    Json input;
    std::string error;
  } cases[] = {
      {expense({{"incurredOn", "2026-02-30"}}, "cash"), "INVARIANT:INVALID_DATE:incurredOn"},
      {expense({{"description", "   "}}, "cash"), "INVARIANT:REQUIRED:description"},
      {expense({{"paidWith", nullptr}}, "cash"), "INVARIANT:REQUIRED:paidWith"},
      {expense({{"paidOn", "2026-03-03"}}, std::nullopt), "INVARIANT:REQUIRED:paidWith"},
      {expense({{"propertyId", "nope"}, {"unitId", nullptr}}, "cash"), "NOT_FOUND:property"},
      {expense({{"currency", "EUR"}}, "cash"), "INVARIANT:expense currency differs from property currency"},
      {expense({{"unitId", "P2-A"}}, "cash"), "INVARIANT:UNIT_NOT_IN_PROPERTY"},
      {in_eur, "INVARIANT:journal entry currency differs from expense currency"},
      {credit_in_debit, "INVARIANT:journal entry expense debit must equal the expense amount"},
      {cash_for_owed, "INVARIANT:journal entry must move cash or the supplier payable by the expense amount"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("record_expense", {{"input", c.input}}), c.error) << c.input.dump();
  // Compared by prefix, as the rest of the message is not pinned down here.
  EXPECT_EQ(err("record_expense", {{"input", expense({{"category", "travel"}}, "cash")}}).rfind("INVALID:CHECK", 0), 0u);
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  EXPECT_NE(err("record_expense", {{"input", expense({}, "cash")}}), "");
  exec("DROP TRIGGER audit_down");
  // Still the paid and the owed expense from the start: neither the refusals nor the failed audit
  // left a row behind.
  EXPECT_EQ(count("SELECT count(*) FROM expenses"), 2);

  // Listing: not voided, by date incurred, limit up to 5,000.
  exec("UPDATE expenses SET voided_at = '2026-03-04T00:00:00.000Z' WHERE id = '" + owed["id"].get<std::string>() + "'");
  EXPECT_EQ(ok("list_expenses").size(), 1u);
  // 2026-03-03 is the day the expense was paid, not incurred, so a match here would mean the
  // filter reads the wrong date.
  EXPECT_EQ(ok("list_expenses", {{"filter", {{"from", "2026-03-03"}, {"to", "2026-03-03"}}}}).size(), 0u);
  // A limit above the maximum is accepted without an error, and the single day incurred is found
  // because both bounds are inclusive.
  EXPECT_EQ(ok("list_expenses", {{"filter", {{"from", "2026-03-02"}, {"to", "2026-03-02"}, {"limit", 10000}}}}).size(), 1u);
}

}  // namespace
