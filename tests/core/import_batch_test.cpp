// Applying an import batch, the list of batches with their blockers, the undo, and the snapshot of
// existing records, through the command interface.
#include "commands_fixture.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "app/opening.h"
#include "import/batch.h"
#include "import/progress.h"

using namespace qm::testing;

namespace {

// Test fixture that sends import, undo, list and snapshot commands to a fresh copy of a migrated
// database, then checks the answers and the stored rows. The row builders below produce the JSON
// of one source row each, batch() wraps them into one import, and import(), refused(), undo() and
// undo_refused() send it, expecting either an answer or an error text. Tests that use P1, T1, L1
// or self need seed() first. Tests of refused writes compare everything() before and after, so a
// partial write shows up even in a table the test does not name.
class ImportBatches : public CommandsTest {
 protected:
  // One migrated database file per suite, copied for each test, so that the geographic reference
  // is loaded once.
  static inline TempDir* template_dir_ = nullptr;
  // The connection is released with reset() before the first test copies the file, so that no copy
  // is taken from a database still open here. The function returns void, which the ASSERT macro
  // needs in order to leave early.
  static void SetUpTestSuite() {
    template_dir_ = new TempDir();
    auto db = qm::open_plain_database(*template_dir_ / "quillmere.db");
    ASSERT_TRUE(db.has_value());
    db->reset();
  }
  static void TearDownTestSuite() {
    delete template_dir_;
    template_dir_ = nullptr;
  }
  void SetUp() override {
    // The copy comes before the base SetUp, so the migrated file is already in place when the base
    // fixture starts. Each test writes to its own copy and leaves the template as it was.
    std::filesystem::copy_file(*template_dir_ / "quillmere.db", tmp / "quillmere.db");
    CommandsTest::SetUp();
  }

