// The values every command takes at its door: dates stored in their one canonical form, entries
// that belong to the record they are posted with, amounts and texts within their bounds.
#include "commands_fixture.h"

using namespace qm::testing;

namespace {

constexpr int64_t kMaxSafe = 9007199254740991LL;  // 2^53 - 1

class ValueDoors : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    save_org();
    add_property("P1", "Villa Sud", self_owner_id(), "multi", "apartment_building", {"A", "B"});
    add_property("P2", "Autre", self_owner_id());
    exec("UPDATE property_units SET unit_type = 'apartment'");
    exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
         "('T1', '" + org_id() + "', 'Koffi', 'Awa', '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z'), "
         "('T2', '" + org_id() + "', 'Sy', 'Omar', '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z')");
    exec("INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
         "created_at, updated_at) VALUES "
         "('L1', 'P1-A', 'T1', '2025-01-01', 100000, '2025-01-01', '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z'), "
         "('L2', 'P1-B', 'T2', '2025-01-01', 100000, '2025-01-01', '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z')");
  }

  static Json line(const std::string& role, int64_t debit, int64_t credit, Json lease = nullptr) {
    Json l = {{"role", role}, {"accountCode", "x"}, {"leaseId", lease}};
    if (debit) l["debitMinor"] = debit;
    if (credit) l["creditMinor"] = credit;
    return l;
  }
  static Json entry(const std::string& date, Json lines, Json property = "P1") {
    return {{"entryDate", date}, {"currency", "XOF"}, {"description", "x"}, {"sourceType", ""},
            {"sourceId", "pending"}, {"propertyId", property}, {"lines", lines}};
  }
  // A rent charge of L1 (or `lease`) due on `due`, with its entry dated on its period start.
  Json charge_item(const std::string& due, const std::string& start, const std::string& end, Json lease = "L1",
                   int64_t amount = 100000) {
    std::string unit = lease == "L2" ? "P1-B" : "P1-A";
    Json charge = {{"propertyId", "P1"}, {"unitId", unit}, {"leaseId", lease}, {"category", "rent"},
                   {"description", "Loyer"}, {"currency", "XOF"}, {"amountMinor", amount}, {"dueDate", due},
                   {"periodStart", start}, {"periodEnd", end}};
    return {{"charge", charge},
            {"entry", entry(start, {line("tenant_receivable", amount, 0, lease), line("rent_revenue", 0, amount, lease)})}};
  }
  std::string insert_charge(Json item) {
    auto out = ok("insert_charges", {{"items", {item}}, {"asOf", "2025-06-30"}});
    return out["chargeIds"][0];
  }
  // A cash payment of L1 received on `on`, allocated as given (the rest prepaid), with its entry.
  Json payment(const std::string& on, int64_t amount, Json allocations = Json::array(), Json lease = "L1") {
    int64_t allocated = 0;
    for (const auto& a : allocations) allocated += a["amountMinor"].get<int64_t>();
    Json lines = Json::array({line("cash", amount, 0, lease)});
    if (allocated) lines.push_back(line("tenant_receivable", 0, allocated, lease));
    if (amount > allocated) lines.push_back(line("tenant_prepayment", 0, amount - allocated, lease));
    std::string unit = lease == "L2" ? "P1-B" : "P1-A";
    return {{"payment", {{"propertyId", "P1"}, {"unitId", unit}, {"leaseId", lease}, {"method", "cash"},
                         {"currency", "XOF"}, {"amountMinor", amount}, {"receivedOn", on}}},
            {"allocations", allocations}, {"prepaymentMinor", amount - allocated}, {"entry", entry(on, lines)},
            {"asOf", "2025-06-30"}};
  }
  Json expense(const std::string& on, int64_t amount = 5000) {
    return {{"expense", {{"propertyId", "P1"}, {"category", "maintenance"}, {"description", "Plomberie"},
                         {"currency", "XOF"}, {"amountMinor", amount}, {"incurredOn", on}, {"paidOn", on},
                         {"paidWith", "cash"}}},
            {"entry", entry(on, {line("expense_maintenance", amount, 0), line("cash", 0, amount)})}};
  }
  // The reversal of a payment of `lease` that settled `receivable` and holds the rest as an advance.
  Json reversal(const std::string& payment_id, int64_t amount, const std::string& on, int64_t receivable = 0,
                Json lease = "L1") {
    Json lines = Json::array({line("cash", 0, amount, lease)});
    if (receivable) lines.push_back(line("tenant_receivable", receivable, 0, lease));
    if (amount > receivable) lines.push_back(line("tenant_prepayment", amount - receivable, 0, lease));
    return {{"paymentId", payment_id}, {"reason", "Chèque sans provision"}, {"occurredOn", on},
            {"entry", entry(on, lines)}, {"asOf", "2025-06-30"}};
  }
  Json cancellation(const std::string& charge_id, const std::string& on, int64_t amount = 100000, Json lease = "L1") {
    return {{"chargeId", charge_id}, {"reason", "Erreur de saisie"}, {"cancelledOn", on},
            {"entry", entry(on, {line("rent_revenue", amount, 0, lease), line("tenant_receivable", 0, amount, lease)})}};
  }
  // What the journal says `lease` owes, and what its open charges say.
  std::pair<int64_t, int64_t> receivable_of(const std::string& lease) {
    return {count("SELECT coalesce(sum(debit_minor - credit_minor), 0) FROM journal_lines WHERE role = 'tenant_receivable' "
                  "AND lease_id = '" + lease + "'"),
            count("SELECT coalesce(sum(amount_minor - amount_paid_minor), 0) FROM charges WHERE lease_id = '" + lease +
                  "' AND status <> 'cancelled'")};
  }
  Json property_input(Json over = Json::object()) {
    Json in = {{"name", "Villa Neuve"}, {"category", "single"}, {"propertyType", "apartment"}, {"city", "Cotonou"},
               {"countryCode", "BJ"}, {"currency", "XOF"}};
    in.update(over);
    return {{"input", in}};
  }
  std::string text(const std::string& sql) { return rows(sql)[0][0]; }
};

