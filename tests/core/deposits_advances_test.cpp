// Deposits and tenant advances through the real commands, in XOF and in EUR: who holds a deposit
// after a change of owner, a withholding that settles the rent left open, an advance that pays the
// rent that falls due later. After every step the books are checked whole: every entry balances,
// each lease's receivable, advance and deposit liability in the journal equal its records, and the
// owners' statements add up to the whole.
#include "commands_fixture.h"

#include <filesystem>

#include "tenants/leases.h"

using namespace qm::testing;

namespace {

class DepositsAndAdvances : public CommandsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string cur = GetParam();
  std::string A, B;

  void SetUp() override {
    CommandsTest::SetUp();
    save_org();
    set_profile("manager");
    A = ok("create_owner", {{"input", {{"kind", "person"}, {"name", "Ade"}}}})["id"];
    B = ok("create_owner", {{"input", {{"kind", "person"}, {"name", "Bako"}}}})["id"];
    exec("INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
         "created_at, updated_at) VALUES ('P', '" + org_id() + "', 'Villa', 'single', 'apartment', 'Cotonou', 'BJ', '" +
         cur + "', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    exec("INSERT INTO property_units (id, property_id, label, unit_type, occupancy_status, created_at, updated_at) "
         "VALUES ('U', 'P', 'A', 'apartment', 'occupied', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    exec("INSERT INTO property_ownerships (id, property_id, owner_id, created_at) VALUES ('po-P', 'P', '" + A +
         "', '2026-01-01T00:00:00.000Z')");
    exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
         "('T', '" + org_id() + "', 'Koffi', 'Awa', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, security_deposit_minor, "
         "charge_tracking_starts_on, created_at, updated_at) VALUES ('L', 'U', 'T', 'active', '2026-01-01', 100000, "
         "200000, '2026-01-01', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  }

  static Json line(const std::string& role, int64_t amount) {
    Json l = {{"role", role}, {"accountCode", role.substr(0, 6)}, {"unitId", "U"}, {"leaseId", "L"}};
    l[amount >= 0 ? "debitMinor" : "creditMinor"] = amount >= 0 ? amount : -amount;
    return l;
  }
  Json entry(const std::string& date, const std::string& type, Json lines) {
    return {{"entryDate", date}, {"currency", cur}, {"description", type}, {"sourceType", type},
            {"sourceId", "pending"}, {"propertyId", "P"}, {"lines", std::move(lines)}};
  }

  // A charge of the lease with its entry; a rent covers the month of its due date.
  Out charge(const std::string& id, const std::string& category, int64_t amount, const std::string& due,
             const std::string& as_of) {
    Json c = {{"id", id}, {"propertyId", "P"}, {"unitId", "U"}, {"leaseId", "L"}, {"category", category},
              {"description", category + " " + due}, {"currency", cur}, {"amountMinor", amount}, {"dueDate", due}};
    if (category == "rent") {
      c["periodStart"] = due.substr(0, 8) + "01";
      c["periodEnd"] = due.substr(0, 8) + "28";
    }
    const std::string credit = category == "deposit" ? "security_deposit_liability" : "rent_revenue";
    // A charge's entry is dated as the builder dates it: its period's start, else its due date.
    const std::string dated = category == "rent" ? due.substr(0, 8) + "01" : due;
    return ok("insert_charges",
              {{"items", Json::array({{{"charge", c},
                                       {"entry", entry(dated, "charge", {line("tenant_receivable", amount), line(credit, -amount)})}}})},
               {"asOf", as_of}});
  }
  // A cash payment of the lease's tenant with its allocations and its advance.
  Out pay(int64_t amount, const std::string& on, const std::vector<std::pair<std::string, int64_t>>& allocations,
          int64_t advance = 0) {
    Json list = Json::array();
    int64_t allocated = 0;
    for (const auto& [id, a] : allocations) {
      list.push_back({{"chargeId", id}, {"amountMinor", a}});
      allocated += a;
    }
    Json lines = {line("cash", amount)};
    if (allocated) lines.push_back(line("tenant_receivable", -allocated));
    if (advance) lines.push_back(line("tenant_prepayment", -advance));
    return ok("record_payment",
              {{"input", {{"payment", {{"propertyId", "P"}, {"unitId", "U"}, {"leaseId", "L"}, {"tenantId", "T"},
                                       {"method", "cash"}, {"currency", cur}, {"amountMinor", amount}, {"receivedOn", on}}},
                          {"allocations", list}, {"prepaymentMinor", advance},
                          {"entry", entry(on, "payment", lines)}, {"asOf", on}}}});
  }
  Json end_input(const std::string& on, Json cancellations = Json::array()) {
    return {{"input", {{"leaseId", "L"}, {"endedOn", on}, {"cancellations", std::move(cancellations)}}}};
  }
  // The settlement entry as the dialog builds it: the deposit held released, the refund paid in
  // cash, the charges the withholding settles, the rest of the withholding as revenue.
  Json settle_input(int64_t held, int64_t refund, int64_t withheld, int64_t settles, const std::string& on,
                    int64_t advance = 0) {
    Json lines = Json::array();
    if (held) lines.push_back(line("security_deposit_liability", held));
    if (advance) lines.push_back(line("tenant_prepayment", advance));
    if (refund) lines.push_back(line("cash", -refund));
    if (settles) lines.push_back(line("tenant_receivable", -settles));
    // The advance, here spent whole on the charges, settles them before the withholding does.
    if (withheld - (settles - advance)) lines.push_back(line("other_revenue", -(withheld - (settles - advance))));
    Json in = {{"leaseId", "L"}, {"refundedMinor", refund}, {"withheldMinor", withheld}, {"settledOn", on},
               {"entry", entry(on, "deposit_return", lines)}};
    if (refund) in["method"] = "cash";
    if (advance) in["advanceMinor"] = advance;
    return {{"input", in}};
  }

  struct Figures {
    int64_t held, available;
    bool operator==(const Figures&) const = default;
  };
  // The owner's statement of the period as the statement computes it: closing cash from the
  // treasury lines, the deposits the owner holds as the data gives them, the tenants' advances
  // not yet applied from the owner's "tenant_prepayment" lines; neither is the owner's to take.
  Figures statement(const std::string& owner, const std::string& start, const std::string& end) {
    int64_t advances = 0;
    return statement(owner, start, end, advances);
  }
  Figures statement(const std::string& owner, const std::string& start, const std::string& end, int64_t& advances) {
    auto d = ok("owner_statement_data", {{"ownerId", owner}, {"currency", cur}, {"periodStart", start}, {"periodEnd", end}});
    int64_t cash = d["openingCashMinor"];
    advances = d["openingAdvancesMinor"];
    for (const auto& l : d["lines"]) {
      const std::string role = l["role"];
      const int64_t debit = l["debitMinor"], credit = l["creditMinor"];
      if (role == "cash" || role == "bank" || role == "mobile_money") cash += debit - credit;
      if (role == "tenant_prepayment") advances += credit - debit;
    }
    const int64_t held = d["depositsHeldEndMinor"];
    return {held, cash - held - advances};
  }

  // The lease's figures in the journal and in its records, and the owners' figures against the
  // whole, as of `on`.
  void check_books(const std::string& on, const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT entry_id FROM journal_lines GROUP BY entry_id "
                    "HAVING sum(debit_minor) <> sum(credit_minor))"), 0);
    auto journal = [&](const std::string& role) {
      return count("SELECT coalesce(sum(debit_minor - credit_minor), 0) FROM journal_lines WHERE lease_id = 'L' AND role = '" +
                   role + "'");
    };
    EXPECT_EQ(journal("tenant_receivable"),
              count("SELECT coalesce(sum(amount_minor - amount_paid_minor), 0) FROM charges WHERE lease_id = 'L' "
                    "AND status <> 'cancelled'"));
    EXPECT_EQ(-journal("tenant_prepayment"), advance_held());
    EXPECT_EQ(-journal("security_deposit_liability"),
              count("SELECT coalesce(sum(amount_minor), 0) FROM charges WHERE lease_id = 'L' AND category = 'deposit' "
                    "AND status <> 'cancelled'") -
                  count("SELECT coalesce(sum(collected_minor), 0) FROM deposit_settlements WHERE lease_id = 'L'"));
    // Between them the two owners hold the deposit the tenant paid and that is not settled, and
    // the treasury of the whole journal.
    int64_t a_advances = 0, b_advances = 0;
    auto a = statement(A, "2026-01-01", on, a_advances), b = statement(B, "2026-01-01", on, b_advances);
    auto lease = ok("list_leases", Json::object())[0];
    EXPECT_EQ(a.held + b.held, lease["depositCollectedMinor"].get<int64_t>() - lease["depositSettledMinor"].get<int64_t>());
    EXPECT_EQ(a_advances + b_advances, lease["advanceHeldMinor"].get<int64_t>());
    EXPECT_EQ(a.held + b.held + a_advances + b_advances + a.available + b.available,
              count("SELECT coalesce(sum(debit_minor - credit_minor), 0) FROM journal_lines "
                    "WHERE role IN ('cash', 'bank', 'mobile_money')"));
    // Each owner's dashboard says what the owner's statement says.
    for (const auto& [owner, f, advances] : {std::tuple{A, a, a_advances}, std::tuple{B, b, b_advances}}) {
      SCOPED_TRACE(owner == A ? "first owner's dashboard" : "second owner's dashboard");
      Out d = dashboard(owner, on);
      EXPECT_EQ(d["depositsHeldMinor"], f.held);
      EXPECT_EQ(d["prepaymentsMinor"], advances);
      EXPECT_EQ(d["cashBalanceMinor"].get<int64_t>(), f.held + advances + f.available);
    }
  }
  // The owner's dashboard figures in the currency, for the months up to `on`.
  Out dashboard(const std::string& owner, const std::string& on) {
    for (const auto& d : ok("dashboard_summary", {{"period", {{"start", "2026-01-01"}, {"end", on}}}, {"asOf", on}, {"ownerId", owner}}))
      if (d["currency"] == cur) return d;
    return Out::object({{"depositsHeldMinor", 0}, {"prepaymentsMinor", 0}, {"cashBalanceMinor", 0}});
  }
  // The pair of transfers of each currency of the preview, as the change-of-owner dialog builds
  // them: the deposits and the advances held out of the former owner's books, into the new one's.
  // The charges the change moves go with them: their revenue, what is open of them, and what the
  // former owner collected of them.
  Json transfers(const Out& preview, const std::string& from) {
    Json out = Json::array();
    for (const auto& held : preview["depositsHeld"]) {
      const int64_t deposit = held["amountMinor"], advances = held["advancesMinor"];
      for (int side : {1, -1}) {
        Json e = entry(from, "deposit_transfer", Json::array());
        e["currency"] = held["currency"];
        auto add = [&](const char* role, int64_t amount, bool of_lease = false) {
          if (!amount) return;
          Json l = {{"role", role}, {"accountCode", "x"}, {amount > 0 ? "debitMinor" : "creditMinor", std::abs(amount)}};
          if (of_lease) l.update({{"unitId", "U"}, {"leaseId", "L"}});
          e["lines"].push_back(l);
        };
        int64_t collected = 0;
        for (const auto& c : preview["chargesMoved"]) {
          if (c["currency"] != held["currency"]) continue;
          const int64_t revenue = c["revenueMinor"], got = c["collectedMinor"];
          add("rent_revenue", side * revenue, true);
          add("tenant_receivable", -side * (revenue - got), true);
          collected += got;
        }
        add("security_deposit_liability", side * deposit);
        add("tenant_prepayment", side * advances);
        add("bank", -side * (deposit + advances + collected));
        out.push_back(e);
      }
    }
    return out;
  }
  // What the owner's books say the lease still owes at the end of the period.
  int64_t outstanding(const std::string& owner, const std::string& start, const std::string& end) {
    auto d = ok("owner_statement_data", {{"ownerId", owner}, {"currency", cur}, {"periodStart", start}, {"periodEnd", end}});
    int64_t owed = 0;
    for (const auto& r : d["openingReceivables"])
      if (r["leaseId"] == "L") owed += r["receivableMinor"].get<int64_t>();
    for (const auto& l : d["lines"])
      if (l["role"] == "tenant_receivable" && l["leaseId"] == "L") owed += l["debitMinor"].get<int64_t>() - l["creditMinor"].get<int64_t>();
    return owed;
  }
  void reassign(const std::string& from) {
    auto preview = ok("reassignment_preview", {{"propertyId", "P"}, {"ownerId", B}, {"from", from}});
    ok("assign_property_owner", {{"input", {{"propertyId", "P"}, {"ownerId", B}, {"from", from}, {"transfers", transfers(preview, from)}}}});
  }
  // The advance the lease still holds by its records: what its confirmed payments kept aside, less
  // what was applied to charges since (and not given back by a lease end) and what settlements
  // refunded (but for the refunds that a reversal took back as a charge); the lease answers the same.
  int64_t advance_held() {
    const int64_t held =
        count("SELECT coalesce(sum(prepayment_minor), 0) FROM payments WHERE lease_id = 'L' AND status = 'confirmed'") -
        count("SELECT coalesce(sum(a.amount_minor), 0) FROM payment_allocations a JOIN payments p ON p.id = a.payment_id "
              "WHERE p.lease_id = 'L' AND p.status = 'confirmed' AND a.advance_applied_on IS NOT NULL") +
        count("SELECT coalesce(sum(g.amount_minor), 0) FROM advance_returns g JOIN payments p ON p.id = g.payment_id "
              "WHERE p.lease_id = 'L' AND p.status = 'confirmed'") -
        count("SELECT coalesce(sum(advance_refunded_minor), 0) FROM deposit_settlements WHERE lease_id = 'L'") +
        count("SELECT coalesce(sum(refund_charged_minor), 0) FROM payment_reversals");
    EXPECT_EQ(ok("list_leases", Json::object())[0]["advanceHeldMinor"], held);
    // The list sums every lease's advance in one pass; the lease read alone sums its own.
    auto one = with_db(state(), [](sqlite3* db) { return qm::lease_by_id(db, "L"); });
    EXPECT_TRUE(one.has_value());
    if (one) EXPECT_EQ(one->advance_held_minor, held);
    return held;
  }
  // What the lease still owes, by its open charges.
  int64_t open_minor() {
    return count("SELECT coalesce(sum(amount_minor - amount_paid_minor), 0) FROM charges WHERE lease_id = 'L' "
                 "AND status IN ('due', 'partially_paid', 'overdue')");
  }
  struct Withholding {
    int64_t deposit, withheld, refund, settles, open_after, revenue;
  };
  // January paid with the deposit, February left open at the end, the deposit then settled.
  void withholding(const Withholding& c) {
    charge("dep", "deposit", c.deposit, "2026-01-01", "2026-01-01");
    charge("jan", "rent", 100000, "2026-01-05", "2026-01-01");
    charge("feb", "rent", 100000, "2026-02-05", "2026-02-01");
    pay(100000 + c.deposit, "2026-01-05", {{"dep", c.deposit}, {"jan", 100000}});
    ok("end_lease", end_input("2026-02-28"));
    check_books("2026-02-28", "the lease ended with February open");
    ok("settle_deposit", settle_input(c.deposit, c.refund, c.withheld, c.settles, "2026-03-05"));
    check_books("2026-03-31", "the deposit withheld");
    EXPECT_EQ(open_minor(), c.open_after);
    EXPECT_EQ(count("SELECT amount_paid_minor FROM charges WHERE id = 'feb'"), 100000 - c.open_after);
    EXPECT_EQ(status("feb"), c.open_after ? "overdue" : "paid");
    EXPECT_EQ(count("SELECT coalesce(sum(credit_minor - debit_minor), 0) FROM journal_lines WHERE lease_id = 'L' "
                    "AND role IN ('rent_revenue', 'other_revenue')"),
              c.revenue);
    EXPECT_EQ(rows("SELECT charge_id, amount_minor FROM deposit_allocations"),
              Json::parse(R"([["feb", )" + std::to_string(c.settles) + "]]"));
    EXPECT_EQ(statement(A, "2026-03-01", "2026-03-31"), (Figures{0, 100000 + c.deposit - c.refund}));
  }
  // Every row of every table.
  Json every_table() {
    Json out = Json::object();
    for (const auto& t : rows("SELECT name, sql LIKE '%WITHOUT ROWID%' FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))
      // A table without row ids comes in the order of its key.
      out[t[0].get<std::string>()] = rows("SELECT * FROM \"" + t[0].get<std::string>() + "\"" +
                                          (t[1].get<int64_t>() ? "" : " ORDER BY rowid"));
    return out;
  }
  // The audit event `action` fails, as a full disk would make it.
  void audit_fails(const std::string& action) {
    exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events WHEN NEW.action = '" + action +
         "' BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  }
  std::string status(const std::string& charge) {
    return rows("SELECT status FROM charges WHERE id = '" + charge + "'")[0][0];
  }
};

INSTANTIATE_TEST_SUITE_P(Currencies, DepositsAndAdvances, ::testing::Values("XOF", "EUR"));

// A deposit invoiced under the first owner and paid after the change is held by the owner who
// received it, and its refund by that owner leaves both at nothing.
TEST_P(DepositsAndAdvances, ADepositIsHeldByTheOwnerWhoReceivedIt) {
  charge("dep", "deposit", 200000, "2026-01-01", "2026-01-01");
  charge("jan", "rent", 100000, "2026-01-05", "2026-01-01");
  pay(100000, "2026-01-05", {{"jan", 100000}});
  check_books("2026-01-31", "January");

  // Nothing collected on the deposit: the change needs no transfer.
  EXPECT_EQ(ok("reassignment_preview", {{"propertyId", "P"}, {"ownerId", B}, {"from", "2026-02-01"}})["depositsHeld"],
            Out::array());
  ok("assign_property_owner", {{"input", {{"propertyId", "P"}, {"ownerId", B}, {"from", "2026-02-01"}}}});
  charge("feb", "rent", 100000, "2026-02-05", "2026-02-01");
  pay(300000, "2026-02-05", {{"dep", 200000}, {"feb", 100000}});
  check_books("2026-02-28", "the deposit paid to the new owner");
  EXPECT_EQ(statement(A, "2026-02-01", "2026-02-28"), (Figures{0, 100000}));
  EXPECT_EQ(statement(B, "2026-02-01", "2026-02-28"), (Figures{200000, 100000}));

  ok("end_lease", end_input("2026-02-28"));
  ok("settle_deposit", settle_input(200000, 200000, 0, 0, "2026-03-05"));
  check_books("2026-03-31", "the deposit refunded by the new owner");
  EXPECT_EQ(statement(A, "2026-03-01", "2026-03-31"), (Figures{0, 100000}));
  EXPECT_EQ(statement(B, "2026-03-01", "2026-03-31"), (Figures{0, 100000}));
}

// A deposit never paid and cancelled by a lease end dated after the change date is not held on
// that date: the change moves nothing.
TEST_P(DepositsAndAdvances, ADepositCancelledAfterTheDateIsNotHeldOnIt) {
  charge("dep", "deposit", 80000, "2026-01-01", "2026-01-01");
  charge("jan", "rent", 100000, "2026-01-05", "2026-01-01");
  pay(100000, "2026-01-05", {{"jan", 100000}});
  Json cancel = {{"chargeId", "dep"},
                 {"entry", entry("2026-01-31", "charge_cancellation",
                                 {line("security_deposit_liability", 80000), line("tenant_receivable", -80000)})}};
  ok("end_lease", end_input("2026-01-31", Json::array({cancel})));
  check_books("2026-01-31", "the lease ended");
  EXPECT_EQ(ok("reassignment_preview", {{"propertyId", "P"}, {"ownerId", B}, {"from", "2026-01-15"}})["depositsHeld"],
            Out::array());
  ok("assign_property_owner", {{"input", {{"propertyId", "P"}, {"ownerId", B}, {"from", "2026-01-15"}}}});
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE source_type = 'deposit_transfer'"), 0);
  check_books("2026-01-31", "the property changed owner");
  EXPECT_EQ(statement(A, "2026-01-01", "2026-01-31"), (Figures{0, 100000}));
}

// A deposit collected before the change moves with a pair of transfers and is then held by the
// new owner alone, whose refund leaves both at nothing.
TEST_P(DepositsAndAdvances, ADepositCollectedBeforeTheChangeMovesWithItsTransfers) {
  charge("dep", "deposit", 200000, "2026-01-01", "2026-01-01");
  pay(200000, "2026-01-02", {{"dep", 200000}});
  auto preview = ok("reassignment_preview", {{"propertyId", "P"}, {"ownerId", B}, {"from", "2026-02-01"}});
  EXPECT_EQ(preview["depositsHeld"], Out::parse(R"([{"currency":")" + cur + R"(","amountMinor":200000,"advancesMinor":0}])"));
  auto transfer = [&](const char* debit, const char* credit) {
    Json e = entry("2026-02-01", "deposit_transfer", Json::array());
    e["lines"] = {{{"role", debit}, {"accountCode", "x"}, {"debitMinor", 200000}},
                  {{"role", credit}, {"accountCode", "x"}, {"creditMinor", 200000}}};
    return e;
  };
  ok("assign_property_owner",
     {{"input", {{"propertyId", "P"}, {"ownerId", B}, {"from", "2026-02-01"},
                 {"transfers", Json::array({transfer("security_deposit_liability", "bank"),
                                            transfer("bank", "security_deposit_liability")})}}}});
  check_books("2026-02-28", "the deposit transferred");
  EXPECT_EQ(statement(A, "2026-02-01", "2026-02-28"), (Figures{0, 0}));
  EXPECT_EQ(statement(B, "2026-02-01", "2026-02-28"), (Figures{200000, 0}));
  ok("end_lease", end_input("2026-02-28"));
  ok("settle_deposit", settle_input(200000, 200000, 0, 0, "2026-03-05"));
  check_books("2026-03-31", "the deposit refunded");
  EXPECT_EQ(statement(A, "2026-03-01", "2026-03-31"), (Figures{0, 0}));
  EXPECT_EQ(statement(B, "2026-03-01", "2026-03-31"), (Figures{0, 0}));
}

// The tenants' advance held at a change of owner moves with the property as the deposit does:
// shown in the preview, carried by the same pair of transfers, so that the rent it pays after
// the change is the new owner's and each owner's advances held, available amount and dashboard
// agree with the cash that owner holds.
TEST_P(DepositsAndAdvances, AnAdvanceHeldMovesWithThePropertyAsTheDepositDoes) {
  charge("dep", "deposit", 50000, "2026-01-01", "2026-01-01");
  charge("jan", "rent", 100000, "2026-01-10", "2026-01-01");
  pay(250000, "2026-01-08", {{"dep", 50000}, {"jan", 100000}}, 100000);
  check_books("2026-01-31", "January paid with the deposit and an advance");

  auto preview = ok("reassignment_preview", {{"propertyId", "P"}, {"ownerId", B}, {"from", "2026-02-01"}});
  EXPECT_EQ(preview["depositsHeld"],
            Out::parse(R"([{"currency":")" + cur + R"(","amountMinor":50000,"advancesMinor":100000}])"));
  // A pair that moves the deposit alone no longer matches.
  Json deposit_only = transfers(preview, "2026-02-01");
  for (auto& e : deposit_only) {
    Json kept = Json::array();
    for (auto& l : e["lines"])
      if (l["role"] != "tenant_prepayment") kept.push_back(l);
    for (auto& l : kept)
      if (l["role"] == "bank") l[l.contains("debitMinor") ? "debitMinor" : "creditMinor"] = 50000;
    e["lines"] = kept;
  }
  EXPECT_EQ(err("assign_property_owner", {{"input", {{"propertyId", "P"}, {"ownerId", B}, {"from", "2026-02-01"},
                                                     {"transfers", deposit_only}}}}),
            "INVARIANT:REASSIGN_TRANSFERS_MISMATCH");
  reassign("2026-02-01");
  EXPECT_EQ(Json::parse(audit("action = 'owner_changed'")[0][3].get<std::string>())["depositsTransferred"],
            Json::parse(R"([{"currency":")" + cur + R"(","amountMinor":50000,"advancesMinor":100000}])"));
  check_books("2026-02-01", "the deposit and the advance transferred");

  charge("feb", "rent", 100000, "2026-02-10", "2026-02-01");
  EXPECT_EQ(status("feb"), "paid");
  check_books("2026-02-28", "February paid by the advance");
  int64_t advances = -1;
  EXPECT_EQ(statement(A, "2026-02-01", "2026-02-28", advances), (Figures{0, 100000}));
  EXPECT_EQ(advances, 0);
  EXPECT_EQ(statement(B, "2026-02-01", "2026-02-28", advances), (Figures{50000, 100000}));
  EXPECT_EQ(advances, 0);
  EXPECT_EQ(dashboard(B, "2026-02-28")["cashBalanceMinor"], 150000);
}

// Rent that falls due after a change of owner in the middle of its month is the new owner's, and
// so is what settles it: no owner shows a paid rent outstanding. The change is recorded after the
// rent was issued (the charge moves with the property) or before (the charge's entry names the
// owner of its due date); the rent paid after the change, or before it (what the former owner
// collected moves with the charge, even when the charge was issued on the change date).
TEST_P(DepositsAndAdvances, RentFallingDueAfterAChangeCountsForTheNewOwnerWithItsPayments) {
  struct Case {
    const char* due;
    const char* from;
    const char* paid_on;
    int64_t amount;
    bool change_first;
  } cases[] = {
      {"2026-02-10", "2026-02-05", "2026-02-08", 100000, false},
      {"2026-06-20", "2026-06-16", "2026-06-20", 150000, false},
      {"2026-02-10", "2026-02-05", "2026-02-08", 100000, true},
      {"2026-02-10", "2026-02-05", "2026-02-03", 100000, false},
      // Issued on the change date, paid before it.
      {"2026-02-10", "2026-02-01", "2026-01-25", 100000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.due) + " from " + c.from + " paid " + c.paid_on + (c.change_first ? ", change first" : ""));
    // Each case on books of its own.
    TearDown();
    for (const auto& f : std::filesystem::directory_iterator(tmp.path())) std::filesystem::remove_all(f.path());
    SetUp();
    const std::string due = c.due, month = due.substr(0, 8) + "01",
                      month_end = due.substr(0, 8) + (due.substr(5, 2) == "02" ? "28" : "30");
    auto issue = [&] { charge("rent", "rent", c.amount, due, month); };
    auto pays = [&] { pay(c.amount, c.paid_on, {{"rent", c.amount}}); };
    if (c.change_first) {
      reassign(c.from);
      issue();
      pays();
    } else {
      issue();
      if (std::string(c.paid_on) < c.from) pays();
      auto preview = ok("reassignment_preview", {{"propertyId", "P"}, {"ownerId", B}, {"from", c.from}});
      ASSERT_EQ(preview["chargesMoved"].size(), 1u);
      EXPECT_EQ(preview["chargesMoved"][0]["revenueMinor"], month < c.from ? c.amount : 0);
      EXPECT_EQ(preview["chargesMoved"][0]["collectedMinor"], std::string(c.paid_on) < c.from ? c.amount : 0);
      // Transfers that leave the charge behind no longer match.
      Json without = preview;
      without["chargesMoved"] = Json::array();
      EXPECT_EQ(err("assign_property_owner", {{"input", {{"propertyId", "P"}, {"ownerId", B}, {"from", c.from},
                                                         {"transfers", transfers(without, c.from)}}}}),
                "INVARIANT:REASSIGN_TRANSFERS_MISMATCH");
      reassign(c.from);
      if (std::string(c.paid_on) >= c.from) pays();
    }
    check_books(month_end, "the rent paid");
    EXPECT_EQ(outstanding(A, month, month_end), 0);
    EXPECT_EQ(outstanding(B, month, month_end), 0);
    EXPECT_EQ(statement(A, month, month_end), (Figures{0, 0}));
    EXPECT_EQ(statement(B, month, month_end), (Figures{0, c.amount}));
    EXPECT_EQ(dashboard(A, month_end)["receivablesMinor"], 0);
    EXPECT_EQ(dashboard(B, month_end)["rentSettledMinor"], c.amount);
  }
}

// A withholding first settles the charges the lease left open, oldest first;// A withholding first settles the charges the lease left open, oldest first; only the rest is
// revenue. The issue's case: February's rent unpaid, the whole 50 000 deposit withheld.
TEST_P(DepositsAndAdvances, AWithholdingSettlesTheRentLeftOpenFirst) {
  withholding({.deposit = 50000, .withheld = 50000, .refund = 0, .settles = 50000, .open_after = 50000, .revenue = 200000});
}

// A withholding above what is open settles it all; the rest is revenue.
TEST_P(DepositsAndAdvances, AWithholdingAboveWhatIsOpenLeavesTheRestAsRevenue) {
  withholding({.deposit = 150000, .withheld = 130000, .refund = 20000, .settles = 100000, .open_after = 0, .revenue = 230000});
}

TEST_P(DepositsAndAdvances, AWithholdingCreditedToRevenueAloneIsRefused) {
  charge("dep", "deposit", 50000, "2026-01-01", "2026-01-01");
  charge("feb", "rent", 100000, "2026-02-05", "2026-02-01");
  pay(50000, "2026-01-02", {{"dep", 50000}});
  ok("end_lease", end_input("2026-02-28"));
  auto before = rows("SELECT count(*) FROM deposit_settlements UNION ALL SELECT count(*) FROM journal_entries "
                     "UNION ALL SELECT amount_paid_minor FROM charges WHERE id = 'feb'");
  EXPECT_EQ(err("settle_deposit", settle_input(50000, 0, 50000, 0, "2026-03-05")),
            "INVARIANT:settlement entry must settle the open charges");
  EXPECT_EQ(rows("SELECT count(*) FROM deposit_settlements UNION ALL SELECT count(*) FROM journal_entries "
                 "UNION ALL SELECT amount_paid_minor FROM charges WHERE id = 'feb'"),
            before);
  check_books("2026-03-31", "nothing settled");
}

// An advance pays the rent that falls due after it, in the transaction that inserts the charge:
// March paid in advance is never overdue; what is left of the advance is settled with the
// deposit at the end.
TEST_P(DepositsAndAdvances, AnAdvancePaysTheRentThatFallsDueLater) {
  charge("dep", "deposit", 200000, "2026-01-01", "2026-01-01");
  charge("feb", "rent", 100000, "2026-02-05", "2026-02-01");
  pay(200000, "2026-01-02", {{"dep", 200000}});
  pay(250000, "2026-02-04", {{"feb", 100000}}, 150000);
  check_books("2026-02-28", "February paid with an advance");
  EXPECT_EQ(advance_held(), 150000);
  // 450 000 received: 200 000 of deposit and 150 000 of advance are the tenant's.
  EXPECT_EQ(statement(A, "2026-02-01", "2026-02-28"), (Figures{200000, 100000}));

  auto march = charge("mar", "rent", 100000, "2026-03-05", "2026-03-01");
  EXPECT_EQ(march["inserted"], 1);
  EXPECT_EQ(status("mar"), "paid");
  EXPECT_EQ(advance_held(), 50000);
  EXPECT_EQ(statement(A, "2026-03-01", "2026-03-31"), (Figures{200000, 200000}));
  EXPECT_EQ(rows("SELECT e.entry_date, l.role, l.account_code, l.debit_minor, l.credit_minor FROM journal_entries e "
                 "JOIN journal_lines l ON l.entry_id = e.id WHERE e.source_type = 'advance_application' ORDER BY l.rowid"),
            Json::parse(R"([["2026-03-01","tenant_prepayment","tenant",100000,0],)"
                        R"(["2026-03-01","tenant_receivable","tenant",0,100000]])"));
  EXPECT_EQ(audit("action = 'advance_applied'").size(), 1u);
  check_books("2026-03-05", "March paid by the advance");
  ok("refresh_overdue_statuses", {{"asOf", "2026-03-20"}});
  EXPECT_EQ(status("mar"), "paid");
  EXPECT_EQ(open_minor(), 0);
  EXPECT_EQ(count("SELECT count(*) FROM charges WHERE status = 'overdue'"), 0);

  // At the end, a fee left open takes what it needs of the advance; the rest is refunded with the
  // deposit.
  charge("fee", "other", 30000, "2026-03-31", "2026-03-31");
  EXPECT_EQ(status("fee"), "paid");
  EXPECT_EQ(advance_held(), 20000);
  charge("water", "utilities", 45000, "2026-03-31", "2026-03-31");
  EXPECT_EQ(status("water"), "partially_paid");
  EXPECT_EQ(advance_held(), 0);
  check_books("2026-03-31", "the advance spent");
  ok("end_lease", end_input("2026-03-31"));
  EXPECT_EQ(open_minor(), 25000);
  // The deposit settles the water left open, and the rest is refunded.
  ok("settle_deposit", settle_input(200000, 175000, 25000, 25000, "2026-04-02"));
  check_books("2026-04-30", "the deposit settled");
  EXPECT_EQ(open_minor(), 0);
  EXPECT_EQ(statement(A, "2026-04-01", "2026-04-30"), (Figures{0, 200000 + 250000 - 175000}));
}

// A held advance pays the lease's oldest open charge first, when the next charge comes in: 50 000
// kept ahead while January (120 000) is open goes to January, not to February.
TEST_P(DepositsAndAdvances, AHeldAdvancePaysTheOldestOpenChargeFirst) {
  charge("jan", "rent", 120000, "2026-01-05", "2026-01-01");
  pay(50000, "2026-01-20", {}, 50000);
  EXPECT_EQ(advance_held(), 50000);
  charge("feb", "rent", 120000, "2026-02-05", "2026-02-01");
  EXPECT_EQ(rows("SELECT id, amount_paid_minor, status FROM charges ORDER BY due_date"),
            Json::parse(R"([["jan",50000,"overdue"],["feb",0,"due"]])"));
  EXPECT_EQ(advance_held(), 0);
  EXPECT_EQ(rows("SELECT e.entry_date, e.source_id FROM journal_entries e WHERE e.source_type = 'advance_application'"),
            Json::parse(R"([["2026-01-20","jan"]])"));
  check_books("2026-02-28", "the advance applied to January");
}

// The advance still held when the lease ends is settled with the deposit: it first pays what is
// left open, and the rest goes back to the tenant with the deposit.
TEST_P(DepositsAndAdvances, TheAdvanceLeftAtTheEndIsSettledWithTheDeposit) {
  charge("dep", "deposit", 200000, "2026-01-01", "2026-01-01");
  charge("jan", "rent", 100000, "2026-01-05", "2026-01-01");
  charge("feb", "rent", 100000, "2026-02-05", "2026-02-01");
  pay(250000, "2026-01-02", {{"dep", 200000}}, 50000);
  EXPECT_EQ(advance_held(), 50000);
  ok("end_lease", end_input("2026-02-28"));
  check_books("2026-02-28", "ended with January and February open");
  EXPECT_EQ(open_minor(), 200000);
  // The advance must be settled with the deposit.
  EXPECT_EQ(err("settle_deposit", settle_input(200000, 200000, 0, 0, "2026-03-05")),
            "INVARIANT:DEPOSIT_ADVANCE_MISMATCH:50000");
  // The advance goes to January first, the withholding of 100 000 to the rest of January and to
  // February; 100 000 of the deposit is refunded.
  ok("settle_deposit", settle_input(200000, 100000, 100000, 150000, "2026-03-05", 50000));
  check_books("2026-03-31", "deposit and advance settled");
  EXPECT_EQ(advance_held(), 0);
  EXPECT_EQ(open_minor(), 50000);
  EXPECT_EQ(rows("SELECT id, amount_paid_minor, status FROM charges WHERE category = 'rent' ORDER BY due_date"),
            Json::parse(R"([["jan",100000,"paid"],["feb",50000,"overdue"]])"));
  EXPECT_EQ(statement(A, "2026-03-01", "2026-03-31"), (Figures{0, 250000 - 100000}));
}

// A lease end recorded after the advance paid the next rent: that rent, paid by nothing but the
// tenant's own advance, is undone with the end (the advance given back by its own record, the
// charge cancelled), so that the settlement refunds the deposit and the whole advance.
TEST_P(DepositsAndAdvances, ALeaseEndUndoesTheRentTheAdvanceAlonePaidAfterIt) {
  charge("dep", "deposit", 50000, "2026-01-01", "2026-01-01");
  charge("jan", "rent", 100000, "2026-01-10", "2026-01-01");
  pay(350000, "2026-01-08", {{"dep", 50000}, {"jan", 100000}}, 200000);
  charge("feb", "rent", 100000, "2026-02-10", "2026-02-01");
  EXPECT_EQ(status("feb"), "paid");
  EXPECT_EQ(advance_held(), 100000);
  check_books("2026-02-01", "February paid by the advance");

  auto preview = ok("lease_end_preview", {{"leaseId", "L"}, {"endedOn", "2026-01-31"}});
  ASSERT_EQ(preview["chargesToCancel"].size(), 1u);
  EXPECT_EQ(preview["chargesToCancel"][0]["id"], "feb");
  EXPECT_EQ(preview["chargesToCancel"][0]["amountPaidMinor"], 100000);
  EXPECT_EQ(preview["chargesKept"], Out::array());
  // Without February in the list the end is refused, and nothing moves.
  Json before = every_table();
  EXPECT_EQ(err("end_lease", end_input("2026-01-31")), "INVARIANT:CHARGE_CANCELLATIONS_MISMATCH");
  EXPECT_EQ(every_table(), before);
  Json cancel = {{"chargeId", "feb"},
                 {"entry", entry("2026-01-31", "charge_cancellation", {line("rent_revenue", 100000), line("tenant_receivable", -100000)})}};
  // A failed audit event of the give-back leaves every table as it was.
  audit_fails("advance_returned");
  EXPECT_NE(err("end_lease", end_input("2026-01-31", Json::array({cancel}))), "");
  EXPECT_EQ(every_table(), before);
  exec("DROP TRIGGER audit_down");
  ok("end_lease", end_input("2026-01-31", Json::array({cancel})));
  EXPECT_EQ(rows("SELECT status, amount_paid_minor FROM charges WHERE id = 'feb'"), Json::parse(R"([["cancelled",0]])"));
  // The allocation stays as it was written; its give-back is a row of its own.
  EXPECT_EQ(count("SELECT count(*) FROM payment_allocations WHERE charge_id = 'feb'"), 1);
  EXPECT_EQ(rows("SELECT charge_id, amount_minor, returned_on FROM advance_returns"),
            Json::parse(R"([["feb",100000,"2026-02-01"]])"));
  EXPECT_EQ(advance_held(), 200000);
  check_books("2026-02-03", "the lease ended, February undone");
  EXPECT_EQ(audit("action = 'advance_returned'").size(), 1u);

  // The deposit and the whole advance go back to the tenant: 250 000.
  Json settle = {{"input", {{"leaseId", "L"}, {"refundedMinor", 50000}, {"withheldMinor", 0}, {"settledOn", "2026-02-03"},
                            {"method", "cash"}, {"advanceMinor", 200000},
                            {"entry", entry("2026-02-03", "deposit_return",
                                            {line("security_deposit_liability", 50000), line("tenant_prepayment", 200000),
                                             line("cash", -250000)})}}}};
  ok("settle_deposit", settle);
  check_books("2026-02-28", "deposit and advance refunded");
  EXPECT_EQ(advance_held(), 0);
  EXPECT_EQ(statement(A, "2026-02-01", "2026-02-28"), (Figures{0, 100000}));
}

// A cheque that bounces after the lease end gave its February back to the advance: the reversal
// takes back what the cheque still settles (the deposit and January) and the advance it holds
// again, never the February that the end cancelled.
TEST_P(DepositsAndAdvances, AReversalAfterALeaseEndGaveTheAdvanceBackTakesBackWhatItStillSettles) {
  charge("dep", "deposit", 50000, "2026-01-01", "2026-01-01");
  charge("jan", "rent", 100000, "2026-01-10", "2026-01-01");
  auto cheque = pay(350000, "2026-01-08", {{"dep", 50000}, {"jan", 100000}}, 200000);
  charge("feb", "rent", 100000, "2026-02-10", "2026-02-01");
  Json cancel = {{"chargeId", "feb"},
                 {"entry", entry("2026-01-31", "charge_cancellation", {line("rent_revenue", 100000), line("tenant_receivable", -100000)})}};
  ok("end_lease", end_input("2026-01-31", Json::array({cancel})));
  EXPECT_EQ(ok("list_payments", {{"filter", Json::object()}})[0]["advanceApplied"], Out::array());
  auto reverse = [&](Json lines) {
    return Json{{"input", {{"paymentId", cheque["id"]}, {"reason", "Chèque sans provision"}, {"occurredOn", "2026-02-05"},
                           {"entry", entry("2026-02-05", "payment_reversal", std::move(lines))}, {"asOf", "2026-02-05"}}}};
  };
  EXPECT_EQ(err("reverse_payment", reverse({line("cash", -350000), line("tenant_receivable", 250000),
                                            line("tenant_prepayment", 100000)})),
            "INVARIANT:REVERSAL_ENTRY_MISMATCH");
  ok("reverse_payment", reverse({line("cash", -350000), line("tenant_receivable", 150000), line("tenant_prepayment", 200000)}));
  EXPECT_EQ(advance_held(), 0);
  EXPECT_EQ(open_minor(), 150000);
  check_books("2026-02-28", "the cheque reversed after the end");
}

// A rent after the end that a real payment paid stays: kept and listed.
TEST_P(DepositsAndAdvances, ALeaseEndKeepsTheRentARealPaymentPaid) {
  charge("jan", "rent", 100000, "2026-01-10", "2026-01-01");
  pay(150000, "2026-01-08", {{"jan", 100000}}, 50000);
  charge("feb", "rent", 100000, "2026-02-10", "2026-02-01");
  pay(20000, "2026-02-02", {{"feb", 20000}});
  EXPECT_EQ(count("SELECT amount_paid_minor FROM charges WHERE id = 'feb'"), 70000);
  auto preview = ok("lease_end_preview", {{"leaseId", "L"}, {"endedOn", "2026-01-31"}});
  EXPECT_EQ(preview["chargesToCancel"], Out::array());
  ASSERT_EQ(preview["chargesKept"].size(), 1u);
  EXPECT_EQ(preview["chargesKept"][0]["id"], "feb");
  ok("end_lease", end_input("2026-01-31"));
  EXPECT_EQ(rows("SELECT status, amount_paid_minor FROM charges WHERE id = 'feb'"), Json::parse(R"([["partially_paid",70000]])"));
  EXPECT_EQ(count("SELECT count(*) FROM advance_returns"), 0);
  check_books("2026-02-28", "the lease ended, February kept");
}

// A bounced payment whose advance had already paid a later charge: the charge is open again, and
// the books still agree.
TEST_P(DepositsAndAdvances, AReversedAdvanceReopensTheChargeItPaid) {
  charge("feb", "rent", 100000, "2026-02-05", "2026-02-01");
  auto p = pay(200000, "2026-02-04", {{"feb", 100000}}, 100000);
  charge("mar", "rent", 100000, "2026-03-05", "2026-03-01");
  EXPECT_EQ(status("mar"), "paid");
  // The reversal as the payments screen builds it: the treasury gives back the amount, the
  // receivable takes back everything allocated from it, the advance what it still holds (none).
  ok("reverse_payment", {{"input", {{"paymentId", p["id"]}, {"reason", "Chèque sans provision"}, {"occurredOn", "2026-03-10"},
                                    {"entry", entry("2026-03-10", "payment_reversal",
                                                    {line("cash", -200000), line("tenant_receivable", 200000)})},
                                    {"asOf", "2026-03-10"}}}});
  EXPECT_EQ(status("mar"), "overdue");
  EXPECT_EQ(status("feb"), "overdue");
  EXPECT_EQ(advance_held(), 0);
  check_books("2026-03-31", "the payment reversed");
}

// A failure of the audit event of a new write leaves every table as it was: the advance applied
// by a charge's insertion, and a settlement that spends the advance and withholds for the rent.
TEST_P(DepositsAndAdvances, AFailedAuditEventLeavesEveryTableAsItWas) {
  charge("dep", "deposit", 200000, "2026-01-01", "2026-01-01");
  charge("jan", "rent", 100000, "2026-01-05", "2026-01-01");
  pay(250000, "2026-01-02", {{"dep", 200000}}, 50000);

  Json before = every_table();
  audit_fails("advance_applied");
  EXPECT_NE(err("insert_charges", {{"items", Json::array({{{"charge", {{"id", "feb"}, {"propertyId", "P"}, {"unitId", "U"},
                                                                        {"leaseId", "L"}, {"category", "rent"},
                                                                        {"description", "rent"}, {"currency", cur},
                                                                        {"amountMinor", 100000}, {"dueDate", "2026-02-05"},
                                                                        {"periodStart", "2026-02-01"}, {"periodEnd", "2026-02-28"}}},
                                                             {"entry", entry("2026-02-01", "charge",
                                                                             {line("tenant_receivable", 100000),
                                                                              line("rent_revenue", -100000)})}}})},
                                   {"asOf", "2026-02-01"}}),
            "");
  EXPECT_EQ(every_table(), before);
  exec("DROP TRIGGER audit_down");
  check_books("2026-02-01", "the charge refused");

  ok("end_lease", end_input("2026-01-31"));
  before = every_table();
  audit_fails("deposit_settled");
  EXPECT_NE(err("settle_deposit", settle_input(200000, 150000, 50000, 100000, "2026-02-05", 50000)), "");
  EXPECT_EQ(every_table(), before);
  exec("DROP TRIGGER audit_down");
  ok("settle_deposit", settle_input(200000, 150000, 50000, 100000, "2026-02-05", 50000));
  check_books("2026-02-28", "deposit and advance settled");
  EXPECT_EQ(status("jan"), "paid");
}

// A cheque that bounces after the lease was settled: the deposit and the advance it paid were
// refunded out of it. The reversal gives back the rent and the deposit it settled, and makes the
// refunded advance a charge of the lease, so that the tenant owes the cheque whole and the journal
// says the same.
TEST_P(DepositsAndAdvances, AChequeBouncedAfterTheRefundsIsOwedWhole) {
  charge("dep", "deposit", 50000, "2026-01-01", "2026-01-01");
  charge("jan", "rent", 100000, "2026-01-05", "2026-01-01");
  auto cheque = pay(250000, "2026-01-05", {{"dep", 50000}, {"jan", 100000}}, 100000);
  ok("end_lease", end_input("2026-01-31"));
  Json settle = {{"input", {{"leaseId", "L"}, {"refundedMinor", 50000}, {"withheldMinor", 0}, {"method", "cash"},
                            {"settledOn", "2026-02-02"}, {"advanceMinor", 100000},
                            {"entry", entry("2026-02-02", "deposit_return",
                                            {line("security_deposit_liability", 50000), line("tenant_prepayment", 100000),
                                             line("cash", -150000)})}}}};
  ok("settle_deposit", settle);
  check_books("2026-02-02", "deposit and advance refunded");
  EXPECT_EQ(advance_held(), 0);
  EXPECT_EQ(ok("list_payments", {{"filter", Json::object()}})[0]["advanceRefundedMinor"], 100000);

  auto reverse = [&](Json lines) {
    return Json{{"input", {{"paymentId", cheque["id"]}, {"reason", "Chèque sans provision"}, {"occurredOn", "2026-02-05"},
                           {"entry", entry("2026-02-05", "payment_reversal", std::move(lines))}, {"asOf", "2026-02-05"}}}};
  };
  // The mirror of the cheque as recorded gives back an advance the lease no longer holds.
  EXPECT_EQ(err("reverse_payment", reverse({line("cash", -250000), line("tenant_receivable", 150000),
                                            line("tenant_prepayment", 100000)})),
            "INVARIANT:REVERSAL_ENTRY_MISMATCH");
  auto reversed = ok("reverse_payment", reverse({line("cash", -250000), line("tenant_receivable", 250000)}));
  EXPECT_EQ(reversed["advanceRefundedMinor"], 100000);
  check_books("2026-02-28", "the cheque reversed");
  EXPECT_EQ(advance_held(), 0);
  EXPECT_EQ(open_minor(), 250000);
  EXPECT_EQ(rows("SELECT category, amount_minor, due_date FROM charges WHERE id NOT IN ('dep', 'jan')"),
            Json::parse(R"([["other",100000,"2026-02-05"]])"));

  // An advance paid afterwards is held whole: the refund taken back no longer counts against it.
  pay(30000, "2026-02-06", {}, 30000);
  EXPECT_EQ(advance_held(), 30000);
  check_books("2026-02-28", "a later advance");
}

}  // namespace