  // Id of the organization's own owner, empty until seed() has read it. Property rows and SQL
  // texts built from it must therefore be built after seed().
  std::string self;
  // The organization under the manager profile, a two-unit property P1 (A, B), a tenant T1 and
  // an active lease L1 on P1-A.
  void seed() {
    // The organization is saved first because the steps after it read its ids: self_owner_id() for
    // the owner of P1 and org_id() for the tenant row.
    save_org();
    set_profile("manager");
    self = self_owner_id();
    // The units get the ids P1-A and P1-B, which the lease below and the row builders name
    // directly.
    add_property("P1", "Villa Sud", self, "multi", "apartment_building", {"A", "B"});
    exec("UPDATE property_units SET unit_type = 'apartment'");
    exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
         "('T1', '" + org_id() + "', 'Koffi', 'Awa', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    exec("INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
         "created_at, updated_at) VALUES ('L1', 'P1-A', 'T1', '2026-01-01', 100000, '2026-01-01', "
         "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  }

  // The lists are merged beside entity and asOf, so {"tenants": [...]} becomes a top-level key of
  // the batch. The default asOf is 2026-06-20, one day before the payment that the refusal test
  // expects to be turned down as lying in the future.
  static Json batch(const std::string& entity, Json lists = Json::object(), const std::string& as_of = "2026-06-20") {
    Json b = {{"entity", entity}, {"sourceLabel", "loyers 2026.xlsx"}, {"asOf", as_of}};
    b.update(lists);
    return b;
  }
  Out import(const Json& b) { return ok("import_batch", {{"batch", b}}); }
  std::string refused(const Json& b) { return err("import_batch", {{"batch", b}}); }
  Out undo(const std::string& id, const std::string& reason = "Fichier erroné") {
    return ok("undo_import_batch", {{"input", {{"batchId", id}, {"reason", reason}}}});
  }
  std::string undo_refused(const std::string& id, const std::string& reason = "Fichier erroné") {
    return err("undo_import_batch", {{"input", {{"batchId", id}, {"reason", reason}}}});
  }
  // The listed summary of one batch.
  Out listed(const std::string& id) {
    // The search goes through the list answer, so a batch past the 200 newest is not found. A miss
    // is recorded without stopping the test, and the caller then gets a null value instead of a
    // summary.
    for (const auto& s : ok("list_import_batches"))
      if (s["id"] == id) return s;
    ADD_FAILURE() << "batch " << id << " not listed";
    return Out();
  }

  static Json tenant(int64_t line, const std::string& last, const std::string& first = "Awa") {
    return {{"line", line}, {"input", {{"lastName", last}, {"firstName", first}}}};
  }
  static Json owner(int64_t line, const std::string& name) {
    return {{"line", line}, {"input", {{"kind", "person"}, {"name", name}, {"firstName", "Jean"}}}};
  }
  // A property row of `owner`: a single apartment without units, or a rental house with them.
  static Json property(int64_t line, const std::string& name, const std::string& owner_id,
                       std::vector<std::string> units = {}) {
    Json in = {{"name", name}, {"city", "Cotonou"}, {"countryCode", "BJ"}, {"currency", "XOF"}};
    if (units.empty()) {
      in["category"] = "single";
      in["propertyType"] = "apartment";
    } else {
      in["category"] = "multi";
      in["propertyType"] = "rental_house";
      in["units"] = Json::array();
      for (const auto& u : units) in["units"].push_back({{"label", u}});
    }
    // The owner's id stands beside the input and not inside it, the same place propertyId has in a
    // unit row.
    return {{"line", line}, {"ownerId", owner_id}, {"input", in}};
  }
  // A zero amount is left out, so each line built here carries either debitMinor or creditMinor.
  // The unit is fixed to P1-A; lease_row() rewrites it for P1-B.
  static Json line(const std::string& role, const std::string& code, int64_t debit, int64_t credit,
                   const Json& lease = nullptr) {
    Json l = {{"role", role}, {"accountCode", code}, {"unitId", "P1-A"}, {"leaseId", lease}};
    if (debit) l["debitMinor"] = debit;
    if (credit) l["creditMinor"] = credit;
    return l;
  }
  // The source type starts as "charge", and payment_row() and expense_row() overwrite it. The
  // source id "pending" is sent as it is; the import has to put the id of the stored record in its
  // place, which the history test checks.
  static Json entry(const std::string& date, Json lines) {
    return {{"entryDate", date}, {"currency", "XOF"}, {"description", "Import"}, {"sourceType", "charge"},
            {"sourceId", "pending"}, {"propertyId", "P1"}, {"lines", lines}};
  }
  // A charge of lease `lease` on P1-A with its entry; a rent has the month of `due` as period.
  static Json charge(const std::string& id, const std::string& category, int64_t amount, const std::string& due,
                     const std::string& lease = "L1") {
    Json c = {{"id", id}, {"propertyId", "P1"}, {"unitId", "P1-A"}, {"leaseId", lease}, {"category", category},
              {"description", category + " " + due}, {"currency", "XOF"}, {"amountMinor", amount},
              {"dueDate", due}, {"source", "imported"}};
    // The first eight characters keep the year and month: a due date of 2026-03-05 gives the
    // period 2026-03-01 to 2026-03-28. Day 28 exists in every month. Two rents of one lease due in
    // the same month therefore have the same period and collide, which the refusal test uses.
    if (category == "rent") {
      c["periodStart"] = due.substr(0, 8) + "01";
      c["periodEnd"] = due.substr(0, 8) + "28";
    }
    std::string credit = category == "deposit" ? "security_deposit_liability" : "rent_revenue";
    // The entry is dated at the start of the period where there is one, otherwise at the due date:
    // a rent due 2026-05-05 is booked on 2026-05-01, a deposit due 2026-01-01 on that same day.
    // One debit and one credit of the same amount keep it balanced.
    return {{"charge", c},
            {"entry", entry(c.value("periodStart", due),
                            {line("tenant_receivable", "411", amount, 0, lease), line(credit, "7073", 0, amount, lease)})}};
  }
  static Json charge_row(int64_t n, const std::string& id, int64_t amount, const std::string& due) {
    Json r = charge(id, "rent", amount, due);
    r["line"] = n;
    return r;
  }
  // A cash payment row of lease `lease` on P1-A, allocated as given, the rest prepaid.
  static Json payment_row(int64_t n, int64_t amount, const std::string& on, Json allocations,
                          const std::string& lease = "L1") {
    // The cash debit is split between what the allocations cover and the rest. With 200000
    // received and 150000 allocated, the credits are 150000 on the receivable and 50000 as
    // prepayment. A part that is zero gets no line. The allocations must not exceed the amount, or
    // prepaymentMinor turns negative and the entry no longer balances.
    int64_t allocated = 0;
    for (const auto& a : allocations) allocated += a["amountMinor"].get<int64_t>();
    Json lines = Json::array({line("cash", "571", amount, 0, lease)});
    if (allocated) lines.push_back(line("tenant_receivable", "411", 0, allocated, lease));
    if (amount > allocated) lines.push_back(line("tenant_prepayment", "4191", 0, amount - allocated, lease));
    Json e = entry(on, lines);
    e["sourceType"] = "payment";
    return {{"line", n},
            {"payment", {{"propertyId", "P1"}, {"unitId", "P1-A"}, {"leaseId", lease}, {"tenantId", "T1"},
                         {"method", "cash"}, {"currency", "XOF"}, {"amountMinor", amount}, {"receivedOn", on}}},
            {"allocations", allocations},
            {"prepaymentMinor", amount - allocated},
            {"entry", e}};
  }
  static Json alloc(const std::string& id, int64_t amount) { return {{"chargeId", id}, {"amountMinor", amount}}; }
  // A lease row of T1 on P1-B with a deposit charge DEP and its payment, all naming "@lease".
  static Json lease_row(int64_t n, const std::string& deposit_received_on = "2026-01-02") {
    // The charge and payment builders write P1-A, so the unit is changed to P1-B in the record and
    // in each entry line; changing only one would make the record and its entry disagree. P1-B is
    // used because L1 already runs on P1-A.
    Json deposit = charge("DEP", "deposit", 300000, "2026-01-01", "@lease");
    deposit["charge"]["unitId"] = "P1-B";
    for (auto& l : deposit["entry"]["lines"]) l["unitId"] = "P1-B";
    Json pay = payment_row(n + 1, 300000, deposit_received_on, {alloc("DEP", 300000)}, "@lease");
    pay["payment"]["unitId"] = "P1-B";
    for (auto& l : pay["entry"]["lines"]) l["unitId"] = "P1-B";
    return {{"line", n},
            {"input", {{"unitId", "P1-B"}, {"tenantId", "T1"}, {"startsOn", "2026-01-01"}, {"monthlyRentMinor", 120000},
                       {"securityDepositMinor", 300000}}},
            {"endedOn", nullptr},
            {"deposit", deposit},
            {"depositPayment", pay}};
  }
  // Only the expense record takes the given property; the entry stays on P1. A call with an
  // unknown property thus fails on the expense's own reference.
  static Json expense_row(int64_t n, const std::string& property = "P1") {
    Json e = entry("2026-03-02", {line("expense_maintenance", "6155", 25000, 0), line("cash", "571", 0, 25000)});
    e["sourceType"] = "expense";
    return {{"line", n},
            {"expense", {{"propertyId", property}, {"category", "maintenance"}, {"description", "Plomberie"},
                         {"currency", "XOF"}, {"amountMinor", 25000}, {"incurredOn", "2026-03-02"},
                         {"paidOn", "2026-03-02"}, {"paidWith", "cash"}}},
            {"entry", e}};
  }

  // Every row of every table but the geographic reference: what a refused write must leave.
  Json everything() {
    // Ordering by rowid gives two readings of unchanged tables the same text, so they can be
    // compared directly. The second column of the query tells which tables have no rowid, since
    // naming it there would be an SQL error. Temporary objects are not in sqlite_master, so a
    // temporary trigger does not change the result.
    Json out = Json::object();
    for (const auto& t : rows("SELECT name, sql LIKE '%WITHOUT ROWID%' FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'geo_%' "
                              "AND name NOT LIKE 'sqlite_%' ORDER BY name"))
      // A table without row ids comes in the order of its key.
      out[t[0].get<std::string>()] = rows("SELECT * FROM \"" + t[0].get<std::string>() + "\"" +
                                          (t[1].get<int64_t>() ? "" : " ORDER BY rowid"));
    return out;
  }
  // The keys come in the order the answer holds them, and Out keeps the order of insertion, so
  // comparing with a literal list checks the order as well as the names.
  std::vector<std::string> keys(const Out& o) {
    std::vector<std::string> k;
    for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
    return k;
  }
};

TEST_F(ImportBatches, BadInputIsRefusedInOrderBeforeAnythingIsWritten) {
  // Each batch also carries every fault checked after its own.
  Json tenants = {{"tenants", Json::array({tenant(2, "Koffi")})}};
  // The cases follow the order of the checks. The first has a date that does not exist, a
  // capitalized kind and no rows, and must fail on the date; the second drops the bad date and
  // must fail on the kind, which shows that kinds are matched by case. With no organization saved
  // yet, a batch that passes the earlier checks ends at NOT_FOUND:organization.
  struct Case {
    Json batch;
    std::string error;
  } before_org[] = {
      {batch("Owners", Json::object(), "2026-02-30"), "INVARIANT:INVALID_DATE:asOf"},
      {batch("Owners"), "INVARIANT:IMPORT_ENTITY_UNKNOWN"},
      {batch("owners"), "INVARIANT:IMPORT_EMPTY"},
      {batch("owners", tenants), "INVARIANT:IMPORT_ENTITY_MISMATCH"},
      {batch("properties", {{"units", Json::array({{{"line", 2}, {"propertyId", "x"}, {"input", {{"label", "C"}}}}})},
                            {"tenants", tenants["tenants"]}}),
       "INVARIANT:IMPORT_ENTITY_MISMATCH"},
      {batch("history", {{"expenses", Json::array({expense_row(2)})}}), "INVARIANT:IMPORT_ENTITY_MISMATCH"},
      {batch("tenants", tenants), "NOT_FOUND:organization"},
  };
  // Taken before seed(), so this first comparison also proves that nothing is created for a
  // missing organization.
  const Json start = everything();
  for (const auto& c : before_org) EXPECT_EQ(refused(c.batch), c.error) << c.batch.dump();
  EXPECT_EQ(everything(), start);

  seed();
  const Json seeded = everything();
  Json five = Json::array();
  for (int i = 0; i < 5; ++i) five.push_back(tenant(2 + i, i == 2 ? "  " : "Nom" + std::to_string(i)));
  Json future = lease_row(9, "2026-06-21");
  Json ended = lease_row(11);
  // Month 13 does not exist, so this row must fail on endedOn, although its deposit and payment
  // are well formed.
  ended["endedOn"] = "2026-13-01";
  // A value refused at the door names its row too: the deposit's the lease row's line, the
  // deposit payment's its own.
  auto tenants_with = [&](int64_t line, const std::string& last_name) {
    return batch("tenants", {{"tenants", Json::array({tenant(2, "Koffi"), tenant(line, last_name)})}});
  };
  Json bad_deposit = lease_row(20);
  bad_deposit["deposit"]["charge"]["description"] = "Caution\a";
  Json bad_deposit_payment = lease_row(22);
  // One character more than the limit of 300, the smallest length that must be refused.
  bad_deposit_payment["depositPayment"]["payment"]["reference"] = std::string(301, 'r');
  Json rows_cases[][2] = {
      {tenants_with(12, std::string("Dos\0sou", 7)), "INVARIANT:IMPORT_ROW:12|INVALID_TEXT:lastName"},
      {tenants_with(13, "Dos\asou"), "INVARIANT:IMPORT_ROW:13|INVALID_TEXT:lastName"},
      {tenants_with(14, std::string(301, 'D')), "INVARIANT:IMPORT_ROW:14|TOO_LONG:lastName|300"},
      {batch("leases", {{"leases", Json::array({bad_deposit})}}), "INVARIANT:IMPORT_ROW:20|INVALID_TEXT:description"},
      {batch("leases", {{"leases", Json::array({bad_deposit_payment})}}), "INVARIANT:IMPORT_ROW:23|TOO_LONG:reference|300"},
      {batch("tenants", {{"tenants", five}}), "INVARIANT:IMPORT_ROW:4|REQUIRED:lastName"},
      {batch("properties", {{"units", Json::array({{{"line", 7}, {"propertyId", "nope"}, {"input", {{"label", "C"}}}}})}}),
       "INVARIANT:IMPORT_ROW:7|NOT_FOUND:property"},
      {batch("history", {{"charges", Json::array({charge_row(5, "C1", 100000, "2026-03-05"),
                                                  charge_row(6, "C2", 100000, "2026-03-05")})}}),
       "INVARIANT:IMPORT_ROW:6|CHARGE_PERIOD_TAKEN"},
      {batch("leases", {{"leases", Json::array({future})}}), "INVARIANT:IMPORT_ROW:10|PAYMENT_IN_FUTURE:receivedOn"},
      {batch("leases", {{"leases", Json::array({ended})}}), "INVARIANT:IMPORT_ROW:11|INVALID_DATE:endedOn"},
      {batch("expenses", {{"expenses", Json::array({expense_row(3, "nope")})}}),
       "INVARIANT:IMPORT_ROW:3|NOT_FOUND:property"},
  };
  for (const auto& c : rows_cases) EXPECT_EQ(refused(c[0]), c[1].get<std::string>()) << c[0].dump();
  // One comparison after the whole loop is enough: a row left behind by any of the refused batches
  // would still be there.
  EXPECT_EQ(everything(), seeded);

  // The batch sent here also has an invalid date, so the answer LOCKED shows that the closed
  // database is noticed before the batch is looked at.
  close_db();
  EXPECT_EQ(refused(before_org[0].batch), "LOCKED");
}

TEST_F(ImportBatches, TheProgressOfTheBatchUnderWayIsReadWithoutTheDatabase) {
  seed();
  // After each applied row the count is asked from another thread while the batch holds the
  // connection: a read that needed the database would wait for the whole batch and miss its turn.
  auto progress_elsewhere = [] {
    // The promise is shared with the thread so that it outlives this function when the wait runs
    // out. The thread is detached because joining one that waits for the database would hang: the
    // batch holds the connection until this observer returns. A blocked read thus ends as "waited"
    // after 30 seconds instead of a deadlock.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto got = answer->get_future();
    std::thread([answer] {
      auto a = qm::commands::invoke_now("import_batch_progress", qm::commands::Payload{});
      answer->set_value(a && *a ? (**a)["applied"].dump() + "/" + (**a)["total"].dump() : "refused");
    }).detach();
    if (got.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::string("waited");
    return got.get();
  };
  std::vector<std::string> seen;
  // The observer runs inside the import, between two rows, and writes to locals of this test. It
  // has to be removed before they go out of scope, as done at the end.
  qm::import_progress().set_row_observer([&](int64_t) { seen.push_back(progress_elsewhere()); });

  Json four = Json::array();
  for (int i = 0; i < 4; ++i) four.push_back(tenant(2 + i, "Nom" + std::to_string(i)));
  EXPECT_EQ(import(batch("tenants", {{"tenants", four}}))["tenants"], 4);
  EXPECT_EQ(seen, (std::vector<std::string>{"1/4", "2/4", "3/4", "4/4"}));
  // After the batch both numbers return to zero, so a reader can tell a finished import from one
  // under way.
  EXPECT_EQ(ok("import_batch_progress"), Out::parse(R"({"applied":0,"total":0})"));

  // A batch refused at its third row is counted up to there, and then no batch is under way.
  seen.clear();
  // The observer is called for applied rows only, so the blank third row adds no entry: the counts
  // stop at 2/4, and the total still counts all four rows. The reset to zero must also happen on
  // this failing path.
  four[2] = tenant(4, "  ");
  EXPECT_EQ(refused(batch("tenants", {{"tenants", four}})), "INVARIANT:IMPORT_ROW:4|REQUIRED:lastName");
  EXPECT_EQ(seen, (std::vector<std::string>{"1/4", "2/4"}));
  EXPECT_EQ(ok("import_batch_progress"), Out::parse(R"({"applied":0,"total":0})"));
  qm::import_progress().set_row_observer(nullptr);
}

TEST_F(ImportBatches, TheCountIsAnsweredWhileAnotherCommandWaitsForTheDatabase) {
  seed();
  // As the window and the bridge hand calls over (post_request): while the batch holds the
  // connection, a command that needs the database waits for it, and the count asked after it must
  // not wait behind it.
  auto posted = [](std::string_view name) {
    // The shared promise keeps the answer's place alive after this function has returned, since
    // the request may run much later. The name is copied into a string for the same reason: a view
    // could point to text that is gone by then.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto got = answer->get_future();
    qm::commands::post_request(name, [name = std::string(name), answer] {
      // Only the progress answer has a "total" key, so that key tells the two commands apart: the
      // count is turned into "applied/total", while the list of batches becomes just "answered".
      qm::commands::run_request(name, qm::commands::Payload{}, [answer](const qm::commands::Answer& a) {
        answer->set_value(!a ? "refused" : a->contains("total") ? (*a)["applied"].dump() + "/" + (*a)["total"].dump() : "answered");
      });
    });
    return got;
  };
  std::future<std::string> waiting;
  std::string count;
  qm::import_progress().set_row_observer([&](int64_t applied) {
    // The requests are posted once, after the first row; a second round would replace the future
    // being waited for and the count already read.
    if (applied != 1) return;
    // The command that needs the database is posted first, so a single queue would put the count
    // behind it. Its answer must not be awaited in here: it cannot come before the batch releases
    // the connection, and the batch is waiting for this observer.
    waiting = posted("list_import_batches");
    auto got = posted("import_batch_progress");
    count = got.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? got.get() : "waited";
  });
  Json two = Json::array({tenant(2, "Nom0"), tenant(3, "Nom1")});
  EXPECT_EQ(import(batch("tenants", {{"tenants", two}}))["tenants"], 2);
  qm::import_progress().set_row_observer(nullptr);
  EXPECT_EQ(count, "1/2");
  // If the observer did not run, the future has no state and get() on it is not allowed, so the
  // test stops here instead.
  ASSERT_TRUE(waiting.valid());
  // The waiting command is delayed and not dropped: once the import has returned, the connection
  // is free and its answer arrives.
  EXPECT_EQ(waiting.get(), "answered");
}

TEST_F(ImportBatches, TheReportIsAnsweredKeptAndAuditedAlike) {
  seed();
  // Two new properties and one unit for the existing P1. The units add up to 4: one default unit
  // for Studio Nord, B2 and B10 for Cour Est, and C for P1.
  Json b = batch("properties", {{"properties", Json::array({property(2, "Studio Nord", self),
                                                            property(3, "Cour Est", self, {"B2", "B10"})})},
                                {"units", Json::array({{{"line", 5}, {"propertyId", "P1"}, {"input", {{"label", "C"}}}}})}});
  auto report = import(b);
  const std::string id = report["batchId"];
  // The answer keeps the report's own key order, while the stored text below has its keys sorted.
  // Both orders are fixed by this test.
  EXPECT_EQ(keys(report), (std::vector<std::string>{"batchId", "entity", "sourceLabel", "owners", "properties", "units",
                                                    "tenants", "leases", "leasesEnded", "deposits", "charges",
                                                    "payments", "expenses", "journalEntries"}));
  // This one text is expected twice, in the batch's row and in the audit event. Dumping it as a
  // JSON string gives the quoting it needs as a value inside the audit row.
  const std::string stored =
      R"({"batchId":")" + id + R"(","charges":0,"deposits":0,"entity":"properties","expenses":0,"journalEntries":0,)"
      R"("leases":0,"leasesEnded":0,"owners":0,"payments":0,"properties":2,"sourceLabel":"loyers 2026.xlsx",)"
      R"("tenants":0,"units":4})";
  EXPECT_EQ(rows("SELECT report_json FROM import_batches")[0][0], stored);
  EXPECT_EQ(audit("entity_type = 'import'"), Json::parse(R"([["import",")" + id + R"(","batch_imported",)" +
                                                         Json(stored).dump() + "]]"));
  // Out compares keys in order, so the answer is passed through Json first, which sorts them. What
  // remains to compare is the content: the answer and the stored report must hold the same values.
  EXPECT_EQ(Out::parse(stored), Out::parse(Json::parse(report.dump()).dump()));
  // The default unit of the single property, the two units of the house and the unit added to P1.
  EXPECT_EQ(rows("SELECT p.name, u.label FROM property_units u JOIN properties p ON p.id = u.property_id "
                 "WHERE u.import_batch_id = '" + id + "' ORDER BY p.name, u.label"),
            Json::parse(R"([["Cour Est","B10"],["Cour Est","B2"],["Studio Nord","Studio Nord"],["Villa Sud","C"]])"));
  EXPECT_EQ(count("SELECT count(*) FROM properties WHERE import_batch_id = '" + id + "'"), 2);
  // P1 received a unit from the batch but was not made by it, so it must stay unmarked; otherwise
  // an undo would take the whole property along with the unit.
  EXPECT_EQ(count("SELECT count(*) FROM properties WHERE id = 'P1' AND import_batch_id IS NULL"), 1);
}

TEST_F(ImportBatches, ALeaseRowStoresItsDepositAndPaymentOnTheNewLease) {
  seed();
  // The deposit is counted under deposits and not under charges, although it is stored in the
  // charges table. The two journal entries are one for the deposit charge and one for its payment.
  auto report = import(batch("leases", {{"leases", Json::array({lease_row(4)})}}));
  EXPECT_EQ(report["leases"], 1);
  EXPECT_EQ(report["deposits"], 1);
  EXPECT_EQ(report["payments"], 1);
  EXPECT_EQ(report["charges"], 0);
  EXPECT_EQ(report["journalEntries"], 2);
  const std::string batch_id = report["batchId"];
  auto lease = rows("SELECT id FROM leases WHERE import_batch_id = '" + batch_id + "'");
  // The following lines index the first row, so an empty result has to stop the test here.
  ASSERT_EQ(lease.size(), 1u);
  const std::string lease_id = lease[0][0];
  // The charge was sent with "@lease" and no paid amount. The stored row shows the real lease id
  // and, from the allocation of 300000 in the payment, the status paid.
  EXPECT_EQ(rows("SELECT lease_id, status, amount_paid_minor, import_batch_id FROM charges WHERE id = 'DEP'"),
            Json::array({Json::array({lease_id, "paid", 300000, batch_id})}));
  auto payment = rows("SELECT id, lease_id, import_batch_id FROM payments");
  ASSERT_EQ(payment.size(), 1u);
  EXPECT_EQ(payment[0][1], lease_id);
  EXPECT_EQ(payment[0][2], batch_id);
  // The entries name the stored charge and payment, and every line the new lease.
  EXPECT_EQ(rows("SELECT source_type, source_id FROM journal_entries ORDER BY source_type"),
            Json::array({Json::array({"charge", "DEP"}), Json::array({"payment", payment[0][0]})}));
  // A single distinct value also rules out lines that still say "@lease" and lines without a
  // lease.
  EXPECT_EQ(rows("SELECT DISTINCT lease_id FROM journal_lines"), Json::array({Json::array({lease_id})}));

  // Ended on a date: counted twice; "@lease" in another case is not the placeholder.
  EXPECT_EQ(qm::resolve_lease_placeholder("new", std::string("@lease")), "new");
  for (const char* kept : {"@Lease", "@lease ", "L1", ""})
    EXPECT_EQ(qm::resolve_lease_placeholder("new", std::string(kept)), kept);
  EXPECT_EQ(qm::resolve_lease_placeholder("new", std::nullopt), std::nullopt);
  Json ended = lease_row(8);
  ended["endedOn"] = "2026-03-31";
  // The row moves to P1-A, where L1 runs from 2026-01-01. This lease covers 2025-01-01 to
  // 2025-12-31 and so ends the day before, without overlapping it. Its deposit and payment are
  // removed because they name P1-B.
  ended["input"]["unitId"] = "P1-A";
  ended["input"]["startsOn"] = "2025-01-01";
  ended["input"]["endsOn"] = "2025-12-31";
  ended.erase("deposit");
  ended.erase("depositPayment");
  ended["endedOn"] = "2025-12-31";
  auto second = import(batch("leases", {{"leases", Json::array({ended})}}));
  // An ended lease counts in both numbers: leasesEnded is a part of leases and not a separate
  // group.
  EXPECT_EQ(second["leases"], 1);
  EXPECT_EQ(second["leasesEnded"], 1);
  EXPECT_EQ(rows("SELECT status FROM leases WHERE import_batch_id = '" + second["batchId"].get<std::string>() + "'"),
            Json::parse(R"([["ended"]])"));
}

TEST_F(ImportBatches, HistoryAndExpenseEntriesNameTheStoredRecords) {
  seed();
  // The payment takes the charge of the earlier charge row and keeps the rest as prepayment.
  auto report = import(batch("history", {{"charges", Json::array({charge_row(3, "C1", 150000, "2026-05-05")})},
                                         {"payments", Json::array({payment_row(2, 200000, "2026-05-06",
                                                                               {alloc("C1", 150000)})})}}));
  EXPECT_EQ(report["charges"], 1);
  EXPECT_EQ(report["payments"], 1);
  EXPECT_EQ(report["journalEntries"], 2);
  EXPECT_EQ(rows("SELECT status, amount_paid_minor FROM charges WHERE id = 'C1'"), Json::parse(R"([["paid",150000]])"));
  auto expense = import(batch("expenses", {{"expenses", Json::array({expense_row(2)})}}));
  EXPECT_EQ(expense["expenses"], 1);
  EXPECT_EQ(expense["journalEntries"], 1);
  // Looks for entries whose source is no stored charge, payment or expense. An empty result means
  // that each entry was given the id of a real record, including the payment and the expense,
  // whose ids the test does not choose.
  EXPECT_EQ(rows("SELECT e.source_type FROM journal_entries e WHERE e.source_id NOT IN "
                 "(SELECT id FROM charges UNION ALL SELECT id FROM payments UNION ALL SELECT id FROM expenses)"),
            Json::array());
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE source_id = 'pending'"), 0);
  // seed() creates no charge, payment or expense, so each row in these tables comes from the two
  // batches and must carry a batch id.
  for (const char* table : {"charges", "payments", "expenses"})
    EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE import_batch_id IS NULL"), 0) << table;
}

TEST_F(ImportBatches, TenantDetailsAreWrittenOnlyWhenAnyIsGiven) {
  seed();
  // Three forms are compared: details that hold only a null, details with a value, and no details
  // at all. The first must behave like the last.
  Json bare = tenant(2, "Sy", "Omar");
  bare["details"] = {{"profession", nullptr}};
  Json with = tenant(3, "Diallo", "Fatou");
  with["details"] = {{"profession", "Comptable"}};
  auto report = import(batch("tenants", {{"tenants", Json::array({bare, with, tenant(4, "Ba")})}}));
  EXPECT_EQ(report["tenants"], 3);
  EXPECT_EQ(rows("SELECT last_name, profession FROM tenants WHERE import_batch_id IS NOT NULL ORDER BY last_name"),
            Json::parse(R"([["Ba",null],["Diallo","Comptable"],["Sy",null]])"));
  // One event for three tenants: only Diallo has a detail to write. An event for Sy would mean
  // that a null had been taken for a change.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'details_updated'"), 1);
}

TEST_F(ImportBatches, AForcedAuditFailureLeavesEveryTableAsItWas) {
  seed();
  // Imported before the trigger exists, so that there is a batch whose undo can be made to fail as
  // well.
  auto tenants = import(batch("tenants", {{"tenants", Json::array({tenant(2, "Sy", "Omar")})}}));
  // The trigger stops only audit events about an import, so the events of the single records still
  // go through and the failure comes after rows have been written. That makes it a test of the
  // rollback and not of an early refusal. A temporary trigger belongs to one connection, so it has
  // to be created on the one the commands use.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events WHEN NEW.entity_type = 'import' "
       "BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  const Json before = everything();
  EXPECT_EQ(refused(batch("leases", {{"leases", Json::array({lease_row(4)})}})), "SQLITE|audit down");
  EXPECT_EQ(undo_refused(tenants["batchId"]), "SQLITE|audit down");
  EXPECT_EQ(everything(), before);
  exec("DROP TRIGGER audit_down");
  // After the failed attempt the same batch can still be undone, so the failure did not leave it
  // marked as undone.
  EXPECT_EQ(undo(tenants["batchId"])["undoneAt"].is_string(), true);
}

TEST_F(ImportBatches, EachUseOfWhatABatchMadeBlocksItsUndoOnce) {
  seed();
  // Each case names what the batch creates and one SQL row that then refers to it. The names in
  // braces are replaced by real ids once the batch has run. Ownership periods that ended in 2020
  // are included: a past use blocks the undo just as a current one does.
  struct Case {
    std::string entity, use;
  } cases[] = {
      {"owners", "INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, ends_on, created_at) VALUES "
                 "('po-{n}', 'P1', '{owner}', '2020-01-01', '2020-12-31', 't')"},
      {"owners", "INSERT INTO management_mandates (id, owner_id, starts_on, fee_basis_points, created_at, updated_at) "
                 "VALUES ('m-{n}', '{owner}', '2026-01-01', 800, 't', 't')"},
      {"owners", "INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at) VALUES "
                 "('c-{n}', '{owner}', 'XOF', '2026-01-01', '2026-01-31', 't')"},
      {"owners", "INSERT INTO journal_entries (id, organization_id, entry_date, description, source_type, source_id, "
                 "currency, created_at, owner_id) VALUES ('j-{n}', '{org}', '2026-01-01', 'x', 'x', 'x', 'XOF', 't', '{owner}')"},
      {"properties", "INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
                     "created_at, updated_at) VALUES ('l-{n}', '{unit}', 'T1', '2026-01-01', 1, '2026-01-01', 't', 't')"},
      {"units", "INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
                "created_at, updated_at) VALUES ('l-{n}', '{unit}', 'T1', '2026-01-01', 1, '2026-01-01', 't', 't')"},
      {"properties", "INSERT INTO charges (id, property_id, unit_id, category, description, currency, amount_minor, "
                     "due_date, created_at, updated_at) VALUES ('ch-{n}', '{property}', '{unit}', 'other', 'x', 'XOF', 1, "
                     "'2026-01-01', 't', 't')"},
      {"properties", "INSERT INTO payments (id, organization_id, property_id, method, currency, amount_minor, received_on, "
                     "idempotency_key, created_at) VALUES ('p-{n}', '{org}', '{property}', 'cash', 'XOF', 1, '2026-01-01', "
                     "'k-{n}', 't')"},
      {"properties", "INSERT INTO expenses (id, organization_id, property_id, category, description, currency, amount_minor, "
                     "incurred_on, created_at, updated_at) VALUES ('x-{n}', '{org}', '{property}', 'other', 'x', 'XOF', 1, "
                     "'2026-01-01', 't', 't')"},
      {"properties", "INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, "
                     "source_id, currency, created_at) VALUES ('j-{n}', '{org}', '{property}', '2026-01-01', 'x', 'x', 'x', "
                     "'XOF', 't')"},
      {"properties", "INSERT INTO documents (id, organization_id, property_id, doc_type, label, file_path, created_at) "
                     "VALUES ('d-{n}', '{org}', '{property}', 'other', 'x', '/x', 't')"},
      {"properties", "INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, ends_on, created_at) VALUES "
                     "('po-{n}', '{property}', '" + self + "', '2020-01-01', '2020-12-31', 't')"},
      {"tenants", "INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
                  "created_at, updated_at) VALUES ('l-{n}', 'P1-B', '{tenant}', '2026-01-01', 1, '2026-01-01', 't', 't')"},
      {"tenants", "INSERT INTO payments (id, organization_id, property_id, tenant_id, method, currency, amount_minor, "
                  "received_on, idempotency_key, created_at) VALUES ('p-{n}', '{org}', 'P1', '{tenant}', 'cash', 'XOF', 1, "
                  "'2026-01-01', 'k-{n}', 't')"},
  };
  // Rows of earlier cases stay in the database, so the number keeps ids, idempotency keys and
  // names apart from one case to the next.
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    const std::string name = "Nom" + std::to_string(n);
    // "units" is a label of this test and not a kind of import: it stands for a properties batch
    // that only adds a unit to P1. This way the use of a unit is tested without a new property
    // around it.
    Json b = c.entity == "owners"    ? batch("owners", {{"owners", Json::array({owner(2, name)})}})
             : c.entity == "tenants" ? batch("tenants", {{"tenants", Json::array({tenant(2, name)})}})
             : c.entity == "units"
                 ? batch("properties", {{"units", Json::array({{{"line", 2}, {"propertyId", "P1"}, {"input", {{"label", name}}}}})}})
                 : batch("properties", {{"properties", Json::array({property(2, "Maison " + name, self)})}});
    const std::string id = import(b)["batchId"];
    // Gives the first record the batch made in a table, or an empty string when it made none, as
    // for {tenant} in an owners batch. The SQL of a case uses only placeholders that its own batch
    // fills.
    auto made = [&](const std::string& table) {
      auto r = rows("SELECT id FROM " + table + " WHERE import_batch_id = '" + id + "'");
      return r.empty() ? std::string() : r[0][0].get<std::string>();
    };
    std::string unit = made("property_units");
    std::string property = made("properties");
    std::map<std::string, std::string> values = {{"{n}", std::to_string(n)}, {"{org}", org_id()},
                                                 {"{owner}", made("owners")}, {"{tenant}", made("tenants")},
                                                 {"{property}", property}, {"{unit}", unit}};
    std::string use = c.use;
    // The search goes on after the inserted value, so a value that contained its own placeholder
    // would not be replaced again without end.
    for (const auto& [k, v] : values)
      for (size_t at = use.find(k); at != std::string::npos; at = use.find(k, at + v.size())) use.replace(at, k.size(), v);
    // Checked before the use is inserted, so the blocker found afterwards can only come from that
    // one row.
    EXPECT_TRUE(listed(id)["undoable"].get<bool>()) << c.use;
    exec(use);
    const Json before = everything();
    // The count must be 1 even where a row refers to the batch twice, as the charge does through
    // both the property and its unit. The list and the undo must give the same reason, the undo
    // with INVARIANT: in front.
    EXPECT_EQ(listed(id)["blocker"], "IMPORT_UNDO_IN_USE:1") << use;
    EXPECT_FALSE(listed(id)["undoable"].get<bool>());
    EXPECT_EQ(undo_refused(id), "INVARIANT:IMPORT_UNDO_IN_USE:1") << use;
    EXPECT_EQ(everything(), before);
  }
}

TEST_F(ImportBatches, UndoRemovesWhatTheBatchMadeWithItsReason) {
  seed();
  // The batch makes a property with units A and B and adds unit C to P1, so its undo has to remove
  // a whole property and also a single unit of a property that stays.
  auto props = import(batch("properties", {{"properties", Json::array({property(2, "Cour Est", self, {"A", "B"})})},
                                           {"units", Json::array({{{"line", 4}, {"propertyId", "P1"}, {"input", {{"label", "C"}}}}})}}));
  const std::string id = props["batchId"];
  auto leases = import(batch("leases", {{"leases", Json::array({lease_row(4)})}}));
  EXPECT_EQ(listed(leases["batchId"])["blocker"], "IMPORT_UNDO_UNSUPPORTED:leases");
  // "  abcd  " has eight characters but only four once trimmed, one below the minimum of 5. The
  // leases batch is refused for its kind, with the same code the list shows as its blocker.
  struct Case {
    std::string batch, reason, error;
  } refusals[] = {
      {id, "  abcd  ", "INVARIANT:TOO_SHORT:reason|5"},
      {"nope", "Fichier erroné", "NOT_FOUND:import_batch"},
      {leases["batchId"], "Fichier erroné", "INVARIANT:IMPORT_UNDO_UNSUPPORTED:leases"},
  };
  const Json before = everything();
  for (const auto& c : refusals) EXPECT_EQ(undo_refused(c.batch, c.reason), c.error) << c.reason;
  EXPECT_EQ(everything(), before);

  // Five accented letters take ten bytes in UTF-8, and the spaces around them are trimmed. The
  // reason is accepted as exactly five characters and stored without the spaces.
  auto summary = undo(id, "  ééééé ");
  EXPECT_EQ(keys(summary), (std::vector<std::string>{"id", "entity", "sourceLabel", "createdAt", "undoneAt",
                                                     "undoReason", "report", "undoable", "blocker"}));
  EXPECT_EQ(summary["undoReason"], "ééééé");
  EXPECT_EQ(summary["blocker"], "IMPORT_ALREADY_UNDONE");
  EXPECT_FALSE(summary["undoable"].get<bool>());
  EXPECT_EQ(summary["report"]["properties"], 1);
  // Removed is 4: the property, its units A and B, and the unit C on P1. The ownership period that
  // goes with the property is not counted.
  EXPECT_EQ(audit("action = 'batch_undone'"),
            Json::parse(R"([["import",")" + id + R"(","batch_undone","{\"entity\":\"properties\",\"reason\":\"ééééé\",\"removed\":4}"]])"));
  // The existing property keeps its own units; the batch's property, units and period are gone.
  EXPECT_EQ(rows("SELECT label FROM property_units ORDER BY label"), Json::parse(R"([["A"],["B"]])"));
  EXPECT_EQ(rows("SELECT id FROM properties"), Json::parse(R"([["P1"]])"));
  // The one period left is that of P1; the period created with Cour Est went with it.
  EXPECT_EQ(count("SELECT count(*) FROM property_ownerships"), 1);
  EXPECT_EQ(undo_refused(id), "INVARIANT:IMPORT_ALREADY_UNDONE");
}

TEST_F(ImportBatches, AUnitAddedLaterKeepsItsPropertyAndTheWholeUndoFails) {
  seed();
  const std::string id = import(batch("properties", {{"properties", Json::array({property(2, "Cour Est", self, {"A", "B"})})}}))["batchId"];
  const std::string property = rows("SELECT id FROM properties WHERE import_batch_id = '" + id + "'")[0][0];
  // The unit is created by an ordinary command after the import, so it does not belong to the
  // batch and the undo does not remove it. The property it refers to can then not be deleted.
  ok("create_unit", {{"propertyId", property}, {"input", {{"label", "Z"}}}});
  const Json before = everything();
  // rfind with position 0 tests for a prefix, so the text after the code is left open. The
  // equality below shows that the batch's own units, A and B, are still there as well: the undo is
  // done whole or not at all.
  EXPECT_EQ(undo_refused(id).rfind("INVALID:REFERENCE", 0), 0u);
  EXPECT_EQ(everything(), before);
  // The list does not foresee this case: the batch still counts as undoable, and only the attempt
  // itself meets the reference.
  EXPECT_TRUE(listed(id)["undoable"].get<bool>());
}

TEST_F(ImportBatches, TheListHoldsTheNewest200WithTheirReports) {
  seed();
  // Creates 201 batches whose times rise with i: b1 is at 00.001, b100 at 01.000 and b201 at
  // 02.001 seconds. Distinct times make the order of the list certain. The report of b200 is not
  // valid JSON.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 201) "
       "INSERT INTO import_batches (id, organization_id, entity, source_label, report_json, created_at) "
       "SELECT 'b' || i, '" + org_id() + "', 'tenants', 'f' || i, CASE i WHEN 200 THEN '{nope' ELSE '{\"tenants\":0}' END, "
       "printf('2026-01-01T00:00:%02d.%03dZ', i / 100, i % 100) FROM n");
  auto list = ok("list_import_batches");
  ASSERT_EQ(list.size(), 200u);
  // Newest first: b201 leads, b2 is the last of the 200, and b1 falls off. The unreadable report
  // of b200 comes as null and does not make the whole list fail.
  EXPECT_EQ(list[0]["id"], "b201");
  EXPECT_EQ(list[1]["report"], nullptr);
  EXPECT_EQ(list[0]["report"], Out::parse(R"({"tenants":0})"));
  EXPECT_EQ(list[199]["id"], "b2");
  EXPECT_TRUE(list[0]["undoable"].get<bool>());
  // The oldest, no longer listed, is undone like any other.
  EXPECT_EQ(undo("b1")["id"], "b1");
}

TEST_F(ImportBatches, TheSnapshotListsEveryRecordWithSortedKeys) {
  // Asked before any organization is saved: the lists must be empty arrays and not missing or
  // null, so a reader needs no special case. Only the countries, which come from the reference
  // data, are filled.
  auto empty = ok("import_snapshot");
  EXPECT_EQ(keys(empty), (std::vector<std::string>{"charges", "closings", "countries", "expenses", "leases", "owners",
                                                   "ownerships", "payments", "properties", "tenants"}));
  for (const auto& [k, v] : empty.items())
    if (k != "countries") EXPECT_EQ(v, Out::array()) << k;
  EXPECT_EQ(empty["countries"].size(), static_cast<size_t>(count("SELECT count(*) FROM geo_countries")));
  EXPECT_GT(empty["countries"].size(), 200u);

  seed();
  // The names test the order: B10 comes before B2 because they are compared as text and not as
  // numbers, and the unit b comes after B10 and B2 because lower case follows upper case. P3 has
  // no owner and must show a null ownerId.
  add_property("P2", "B10", self, "multi", "apartment_building", {"b", "B2", "B10"});
  add_property("P3", "B2", "");
  exec("UPDATE properties SET archived_at = 't' WHERE id = 'P2'");
  // Repeated after seed() because the units of P2 and P3 did not exist when it ran there.
  exec("UPDATE property_units SET unit_type = 'apartment'");
  exec("UPDATE property_units SET archived_at = 't' WHERE id = 'P2-b'");
  // This lease has no agreed end, only the moment it was ended. The snapshot must then give the
  // date part of that moment, 2025-06-30, as endsOn, while L1 keeps null.
  exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, ended_at, monthly_rent_minor, "
       "charge_tracking_starts_on, created_at, updated_at) VALUES ('L2', 'P1-B', 'T1', 'ended', '2025-01-01', "
       "'2025-06-30T10:00:00.000Z', 1, '2025-01-01', 't', 't')");
  exec("INSERT INTO owners (id, organization_id, kind, name, created_at, updated_at) VALUES "
       "('O2', '" + org_id() + "', 'company', 'Acme', 't', 't')");
  // c2 carries a cancellation time and must be left out, so only the January closing is expected.
  exec("INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at, cancelled_at) VALUES "
       "('c1', 'O2', 'XOF', '2026-01-01', '2026-01-31', 't', NULL), ('c2', 'O2', 'XOF', '2026-02-01', '2026-02-28', 't', 't')");
  auto s = ok("import_snapshot");
  std::vector<std::string> names;
  for (const auto& p : s["properties"]) names.push_back(p["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"B10", "B2", "Villa Sud"}));
  const auto& p2 = s["properties"][0];
  EXPECT_EQ(keys(p2), (std::vector<std::string>{"archived", "category", "countryCode", "currency", "id", "name",
                                                "ownerId", "propertyType", "units"}));
  // Archived properties and units are listed with a flag and not left out, so a reader can still
  // find their names taken.
  EXPECT_EQ(p2["archived"], true);
  EXPECT_EQ(p2["ownerId"], self);
  EXPECT_EQ(p2["units"].dump(),
            R"([{"archived":false,"id":"P2-B10","label":"B10","occupancyStatus":"vacant","unitType":"apartment"},)"
            R"({"archived":false,"id":"P2-B2","label":"B2","occupancyStatus":"vacant","unitType":"apartment"},)"
            R"({"archived":true,"id":"P2-b","label":"b","occupancyStatus":"vacant","unitType":"apartment"}])");
  EXPECT_EQ(s["properties"][1]["ownerId"], nullptr);
  EXPECT_EQ(s["properties"][1]["units"].size(), 1u);
  for (const auto& l : s["leases"]) {
    EXPECT_EQ(keys(l), (std::vector<std::string>{"contractReference", "currency", "endsOn", "id", "propertyId",
                                                 "startsOn", "status", "tenantId", "unitId"}));
    EXPECT_EQ(l["endsOn"], l["id"] == "L2" ? Out("2025-06-30") : Out(nullptr));
  }
  EXPECT_EQ(s["closings"].dump(),
            R"([{"currency":"XOF","ownerId":"O2","ownerName":"Acme","periodEnd":"2026-01-31","periodStart":"2026-01-01"}])");
  EXPECT_EQ(keys(s["owners"][0]), (std::vector<std::string>{"archived", "displayName", "email", "firstName", "id",
                                                            "kind", "name"}));
  // Owners are not listed by name: Acme would come before Agence Sud, yet the organization's own
  // owner stands first.
  EXPECT_EQ(s["owners"][0]["id"], self);
  EXPECT_EQ(keys(s["tenants"][0]), (std::vector<std::string>{"archived", "email", "firstName", "id", "lastName",
                                                             "phoneE164"}));
  // P1 and P2 have one ownership period each; P3 was added without an owner and has none.
  EXPECT_EQ(s["ownerships"].size(), 2u);
  EXPECT_EQ(keys(s["ownerships"][0]), (std::vector<std::string>{"endsOn", "ownerId", "propertyId", "startsOn"}));
  close_db();
  EXPECT_EQ(err("import_snapshot"), "LOCKED");
}

// The answer's text on a small book, byte for byte: every kind of value, texts that need escapes
// (a quote, a backslash, control characters, accents, bytes that are not UTF-8), an amount past
// 2^53, and the country list (cut out here) between the closings and the expenses.
TEST_F(ImportBatches, TheSnapshotAnswerTextOnASmallBook) {
  seed();
  add_property("P0", "Annexe", "", "single", "apartment", {});
  exec("UPDATE properties SET archived_at = 't' WHERE id = 'P0'");
  exec("UPDATE property_units SET archived_at = 't' WHERE id = 'P1-B'");
  exec("UPDATE tenants SET email = 'awa@example.org', phone_e164 = '+22990000000' WHERE id = 'T1'");
  // The doubled quote is SQL's way to write one apostrophe, so the stored name is N'Diaye "Jr". It
  // tests that double quotes are escaped in the answer and apostrophes are not.
  exec("INSERT INTO tenants (id, organization_id, last_name, first_name, archived_at, created_at, updated_at) VALUES "
       "('T2', '" + org_id() + "', 'N''Diaye \"Jr\"', 'Élodie', 't', 't', 't')");
  exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, ended_at, monthly_rent_minor, "
       "charge_tracking_starts_on, contract_reference, created_at, updated_at) VALUES ('L2', 'P1-B', 'T2', 'ended', "
       "'2025-01-01', '2025-06-30T10:00:00.000Z', 1, '2025-01-01', 'B\\2025', 't', 't')");
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; passing through one
  // would give ...992. In the description of C3 a lead byte is followed by "(", which cannot
  // continue it. The answer must put a replacement character for the broken byte and keep the "(".
  exec("INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, "
       "amount_paid_minor, status, due_date, period_start, period_end, created_at, updated_at) VALUES "
       "('C1', 'P1', 'P1-A', 'L1', 'rent', 'Loyer janvier', 'XOF', 100000, 40000, 'partially_paid', '2026-01-05', "
       "'2026-01-01', '2026-01-31', 't', 't'), "
       "('C2', 'P1', NULL, NULL, 'other', 'Ligne 1' || char(10) || char(9) || 'fin' || char(1) || ' « é »', 'XOF', "
       "9007199254740993, 0, 'due', '2026-02-01', NULL, NULL, 't', 't'), "
       "('C3', 'P1', 'P1-A', 'L1', 'fee', CAST(X'4672616973C328' AS TEXT), 'XOF', 5, 0, 'cancelled', '2026-02-02', "
       "NULL, NULL, 't', 't')");
  exec("INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, method, currency, amount_minor, "
       "received_on, reference, status, idempotency_key, created_at) VALUES "
       "('Y1', '" + org_id() + "', 'P1', 'P1-A', 'L1', 'cash', 'XOF', 40000, '2026-01-06', NULL, 'confirmed', 'k1', 't'), "
       "('Y2', '" + org_id() + "', 'P1', NULL, NULL, 'cheque', 'XOF', 7, '2026-01-07', 'Chq \"12\"', 'reversed', 'k2', "
       "'t')");
  exec("INSERT INTO expenses (id, organization_id, property_id, category, description, currency, amount_minor, "
       "incurred_on, voided_at, created_at, updated_at) VALUES "
       "('X1', '" + org_id() + "', 'P1', 'other', 'Peinture', 'XOF', 500, '2026-01-07', NULL, 't', 't'), "
       "('X2', '" + org_id() + "', 'P0', 'other', 'Vitre\\cassée', 'XOF', 600, '2026-01-08', 't', 't', 't')");
  exec("INSERT INTO owners (id, organization_id, kind, name, first_name, email, archived_at, created_at, updated_at) "
       "VALUES ('O2', '" + org_id() + "', 'person', 'Zinsou', 'Marc', 'marc@example.org', 't', 't', 't')");
  // The period ended on 2025-12-31, so it appears among the ownerships while P0 itself shows a
  // null ownerId.
  exec("INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, ends_on, created_at) VALUES "
       "('w2', 'P0', 'O2', '2024-01-01', '2025-12-31', 't')");
  exec("INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at, cancelled_at) VALUES "
       "('c1', 'O2', 'XOF', '2025-01-01', '2025-01-31', 't', NULL)");

  // The raw answer is kept here, because the test is about the text that answer_text() makes of
  // it.
  auto a = call("import_snapshot");
  ASSERT_TRUE(a.has_value()) << a.error();
  std::string text = qm::wire::answer_text(*a);
  const std::string countries = ",\"countries\":[";
  const size_t from = text.find(countries);
  ASSERT_NE(from, std::string::npos);
  // The first closing bracket after the start ends the list, since the country codes contain none.
  // The 15 characters checked next are exactly three codes, each with its quotes and comma.
  const size_t to = text.find(']', from);
  EXPECT_EQ(text.substr(from + countries.size(), 15), R"("AD","AE","AF",)");
  text.replace(from + countries.size(), to - from - countries.size(), "…");
  // The owner's id is replaced by SELF so that the expected text can be fixed. The loop ends
  // because SELF does not contain the id; with an empty id it would not end, so seed() must have
  // set it.
  for (size_t at; (at = text.find(self)) != std::string::npos;) text.replace(at, self.size(), "SELF");
  EXPECT_EQ(text,
            R"({"charges":[{"amountMinor":100000,"amountPaidMinor":40000,"category":"rent","currency":"XOF","description":"Loyer janvier","dueDate":"2026-01-05","id":"C1","leaseId":"L1","periodStart":"2026-01-01","propertyId":"P1","status":"partially_paid","unitId":"P1-A"},{"amountMinor":9007199254740993,"amountPaidMinor":0,"category":"other","currency":"XOF","description":"Ligne 1\n\tfin\u0001 « é »","dueDate":"2026-02-01","id":"C2","leaseId":null,"periodStart":null,"propertyId":"P1","status":"due","unitId":null},{"amountMinor":5,"amountPaidMinor":0,"category":"fee","currency":"XOF","description":"Frais�(","dueDate":"2026-02-02","id":"C3","leaseId":"L1","periodStart":null,"propertyId":"P1","status":"cancelled","unitId":"P1-A"}])"
            R"(,"closings":[{"currency":"XOF","ownerId":"O2","ownerName":"Marc Zinsou","periodEnd":"2025-01-31","periodStart":"2025-01-01"}])"
            R"(,"countries":[…])"
            R"(,"expenses":[{"amountMinor":500,"description":"Peinture","id":"X1","incurredOn":"2026-01-07","propertyId":"P1","voided":false},{"amountMinor":600,"description":"Vitre\\cassée","id":"X2","incurredOn":"2026-01-08","propertyId":"P0","voided":true}])"
            R"(,"leases":[{"contractReference":null,"currency":"XOF","endsOn":null,"id":"L1","propertyId":"P1","startsOn":"2026-01-01","status":"active","tenantId":"T1","unitId":"P1-A"},{"contractReference":"B\\2025","currency":"XOF","endsOn":"2025-06-30","id":"L2","propertyId":"P1","startsOn":"2025-01-01","status":"ended","tenantId":"T2","unitId":"P1-B"}])"
            R"(,"owners":[{"archived":false,"displayName":"Agence Sud","email":null,"firstName":null,"id":"SELF","kind":"person","name":"Agence Sud"},{"archived":true,"displayName":"Marc Zinsou","email":"marc@example.org","firstName":"Marc","id":"O2","kind":"person","name":"Zinsou"}])"
            R"(,"ownerships":[{"endsOn":null,"ownerId":"SELF","propertyId":"P1","startsOn":null},{"endsOn":"2025-12-31","ownerId":"O2","propertyId":"P0","startsOn":"2024-01-01"}])"
            R"(,"payments":[{"amountMinor":40000,"id":"Y1","leaseId":"L1","propertyId":"P1","receivedOn":"2026-01-06","reference":null,"status":"confirmed","unitId":"P1-A"},{"amountMinor":7,"id":"Y2","leaseId":null,"propertyId":"P1","receivedOn":"2026-01-07","reference":"Chq \"12\"","status":"reversed","unitId":null}])"
            R"(,"properties":[{"archived":true,"category":"single","countryCode":"BJ","currency":"XOF","id":"P0","name":"Annexe","ownerId":null,"propertyType":"apartment","units":[]},{"archived":false,"category":"multi","countryCode":"BJ","currency":"XOF","id":"P1","name":"Villa Sud","ownerId":"SELF","propertyType":"apartment_building","units":[{"archived":false,"id":"P1-A","label":"A","occupancyStatus":"vacant","unitType":"apartment"},{"archived":true,"id":"P1-B","label":"B","occupancyStatus":"vacant","unitType":"apartment"}]}])"
            R"(,"tenants":[{"archived":false,"email":"awa@example.org","firstName":"Awa","id":"T1","lastName":"Koffi","phoneE164":"+22990000000"},{"archived":true,"email":null,"firstName":"Élodie","id":"T2","lastName":"N'Diaye \"Jr\"","phoneE164":null}]})");
}