// Each odd form of 5 March 2025 that the date reading accepts, sent to every writer that takes a
// date, is stored as "2025-03-05"; year 0 is refused.
TEST_F(ValueDoors, EveryWriterStoresTheCanonicalDate) {
  const std::string forms[] = {"2025-3-5", "+2025-03-05", " 2025-03-05", "2025- 3- 5", "2025-03-05"};
  int n = 0;
  for (const auto& d : forms) {
    SCOPED_TRACE(d);
    ++n;
    // A charge, a payment allocated to it, its reversal, a cancelled charge, an expense, a property
    // (the charges name no lease: a lease holds one charge of a kind per period).
    std::string charge = insert_charge(charge_item(d, d, "2025-3-31", nullptr));
    EXPECT_EQ(rows("SELECT due_date, period_start, period_end FROM charges WHERE id = '" + charge + "'"),
              Json::parse(R"([["2025-03-05","2025-03-05","2025-03-31"]])"));
    Json pay = payment(d, 100000 + n, {{{"chargeId", charge}, {"amountMinor", 100000}}}, nullptr);
    auto p = ok("record_payment", {{"input", pay}});
    EXPECT_EQ(p["receivedOn"], "2025-03-05");
    EXPECT_EQ(p["receiptNumber"].get<std::string>().substr(0, 9), "REC-2025-");
    auto r = ok("reverse_payment", {{"input", reversal(p["id"], 100000 + n, d, 100000, nullptr)}});
    EXPECT_EQ(r["reversal"]["occurredOn"], "2025-03-05");
    std::string other = insert_charge(charge_item("2025-04-05", "2025-04-01", "2025-04-30", nullptr, 1000 + n));
    ok("cancel_charge", {{"input", cancellation(other, d, 1000 + n, nullptr)}});
    EXPECT_EQ(text("SELECT cancelled_at FROM charges WHERE id = '" + other + "'"), "2025-03-05");
    auto x = ok("record_expense", {{"input", expense(d)}});
    EXPECT_EQ(x["incurredOn"], "2025-03-05");
    EXPECT_EQ(x["paidOn"], "2025-03-05");
    auto prop = ok("create_property", property_input({{"name", "Villa " + std::to_string(n)},
                                                      {"acquisitionDate", d}, {"valuationDate", d}}));
    EXPECT_EQ(prop["acquisitionDate"], "2025-03-05");
    EXPECT_EQ(prop["valuationDate"], "2025-03-05");
  }
  // Every entry those writers posted is dated on the canonical day.
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE entry_date NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM payments WHERE received_on = '2025-03-05'"), 5);
  EXPECT_EQ(ok("list_payments", {{"filter", {{"from", "2025-03-05"}, {"to", "2025-03-05"}}}}).size(), 5u);

  // Year 0 and years without a four-digit form are no dates.
  for (const std::string bad : {"0000-01-01", "-0-01-01", "+0-01-01", "-2025-03-05", "+12025-03-05"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(err("record_payment", {{"input", payment(bad, 7)}}), "INVARIANT:INVALID_DATE:receivedOn");
    EXPECT_EQ(err("record_expense", {{"input", expense(bad)}}), "INVARIANT:INVALID_DATE:incurredOn");
    EXPECT_EQ(err("insert_charges", {{"items", {charge_item(bad, "2025-05-01", "2025-05-31")}}, {"asOf", "2025-06-30"}}),
              "INVARIANT:INVALID_DATE:dueDate");
  }

  // A patrimony date after today is refused at creation as it is at the patrimony edit.
  EXPECT_EQ(err("create_property", property_input({{"acquisitionDate", "2999-01-01"}})),
            "INVARIANT:PATRIMONY_DATE_FUTURE:acquisitionDate");
  EXPECT_EQ(err("create_property", property_input({{"valuationDate", "2999-1-1"}})),
            "INVARIANT:PATRIMONY_DATE_FUTURE:valuationDate");
  EXPECT_EQ(count("SELECT count(*) FROM properties WHERE name = 'Villa Neuve'"), 0);
}

// An entry that does not belong to its record is refused, and nothing of the write remains.
TEST_F(ValueDoors, EachWriterRefusesAnEntryThatIsNotItsRecords) {
  std::string c1 = insert_charge(charge_item("2025-03-05", "2025-03-01", "2025-03-31"));
  // The open charge comes before the payment: an advance would otherwise pay it as it falls due.
  std::string open_charge = insert_charge(charge_item("2025-04-05", "2025-04-01", "2025-04-30"));
  auto paid = ok("record_payment", {{"input", payment("2025-03-10", 5000)}});

  auto with = [](Json in, const Json::json_pointer& at, Json value) {
    in[at] = std::move(value);
    return in;
  };
  auto without = [](Json in, const Json::json_pointer& at) {
    in[at.parent_pointer()].erase(at.back());
    return in;
  };
  using P = Json::json_pointer;
  Json pay = payment("2025-03-10", 100000, {{{"chargeId", c1}, {"amountMinor", 100000}}});
  Json pay_l2 = payment("2025-03-10", 100000, {{{"chargeId", c1}, {"amountMinor", 100000}}}, "L2");
  Json charge = charge_item("2025-05-05", "2025-05-01", "2025-05-31");
  struct Case {
    const char* what;
    std::string command;
    Json input;
    std::string error;
  } cases[] = {
      {"payment entry on another day", "record_payment", with(pay, P("/entry/entryDate"), "2025-03-11"),
       "INVARIANT:PAYMENT_ENTRY_MISMATCH"},
      {"payment entry on no property", "record_payment", without(pay, P("/entry/propertyId")),
       "INVARIANT:PAYMENT_ENTRY_MISMATCH"},
      {"payment entry on another property", "record_payment", with(pay, P("/entry/propertyId"), "P2"),
       "INVARIANT:PAYMENT_ENTRY_MISMATCH"},
      {"payment receivable of another lease", "record_payment", with(pay, P("/entry/lines/1/leaseId"), "L2"),
       "INVARIANT:PAYMENT_ENTRY_MISMATCH"},
      {"payment of L2 allocated to a charge of L1", "record_payment", pay_l2, "INVARIANT:allocation lease mismatch"},
      {"charge entry on another day", "insert_charges", with(charge, P("/entry/entryDate"), "2025-05-05"),
       "INVARIANT:CHARGE_ENTRY_MISMATCH"},
      {"charge entry on another property", "insert_charges", with(charge, P("/entry/propertyId"), "P2"),
       "INVARIANT:CHARGE_ENTRY_MISMATCH"},
      {"charge lines of another lease", "insert_charges", with(charge, P("/entry/lines/0/leaseId"), "L2"),
       "INVARIANT:CHARGE_ENTRY_MISMATCH"},
      {"expense entry on another day", "record_expense", with(expense("2025-01-20"), P("/entry/entryDate"), "2025-02-01"),
       "INVARIANT:EXPENSE_ENTRY_MISMATCH"},
      {"expense entry on another property", "record_expense", with(expense("2025-01-20"), P("/entry/propertyId"), "P2"),
       "INVARIANT:EXPENSE_ENTRY_MISMATCH"},
      {"reversal entry on another day", "reverse_payment",
       with(reversal(paid["id"], 5000, "2025-03-12"), P("/entry/entryDate"), "2025-03-13"),
       "INVARIANT:REVERSAL_ENTRY_MISMATCH"},
      {"reversal entry on another property", "reverse_payment",
       with(reversal(paid["id"], 5000, "2025-03-12"), P("/entry/propertyId"), "P2"), "INVARIANT:REVERSAL_ENTRY_MISMATCH"},
      {"cancellation entry on another day", "cancel_charge",
       with(cancellation(open_charge, "2025-04-02"), P("/entry/entryDate"), "2025-04-03"),
       "INVARIANT:CANCELLATION_ENTRY_MISMATCH"},
      {"cancellation receivable of another lease", "cancel_charge",
       with(cancellation(open_charge, "2025-04-02"), P("/entry/lines/1/leaseId"), "L2"),
       "INVARIANT:CANCELLATION_ENTRY_MISMATCH"},
  };
  const int64_t entries = count("SELECT count(*) FROM journal_entries");
  for (const auto& c : cases) {
    Json args = c.command == "insert_charges" ? Json{{"items", {c.input}}, {"asOf", "2025-06-30"}} : Json{{"input", c.input}};
    EXPECT_EQ(err(c.command, args), c.error) << c.what;
  }
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries"), entries);
  EXPECT_EQ(count("SELECT count(*) FROM payments"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM expenses"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM charges WHERE status = 'cancelled'"), 0);
  EXPECT_EQ(text("SELECT status FROM payments"), "confirmed");

  // The same writes with their own entries pass (the reversal first: the new charge would take
  // the payment's advance).
  ok("reverse_payment", {{"input", reversal(paid["id"], 5000, "2025-03-12")}});
  ok("record_payment", {{"input", pay}});
  ok("insert_charges", {{"items", {charge}}, {"asOf", "2025-06-30"}});
  ok("record_expense", {{"input", expense("2025-01-20")}});
  ok("cancel_charge", {{"input", cancellation(open_charge, "2025-04-02")}});
}

// Amounts beyond ±(2^53 − 1) and texts with control characters or beyond their bound are refused
// at the door, whichever command they are sent to, with the field's code.
TEST_F(ValueDoors, AmountsAndTextsAreBoundedAtTheDoor) {
  const int64_t big = kMaxSafe + 1;
  const std::string nul("Ko\0ffi", 6);
  struct Case {
    std::string command;
    Json args;
    std::string error;
  } cases[] = {
      {"record_payment", {{"input", {{"payment", {{"amountMinor", big}}}}}}, "INVARIANT:AMOUNT_OUT_OF_RANGE:amountMinor"},
      {"record_payment", {{"input", {{"prepaymentMinor", -big}}}}, "INVARIANT:AMOUNT_OUT_OF_RANGE:prepaymentMinor"},
      {"insert_charges", {{"items", {charge_item("2025-03-05", "2025-03-01", "2025-03-31", "L1", int64_t{1} << 62)}},
                          {"asOf", "2025-06-30"}},
       "INVARIANT:AMOUNT_OUT_OF_RANGE:amountMinor"},
      {"record_expense", {{"input", {{"entry", entry("2025-01-01", {line("cash", big, 0), line("bank", 0, big)})}}}},
       "INVARIANT:AMOUNT_OUT_OF_RANGE:debitMinor"},
      {"update_lease", {{"leaseId", "L1"}, {"input", {{"monthlyRentMinor", INT64_MAX}}}},
       "INVARIANT:AMOUNT_OUT_OF_RANGE:monthlyRentMinor"},
      {"create_unit", {{"propertyId", "P1"}, {"input", {{"label", "C"}, {"monthlyRentMinor", big}}}},
       "INVARIANT:AMOUNT_OUT_OF_RANGE:monthlyRentMinor"},
      {"update_property_patrimony", {{"propertyId", "P1"}, {"input", {{"currentValueMinor", big}}}},
       "INVARIANT:AMOUNT_OUT_OF_RANGE:currentValueMinor"},
      {"create_tenant", {{"input", {{"lastName", nul}, {"firstName", "Awa"}}}}, "INVARIANT:INVALID_TEXT:lastName"},
      {"create_tenant", {{"input", {{"lastName", "Koffi"}, {"firstName", "A\twa"}}}}, "INVARIANT:INVALID_TEXT:firstName"},
      {"create_unit", {{"propertyId", "P1"}, {"input", {{"label", "C\nD"}}}}, "INVARIANT:INVALID_TEXT:label"},
      {"create_unit", {{"propertyId", "P1"}, {"input", {{"label", std::string(301, 'u')}}}},
       "INVARIANT:TOO_LONG:label|300"},
      {"save_organization", {{"input", {{"addressLine1", std::string(16 << 20, 'a')}}}},
       "INVARIANT:TOO_LONG:addressLine1|300"},
      {"save_organization", {{"input", {{"name", "Agence\xc2\x85Sud"}}}}, "INVARIANT:INVALID_TEXT:name"},
      {"record_expense", {{"input", {{"expense", {{"description", std::string(1001, 'd')}}}}}},
       "INVARIANT:TOO_LONG:description|1000"},
      {"create_property", property_input({{"notes", "a\x01"}}), "INVARIANT:INVALID_TEXT:notes"},
      {"create_property", property_input({{"notes", std::string(5001, 'n')}}), "INVARIANT:TOO_LONG:notes|5000"},
      // A command's own argument passes the same door.
      {"archive_property", {{"propertyId", nul}}, "INVARIANT:INVALID_TEXT:propertyId"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.error) << c.command << " " << c.error;
  EXPECT_EQ(count("SELECT count(*) FROM tenants"), 2);

  // The bounds themselves pass: 2^53 − 1, 300 characters (accented letters count once), notes
  // with line breaks and tabs.
  auto patrimony = ok("update_property_patrimony", {{"propertyId", "P1"}, {"input", {{"currentValueMinor", kMaxSafe}}}});
  EXPECT_EQ(patrimony["currentValueMinor"], kMaxSafe);
  std::string label;
  for (int i = 0; i < 300; ++i) label += "é";
  ok("create_unit", {{"propertyId", "P1"}, {"input", {{"label", label}, {"unitType", "apartment"}}}});
  auto noted = ok("create_property", property_input({{"notes", "Clés chez le voisin\n\tporte 2\r\n"}}));
  EXPECT_EQ(noted["notes"], "Clés chez le voisin\n\tporte 2\r\n");
}

// The smaller doors: the journal's date filter, the self owner's identity under the manager
// profile, the answer of the text writer, and the one rule of country codes.
TEST_F(ValueDoors, JournalDatesProfileTextFileAndCountryCodes) {
  // Re-confirming the manager profile after a rename carries the new name onto the self owner.
  set_profile("manager");
  save_org({{"name", "Agence Nord"}});
  set_profile("manager");
  EXPECT_EQ(text("SELECT name FROM owners WHERE is_self = 1"), "Agence Nord");

  // The text writer answers null.
  auto written = ok("write_text_file", {{"path", (tmp.path() / "liste.csv").string()}, {"text", "a;b\n"}});
  EXPECT_TRUE(written.is_null());

  // Two ASCII letters, in either case, for the organization and for properties alike.
  for (const std::string bad : {"ß", "S", "SSD", "B1", "\xc3\xa9t"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(err("save_organization", {{"input", {{"name", "Agence Nord"}, {"countryCode", bad}, {"reportingCurrency", "XOF"},
                                                   {"accountingStandard", "SYSCOHADA"}}}}),
              "INVARIANT:REQUIRED:countryCode");
    Json args = property_input({{"countryCode", bad}});
    args["ownerId"] = self_owner_id();
    EXPECT_EQ(err("create_property", args), "INVARIANT:REQUIRED:countryCode");
  }
  EXPECT_EQ(save_org({{"name", "Agence Nord"}, {"countryCode", "bj"}})["countryCode"], "BJ");
  Json args = property_input({{"countryCode", "bj"}});
  args["ownerId"] = self_owner_id();
  EXPECT_EQ(ok("create_property", args)["countryCode"], "BJ");

  // A date-filtered listing keeps the lines of every organization row.
  insert_charge(charge_item("2025-03-05", "2025-03-01", "2025-03-31"));
  const size_t before = ok("list_journal", {{"filter", Json::object()}}).size();
  exec("CREATE TEMP TABLE second_org AS SELECT * FROM organizations; UPDATE second_org SET id = 'org-2'; "
       "INSERT INTO organizations SELECT * FROM second_org; DROP TABLE second_org");
  exec("INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, source_id, "
       "currency, created_at) VALUES ('e2', 'org-2', 'P1', '2025-03-02', 'x', 'manual', 'm', 'XOF', '2025-03-02T00:00:00.000Z')");
  exec("INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor) VALUES "
       "('l1', 'e2', 'cash', '571', 10, 0), ('l2', 'e2', 'other_revenue', '758', 0, 10)");
  const size_t all = ok("list_journal", {{"filter", Json::object()}}).size();
  EXPECT_EQ(all, before + 2);
  EXPECT_EQ(ok("list_journal", {{"filter", {{"from", "2025-01-01"}}}}).size(), all);
  EXPECT_EQ(ok("list_journal", {{"filter", {{"from", "2025-01-01"}, {"to", "2025-12-31"}}}}).size(), all);
}

// A reversal gives back exactly what its payment settled: the receivable of its allocations and of
// the advance applied since, on the lease, and the advance it still holds; nothing else.
TEST_F(ValueDoors, AReversalGivesBackWhatItsPaymentSettled) {
  std::string jan = insert_charge(charge_item("2025-01-05", "2025-01-01", "2025-01-31", "L1", 50000));
  auto paid = ok("record_payment", {{"input", payment("2025-01-10", 50000, {{{"chargeId", jan}, {"amountMinor", 50000}}})}});
  // 80 000 held as L2's advance, which the rent of January and February then takes.
  auto ahead = ok("record_payment", {{"input", payment("2025-01-02", 80000, Json::array(), "L2")}});
  insert_charge(charge_item("2025-01-05", "2025-01-01", "2025-01-31", "L2", 50000));
  insert_charge(charge_item("2025-02-05", "2025-02-01", "2025-02-28", "L2", 50000));
  ASSERT_EQ(receivable_of("L2"), std::make_pair(int64_t{20000}, int64_t{20000}));

  auto undo = [&](const Out& p, Json lines) {
    Json in = reversal(p["id"], 0, "2025-03-12");
    in["entry"]["lines"] = std::move(lines);
    return in;
  };
  struct Case {
    const char* what;
    Json input;
  } cases[] = {
      {"an expense in place of the receivable",
       undo(paid, {line("cash", 0, 50000, "L1"), line("expense_other", 50000, 0)})},
      {"the receivable given back as an advance", reversal(paid["id"], 50000, "2025-03-12", 0, "L1")},
      {"part of the receivable on an expense",
       undo(paid, {line("cash", 0, 50000, "L1"), line("tenant_receivable", 40000, 0, "L1"), line("expense_other", 10000, 0)})},
      {"the payment mirrored as recorded, its advance applied since", reversal(ahead["id"], 80000, "2025-03-12", 0, "L2")},
      {"part of the applied advance given back as an advance", reversal(ahead["id"], 80000, "2025-03-12", 50000, "L2")},
      {"the receivable on no lease", reversal(ahead["id"], 80000, "2025-03-12", 80000, nullptr)},
      {"the receivable on another lease", reversal(ahead["id"], 80000, "2025-03-12", 80000, "L1")},
  };
  const int64_t entries = count("SELECT count(*) FROM journal_entries");
  for (const auto& c : cases) EXPECT_EQ(err("reverse_payment", {{"input", c.input}}), "INVARIANT:REVERSAL_ENTRY_MISMATCH") << c.what;
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries"), entries);
  EXPECT_EQ(count("SELECT count(*) FROM payments WHERE status = 'confirmed'"), 2);

  // The reversals that give back what each payment settled pass, and the journal says what the
  // charges say.
  ok("reverse_payment", {{"input", reversal(paid["id"], 50000, "2025-03-12", 50000, "L1")}});
  ok("reverse_payment", {{"input", reversal(ahead["id"], 80000, "2025-03-12", 80000, "L2")}});
  EXPECT_EQ(receivable_of("L1"), std::make_pair(int64_t{50000}, int64_t{50000}));
  EXPECT_EQ(receivable_of("L2"), std::make_pair(int64_t{100000}, int64_t{100000}));
  EXPECT_EQ(count("SELECT coalesce(sum(credit_minor - debit_minor), 0) FROM journal_lines WHERE role = 'tenant_prepayment'"), 0);
}

// Every receivable and advance line of an entry posted for a lease's record names that lease.
TEST_F(ValueDoors, TheLinesOfALeasesRecordNameTheLease) {
  std::string jan = insert_charge(charge_item("2025-01-05", "2025-01-01", "2025-01-31"));
  std::string feb = insert_charge(charge_item("2025-02-05", "2025-02-01", "2025-02-28"));
  std::string apr_l2 = insert_charge(charge_item("2025-04-05", "2025-04-01", "2025-04-30", "L2"));
  auto ahead = ok("record_payment", {{"input", payment("2025-03-01", 5000)}});
  auto no_lease = [](Json in) {
    for (auto& l : in["entry"]["lines"]) l["leaseId"] = nullptr;
    return in;
  };
  Json pay = payment("2025-03-10", 150000, {{{"chargeId", jan}, {"amountMinor", 100000}}});
  Json mar = charge_item("2025-03-05", "2025-03-01", "2025-03-31");
  auto end_of_l2 = [&](Json lease) {
    return Json{{"leaseId", "L2"}, {"endedOn", "2025-03-31"},
                {"cancellations", {{{"chargeId", apr_l2}, {"entry", cancellation(apr_l2, "2025-03-31", 100000, lease)["entry"]}}}}};
  };
  Json end_l2 = end_of_l2("L2");
  struct Case {
    const char* what;
    std::string command;
    Json args;
    std::string error;
  } cases[] = {
      {"a payment whose lines name no lease", "record_payment", {{"input", no_lease(pay)}}, "INVARIANT:PAYMENT_ENTRY_MISMATCH"},
      {"a payment whose advance line names no lease", "record_payment",
       {{"input", [&] { Json p = payment("2025-03-10", 30000); p["entry"]["lines"][1]["leaseId"] = nullptr; return p; }()}},
       "INVARIANT:PAYMENT_ENTRY_MISMATCH"},
      {"a rent charge whose lines name no lease", "insert_charges", {{"items", {no_lease(mar)}}, {"asOf", "2025-06-30"}},
       "INVARIANT:CHARGE_ENTRY_MISMATCH"},
      {"a cancellation whose receivable names no lease", "cancel_charge",
       {{"input", cancellation(feb, "2025-03-02", 100000, nullptr)}}, "INVARIANT:CANCELLATION_ENTRY_MISMATCH"},
      {"a reversal whose advance line names no lease", "reverse_payment",
       {{"input", reversal(ahead["id"], 5000, "2025-03-12", 0, nullptr)}}, "INVARIANT:REVERSAL_ENTRY_MISMATCH"},
      {"a lease end whose cancellation names no lease", "end_lease", {{"input", end_of_l2(nullptr)}},
       "INVARIANT:CANCELLATION_ENTRY_MISMATCH"},
  };
  const int64_t entries = count("SELECT count(*) FROM journal_entries");
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.error) << c.what;
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries"), entries);
  EXPECT_EQ(count("SELECT count(*) FROM charges WHERE status = 'cancelled'"), 0);
  EXPECT_EQ(text("SELECT status FROM leases WHERE id = 'L2'"), "active");

  // With their lease named, each passes (the reversal and the cancellation first: a held advance
  // pays the oldest open charge when a charge is inserted), and each lease's receivable in the
  // journal is its open charges.
  ok("reverse_payment", {{"input", reversal(ahead["id"], 5000, "2025-03-12")}});
  ok("record_payment", {{"input", pay}});
  ok("cancel_charge", {{"input", cancellation(feb, "2025-03-02")}});
  ok("insert_charges", {{"items", {mar}}, {"asOf", "2025-06-30"}});
  ok("end_lease", {{"input", end_l2}});
  EXPECT_EQ(receivable_of("L1").first, receivable_of("L1").second);
  EXPECT_EQ(receivable_of("L2"), std::make_pair(int64_t{0}, int64_t{0}));
}

// The journal's totals stay within ±(2^53 − 1): the write that would carry one past the bound is
// refused with the amount's code, and every figure answered stays exact.
TEST_F(ValueDoors, SumsStayInTheExactRange) {
  ok("record_payment", {{"input", payment("2025-03-10", kMaxSafe)}});
  ok("insert_charges", {{"items", {charge_item("2025-03-05", "2025-03-01", "2025-03-31", "L2", kMaxSafe)}}, {"asOf", "2025-06-30"}});
  struct Case {
    const char* what;
    std::string command;
    Json args;
  } cases[] = {
      {"one more unit into the treasury", "record_payment", {{"input", payment("2025-03-11", 1)}}},
      {"into the treasury through another lease", "record_payment", {{"input", payment("2025-04-02", 1, Json::array(), "L2")}}},
      {"one more unit owed", "insert_charges",
       {{"items", {charge_item("2025-04-05", "2025-04-01", "2025-04-30", "L2", 1)}}, {"asOf", "2025-06-30"}}},
  };
  const int64_t entries = count("SELECT count(*) FROM journal_entries");
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), "INVARIANT:AMOUNT_OUT_OF_RANGE:amountMinor") << c.what;
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries"), entries);
  // Money going out of a full treasury still passes.
  ok("record_expense", {{"input", expense("2025-03-20", 7)}});

  EXPECT_EQ(count("SELECT count(*) FROM journal_month_totals WHERE typeof(debit_minor) <> 'integer' OR "
                  "typeof(credit_minor) <> 'integer' OR debit_minor > 9007199254740991 OR credit_minor > 9007199254740991"),
            0);
  auto all = ok("dashboard_summary", {{"period", {{"start", "2025-03-01"}, {"end", "2025-03-31"}}}, {"asOf", "2025-03-31"}});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["cashBalanceMinor"], kMaxSafe - 7);
  EXPECT_EQ(all[0]["prepaymentsMinor"], kMaxSafe);
  EXPECT_EQ(all[0]["receivablesMinor"], kMaxSafe);
  EXPECT_EQ(all[0]["collectedTotalMinor"], kMaxSafe);
}

}  // namespace