// A value of the wrong type fails the snapshot with the failure of the first list, in the order
// the lists are read (the charges before the expenses and the closings), that holds one.
TEST_F(ImportBatches, TheSnapshotAnswersTheFailureOfTheFirstListThatHoldsAWrongValue) {
  seed();
  // A blob literal in a text column is stored by SQLite as a blob, without conversion, so the row
  // is accepted on insert and fails only when the snapshot reads it as text.
  const std::string charge =
      "INSERT INTO charges (id, property_id, category, description, currency, amount_minor, due_date, created_at, "
      "updated_at) VALUES ('C1', 'P1', 'rent', X'00', 'XOF', 1, '2026-01-05', 't', 't')";
  const std::string expense =
      "INSERT INTO expenses (id, organization_id, property_id, category, description, currency, amount_minor, "
      "incurred_on, created_at, updated_at) VALUES ('X1', '" + org_id() + "', 'P1', 'other', X'00', 'XOF', 5, "
      "'2026-01-07', 't', 't')";
  const std::string closing =
      "INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at) VALUES "
      "('c1', '" + self + "', X'584F46', '2026-01-01', '2026-01-31', 't')";
  const std::string charges_fail = "datatype mismatch: column 5 (description) is not text";
  const std::string expenses_fail = "datatype mismatch: column 4 (description) is not text";
  const std::string closings_fail = "datatype mismatch: column 2 (currency) is not text";
  // The rows are inserted in an order that differs from the order of reading: in the first case
  // the charge goes in last and must still be the failure reported. Each later case removes the
  // list that failed before, so the next one in line shows.
  const struct {
    std::vector<std::string> rows;
    std::string failure;
  } cases[] = {{{expense, closing, charge}, charges_fail}, {{closing, expense}, expenses_fail}, {{closing}, closings_fail}};
  for (const auto& c : cases) {
    // The tables are emptied before each case, since a wrong charge left from the first one would
    // hide the other failures.
    for (const char* table : {"charges", "expenses", "owner_closings"}) exec(std::string("DELETE FROM ") + table);
    for (const auto& row : c.rows) exec(row);
    const std::string e = err("import_snapshot");
    EXPECT_NE(e.find(c.failure), std::string::npos) << e;
  }
}

// With the kind of import, the history lists its checks do not read come empty; the others stay.
TEST_F(ImportBatches, TheSnapshotOfOneKindOfImportLeavesOutTheHistoryItDoesNotRead) {
  seed();
  exec("INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, "
       "due_date, created_at, updated_at) VALUES ('C1', 'P1', 'P1-A', 'L1', 'rent', 'Loyer', 'XOF', 100000, "
       "'2026-01-05', 't', 't')");
  exec("INSERT INTO payments (id, organization_id, property_id, lease_id, method, currency, amount_minor, received_on, "
       "idempotency_key, created_at) VALUES ('Y1', '" + org_id() + "', 'P1', 'L1', 'cash', 'XOF', 1000, '2026-01-06', "
       "'k1', 't')");
  exec("INSERT INTO expenses (id, organization_id, property_id, category, description, currency, amount_minor, "
       "incurred_on, created_at, updated_at) VALUES ('X1', '" + org_id() + "', 'P1', 'other', 'Peinture', 'XOF', 500, "
       "'2026-01-07', 't', 't')");
  // Without a kind each list is filled. This answer is the reference for the cases below, which
  // change nothing in the database.
  const auto all = ok("import_snapshot");
  const struct {
    const char* entity;
    bool history, expenses;
  } cases[] = {{"owners", false, false},  {"properties", false, false}, {"tenants", false, false},
               {"leases", false, false},  {"history", true, false},     {"expenses", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    auto s = ok("import_snapshot", {{"entity", c.entity}});
    // A list that is left out is still present as an empty array, so the shape of the answer does
    // not depend on the kind.
    EXPECT_EQ(keys(s), keys(all));
    EXPECT_EQ(s["charges"], c.history ? all["charges"] : Out::array());
    EXPECT_EQ(s["payments"], c.history ? all["payments"] : Out::array());
    EXPECT_EQ(s["expenses"], c.expenses ? all["expenses"] : Out::array());
    for (const char* kept : {"closings", "countries", "leases", "owners", "ownerships", "properties", "tenants"})
      EXPECT_EQ(s[kept], all[kept]) << kept;
  }
  // Without a row in each of the three lists the comparisons above would prove nothing, because a
  // full list and an empty one would look the same.
  EXPECT_EQ(all["charges"].size(), 1u);
  EXPECT_EQ(all["payments"].size(), 1u);
  EXPECT_EQ(all["expenses"].size(), 1u);
  // An unknown kind is refused with the same code an import gives, and not taken as a request for
  // the full snapshot.
  EXPECT_EQ(err("import_snapshot", {{"entity", "rents"}}), "INVARIANT:IMPORT_ENTITY_UNKNOWN");
}

}  // namespace