// Answers as the interface gives them: a value of the wrong kind hears the decoder first, the
// text rules being for text fields; a record's own fields come before the entry built from them;
// a missing argument is named as such; the tenants list always carries its empty receipts.
TEST_F(ValueDoors, AnswersAsTheInterfaceGivesThem) {
  const std::string reference(1000, 'r');
  Json long_reference = payment("2025-03-05", 5000);
  long_reference["payment"]["reference"] = reference;
  long_reference["entry"]["description"] = "Encaissement " + reference;
  struct Case {
    std::string command;
    Json args;
    std::string error;
  } cases[] = {
      {"search_cities", {{"countryCode", "BJ"}, {"query", "Coto"}, {"limit", "a\"b\\c\nd"}},
       "invalid args `limit` for command `search_cities`: invalid type: string \"a\\\"b\\\\c\\nd\", expected i64"},
      {"search_cities", {{"countryCode", "B\aJ"}, {"query", "Coto"}}, "INVARIANT:INVALID_TEXT:countryCode"},
      {"create_tenant", {{"input", {{"lastName", "Ko\affi"}, {"firstName", 5}}}},
       "invalid args `input` for command `create_tenant`: invalid type: integer `5`, expected a string"},
      {"record_payment", {{"input", long_reference}}, "INVARIANT:TOO_LONG:reference|300"},
      {"save_organization", Json::object(),
       "invalid args `input` for command `save_organization`: command save_organization missing required key input"},
      {"create_tenant", Json::object(),
       "invalid args `input` for command `create_tenant`: command create_tenant missing required key input"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.error) << c.command << " " << c.args.dump().substr(0, 120);
  EXPECT_EQ(count("SELECT count(*) FROM payments"), 0);

  auto facts = ok("all_tenant_facts", Json::object());
  ASSERT_EQ(facts.size(), 2u);
  for (const auto& f : facts) EXPECT_EQ(f["documents"], Json::array()) << f.dump();
}
