// The owner list, ownership periods and the change of a property's owner, mandates and owner
// movements, through the command interface on an in-memory database.
#include "journal_fixture.h"
#include "domain/ownership.h"

using namespace qm::testing;
using Json = nlohmann::json;

namespace {

// Checks the rules that tie the ownership of a property to money: who owned it on a date, which
// charges and deposits block or follow a change of owner, which mandate applies, and which periods
// refuse new postings. The fixture seeds four owners, and its helpers plant charges, payments and
// journal entries by SQL, while free functions further down build the command inputs. A test
// plants its data, runs commands through `ok` or `err`, then compares the answer, the rows and the
// latest audit event. Groups of refusals sit between two snapshots, so a stray write shows as a
// difference.
class OwnersCore : public JournalCommands {
 protected:
  void SetUp() override {
    JournalCommands::SetUp();
    org();
    // The reassignment, mandate, movement and closing commands answer PROFILE_MANAGER_REQUIRED
    // under the other profiles tried below, so the common starting point has to be a manager.
    exec("UPDATE organizations SET usage_profile = 'manager'");
    // The flag marks this owner as the agency itself, which list_owners puts first.
    owner("self", "Agence Sud", true);
    owner("ade", "Ade");
    owner("bako", "Bako");
    owner("cisse", "Cisse");
  }

  // A journal entry written straight to the tables; `lines` are {role, amount} with a positive
  // debit and a negative credit.
  void entry(const std::string& id, const std::string& property, const std::string& date, const std::string& currency,
             const std::vector<std::pair<std::string, int64_t>>& lines, const std::string& owner_id = "",
             const std::string& source_type = "charge", const std::string& lease_id = "") {
    // Empty property, owner or lease ids become SQL NULL, which is how a test makes an entry
    // without a property or without an explicit owner. The id also serves as source_id. Nothing
    // here checks that the lines balance, so the caller has to pass amounts that sum to zero.
    exec("INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, "
         "source_id, currency, created_at, owner_id) VALUES ('" + id + "', 'org', " +
         (property.empty() ? "NULL" : "'" + property + "'") + ", '" + date + "', 'e', '" + source_type + "', '" + id + "', '" +
         currency + "', '" + date + "', " + (owner_id.empty() ? "NULL" : "'" + owner_id + "'") + ")");
    // Numbers the lines within the entry, giving ids such as e1-1 and e1-2.
    int n = 0;
    // The sign picks the column: 300000 becomes debit 300000 and credit 0, while -300000 becomes
    // debit 0 and credit 300000.
    for (const auto& [role, amount] : lines)
      exec("INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor, lease_id) VALUES ('" +
           id + "-" + std::to_string(++n) + "', '" + id + "', '" + role + "', 'x', " +
           std::to_string(std::max<int64_t>(amount, 0)) + ", " + std::to_string(std::max<int64_t>(-amount, 0)) + ", " +
           (lease_id.empty() ? "NULL" : "'" + lease_id + "'") + ")");
  }
  void charge(const std::string& id, const std::string& property, const std::string& category, const std::string& due,
              int64_t amount, int64_t paid = 0, const std::string& status = "due", const std::string& currency = "XOF") {
    // The id doubles as the description, so the expected answers show the same word twice. `paid`
    // fills only the amount column: a settled charge also needs the status "paid" passed in, and a
    // payment from paid() to give the settlement a date.
    exec("INSERT INTO charges (id, property_id, category, description, currency, amount_minor, amount_paid_minor, "
         "due_date, status, created_at, updated_at) VALUES ('" + id + "', '" + property + "', '" + category + "', '" +
         id + "', '" + currency + "', " + std::to_string(amount) + ", " + std::to_string(paid) + ", '" + due + "', '" +
         status + "', 'x', 'x')");
  }
  // A confirmed payment received on `on`, allocated in full to `charge_id`.
  void paid(const std::string& id, const std::string& property, const std::string& charge_id, const std::string& on,
            int64_t amount, const std::string& currency = "XOF") {
    // Writes only the payment and its allocation. The charge keeps the paid amount and status
    // given to charge(), so the two calls have to be kept consistent by the test.
    exec("INSERT INTO payments (id, organization_id, property_id, method, currency, amount_minor, received_on, "
         "idempotency_key, created_at) VALUES ('" + id + "', 'org', '" + property + "', 'cash', '" + currency + "', " +
         std::to_string(amount) + ", '" + on + "', '" + id + "', 'x')");
    exec("INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES ('" + id + "', '" +
         charge_id + "', " + std::to_string(amount) + ", 'x')");
  }
  // The pair of deposit transfers the interface builds for one currency.
  static Json transfers(const std::string& property, const std::string& currency, int64_t amount, const std::string& on) {
    // Builds one balanced entry that debits the first role and credits the second with the same
    // amount.
    auto e = [&](const char* debit, const char* credit) {
      return Json{{"entryDate", on}, {"currency", currency}, {"description", "Dépôts de garantie transférés — Bien"},
                  {"sourceType", "deposit_transfer"}, {"sourceId", "t-" + currency}, {"propertyId", property},
                  {"lines", {{{"role", debit}, {"accountCode", "x"}, {"debitMinor", amount}},
                             {{"role", credit}, {"accountCode", "x"}, {"creditMinor", amount}}}}};
    };
    // The order carries meaning. The first entry debits the deposit liability and so takes it off
    // the former owner; the second credits it and so gives it to the new one. No owner is named in
    // either, because the command assigns them by position.
    return Json::array({e("security_deposit_liability", "bank"), e("bank", "security_deposit_liability")});
  }
  Json assign(const std::string& property, const std::string& owner_id, const Json& from = nullptr,
              const Json& transfer_list = Json::array()) {
    // A null `from` asks for a change since the origin, which rewrites the existing period instead
    // of opening a new one.
    return {{"input", {{"propertyId", property}, {"ownerId", owner_id}, {"from", from}, {"transfers", transfer_list}}}};
  }
  Json periods(const std::string& property) {
    // A period open at its start has a NULL starts_on; reading it as '' puts it ahead of the dated
    // ones.
    return rows("SELECT owner_id, starts_on, ends_on FROM property_ownerships WHERE property_id = '" + property +
                "' ORDER BY coalesce(starts_on, '')");
  }
  Json rows(const std::string& sql) {
    Json out = Json::array();
    // Values keep their SQL type on the way to Json: NULL becomes null, integers become numbers
    // and the rest text. Expected rows can therefore be written as plain JSON literals.
    auto st = qm::sql::Statement::prepare(db, sql);
    EXPECT_TRUE(st.has_value()) << sql;
    // EXPECT_TRUE records the failure but does not leave the function, so this return keeps a
    // statement that was not prepared from being stepped.
    if (!st) return out;
    while (true) {
      auto row = st->step();
      // An empty result is an error and a false one the end of the rows; both end the loop.
      if (!row || !*row) return out;
      Json cols = Json::array();
      for (int i = 0; i < st->column_count(); ++i) {
        if (st->is_null(i)) cols.push_back(nullptr);
        else if (sqlite3_column_type(st->get(), i) == SQLITE_INTEGER) cols.push_back(st->int64(i));
        else cols.push_back(st->text(i));
      }
      out.push_back(cols);
    }
  }
  // Every table the commands of this module write.
  Json snapshot() {
    // The rows are taken with all their columns, timestamps included, and in id order, so two
    // snapshots are equal only if no row was added, removed or touched between them.
    return Json::array({rows("SELECT * FROM owners ORDER BY id"), rows("SELECT * FROM property_ownerships ORDER BY id"),
                        rows("SELECT * FROM management_mandates ORDER BY id"),
                        rows("SELECT * FROM journal_entries ORDER BY id"), rows("SELECT * FROM journal_lines ORDER BY id"),
                        rows("SELECT * FROM owner_closings ORDER BY id"), rows("SELECT * FROM expenses ORDER BY id"),
                        rows("SELECT * FROM audit_events ORDER BY id")});
  }
  std::string audit_details(const std::string& where) {
    // Gives the latest matching event, which relies on later events having greater ids.
    return text("SELECT details_json FROM audit_events WHERE " + where + " ORDER BY id DESC LIMIT 1");
  }
};

// ---- owners -----------------------------------------------------------------------------------

TEST_F(OwnersCore, ListOwnersSelfFirstThenAsciiLowerNames) {
  // Lowering is ASCII only, so É keeps its UTF-8 bytes. Its first byte is 0xC3, above 'z', and
  // this owner therefore sorts last instead of next to "eve".
  owner("emile", "Émile");
  owner("eve", "eve");
  // Both become "koffi" once lowered. k1 (Awa) has to come before k2 (Zita) although it is created
  // after it.
  owner("k2", "Koffi", false, "Zita");
  owner("k1", "koffi", false, "Awa");
  // With a name starting in "zz" the agency can owe its first place only to being the self owner.
  exec("UPDATE owners SET name = 'zz Agence' WHERE id = 'self'");
  property("p1");
  property("p2", "XOF", true);
  held("p1", "ade");
  held("p2", "bako");
  exec("UPDATE owners SET archived_at = 'then' WHERE id = 'cisse'");

  // Collects ids and not names, despite what it is called, since two owners share a last name
  // here.
  auto names = [](const nlohmann::ordered_json& list) {
    std::vector<std::string> out;
    for (const auto& o : list) out.push_back(o["id"]);
    return out;
  };
  auto active = ok("list_owners");
  // Seven of the eight owners: cisse is archived. "eve" stays ahead of "koffi", which shows that
  // capitals do not split the list.
  EXPECT_EQ(names(active), (std::vector<std::string>{"self", "ade", "bako", "eve", "k1", "k2", "emile"}));
  EXPECT_EQ(active[1]["propertyCount"], 1);
  EXPECT_EQ(active[2]["propertyCount"], 0);  // its only property is archived
  EXPECT_EQ(active[4]["displayName"], "Awa koffi");
  EXPECT_EQ(names(ok("list_owners", {{"includeArchived", true}})),
            (std::vector<std::string>{"self", "ade", "bako", "cisse", "eve", "k1", "k2", "emile"}));
  // An explicit null counts as not given, so the archived owner stays out and seven remain.
  EXPECT_EQ(ok("list_owners", {{"includeArchived", nullptr}}).size(), 7u);
  exec("UPDATE organizations SET usage_profile = 'owner'");
  EXPECT_EQ(ok("list_owners").size(), 7u);
}

TEST_F(OwnersCore, UnarchiveRestoresWithItsEventAndRefusesUnknownOwners) {
  // 'then' is no real timestamp, so a difference later on proves that the command wrote a new one.
  exec("UPDATE owners SET archived_at = 'then', updated_at = 'then' WHERE id = 'ade'");
  exec("UPDATE organizations SET usage_profile = 'owner'");  // no profile is required
  auto o = ok("unarchive_owner", {{"id", "ade"}});
  EXPECT_TRUE(o["archivedAt"].is_null());
  EXPECT_NE(o["updatedAt"], "then");
  auto again = ok("unarchive_owner", {{"id", "ade"}});  // an active owner: only the date and the event
  EXPECT_TRUE(again["archivedAt"].is_null());
  // Both calls count, the second included, although that owner was no longer archived.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_id = 'ade' AND action = 'unarchived'"), 2);
  EXPECT_EQ(audit_details("action = 'unarchived'"), R"({"name":"Ade"})");
  EXPECT_EQ(err("unarchive_owner", {{"id", "nobody"}}), "NOT_FOUND:owner");
}

// ---- ownership periods ------------------------------------------------------------------------

TEST(OwnershipDates, DayBefore) {
  // 2024 is a leap year and 2023 is not, so the same day in March leads to the 29th in one case
  // and to the 28th in the other. The other two cases cross a year and a month of 30 days.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"2024-03-01", "2024-02-29"}, {"2026-01-01", "2025-12-31"}, {"2023-03-01", "2023-02-28"},
               {"2026-07-01", "2026-06-30"}};
  for (const auto& c : cases) EXPECT_EQ(qm::day_before(c.in).value(), c.out) << c.in;
  // Month 13, an empty text and 30 February: the date has to exist in the calendar and not merely
  // have the right shape. The error names startsOn, which is also what callers see when their own
  // field is called `from`.
  for (const char* bad : {"2026-13-01", "", "2026-02-30"}) {
    auto r = qm::day_before(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(qm::app_error_to_wire(r.error()), "INVARIANT:INVALID_DATE:startsOn");
  }
}

// ---- reassignment -----------------------------------------------------------------------------

TEST_F(OwnersCore, SinceTheOriginKeepsThePeriodThenDatedChangesChainThreePeriods) {
  property("p1");
  held("p1", "ade");
  // Remembered to show that a change since the origin keeps the same row and only replaces its
  // owner.
  std::string period = text("SELECT id FROM property_ownerships WHERE property_id = 'p1'");
  auto one = ok("assign_property_owner", assign("p1", "bako"));
  ASSERT_EQ(one.size(), 1u);
  // Comparing the dumped text fixes the order of the keys as well as their values.
  EXPECT_EQ(one[0].dump(), R"({"id":")" + period + R"(","propertyId":"p1","ownerId":"bako","ownerName":"Bako","startsOn":null,"endsOn":null})");
  EXPECT_EQ(audit_details("action = 'owner_changed'"),
            R"({"depositsTransferred":[],"name":"Bien p1","owner":"Bako","previousOwner":"Ade","since":null})");

  // The spaces around the date are trimmed. Bako's period now ends on 2026-06-30 and Cisse's
  // starts the day after.
  ok("assign_property_owner", assign("p1", "cisse", " 2026-07-01 "));
  // With two periods there is a history to protect, so a change since the origin is no longer
  // accepted.
  EXPECT_EQ(err("assign_property_owner", assign("p1", "ade")), "INVARIANT:REASSIGN_SINCE_ORIGIN_LOCKED");
  // A change has to fall after the start of the current period. Cisse starts on 2026-07-01, so
  // that date is refused and 2026-07-02 is the first one accepted.
  EXPECT_EQ(err("assign_property_owner", assign("p1", "ade", "2026-07-01")),
            "INVARIANT:REASSIGN_DATE_TOO_EARLY:from|2026-07-01");
  auto three = ok("assign_property_owner", assign("p1", "ade", "2026-07-02"));
  ASSERT_EQ(three.size(), 3u);
  // The periods join without gap or overlap. Cisse keeps a single day, since the end is the day
  // before Ade's start: 2026-07-02 gives 2026-07-01.
  EXPECT_EQ(periods("p1"), Json::parse(R"([["bako",null,"2026-06-30"],["cisse","2026-07-01","2026-07-01"],["ade","2026-07-02",null]])"));
  EXPECT_EQ(audit_details("action = 'owner_changed'"),
            R"({"depositsTransferred":[],"name":"Bien p1","owner":"Ade","previousOwner":"Cisse","since":"2026-07-02"})");
  // The dates sit on the edges of the periods: start and end are both inclusive, and the last
  // period has no end.
  const std::pair<const char*, const char*> owners_on[] = {
      {"2026-06-30", "bako"}, {"2026-07-01", "cisse"}, {"2026-07-02", "ade"}, {"2030-01-01", "ade"}};
  // The function takes SQL expressions and not values, so the property and the date are passed
  // with their own quotes.
  for (auto [date, who] : owners_on)
    EXPECT_EQ(text("SELECT " + qm::owner_at_date_sql("'p1'", std::string("'") + date + "'")), who) << date;
}

TEST_F(OwnersCore, PreviewNamesTheBlockingChargesAndTheClosedUntilDate) {
  property("p1");
  held("p1", "ade");
  // The change tried below is on 2026-03-01. This rent is due before it and unpaid, so it blocks.
  charge("unpaid", "p1", "rent", "2026-02-05", 1000);
  charge("paid-on-f", "p1", "rent", "2026-02-10", 1000, 1000, "paid");
  // Received on the very day of the change, which already counts as settled afterwards. The charge
  // blocks with nothing outstanding and settledAfter true.
  paid("pay1", "p1", "paid-on-f", "2026-03-01", 1000);
  charge("paid-before", "p1", "rent", "2026-02-15", 1000, 1000, "paid");
  // Received on 2026-02-20, before the change, so this charge does not block.
  paid("pay2", "p1", "paid-before", "2026-02-20", 1000);
  // An unpaid deposit is not among the blocking charges, although it is due before the date.
  charge("deposit", "p1", "deposit", "2026-01-01", 5000);
  charge("cancelled", "p1", "rent", "2026-01-01", 1000, 0, "cancelled");
  // Due on the day of the change itself, so it does not stand in the way; only earlier due dates
  // do.
  charge("due-on-f", "p1", "rent", "2026-03-01", 1000);
  // The closings of both owners count, whatever their currency: the later end among those in force
  // is bako's 2026-02-28. The cancelled one, up to 2026-05-31, is ignored.
  closing("ade", "2026-01-01", "2026-01-31");
  closing("bako", "2026-01-01", "2026-02-28", "EUR");
  closing("bako", "2026-03-01", "2026-05-31", "EUR", /*cancelled=*/true);

  auto p = ok("reassignment_preview", {{"propertyId", "p1"}, {"ownerId", "bako"}, {"from", "2026-03-01"}});
  EXPECT_EQ(p.dump(),
            R"({"currentOwnerId":"ade","sinceOriginAllowed":false,"closedUntil":"2026-02-28","blocking":[)"
            R"({"chargeId":"unpaid","description":"unpaid","dueDate":"2026-02-05","currency":"XOF","outstandingMinor":1000,"settledAfter":false},)"
            R"({"chargeId":"paid-on-f","description":"paid-on-f","dueDate":"2026-02-10","currency":"XOF","outstandingMinor":0,"settledAfter":true}],)"
            R"("depositsHeld":[],"chargesMoved":[]})");
  // Without a new owner only ade's closing counts, and without a date there is nothing to measure
  // the charges against.
  auto bare = ok("reassignment_preview", {{"propertyId", "p1"}});
  EXPECT_EQ(bare["closedUntil"], "2026-01-31");
  EXPECT_EQ(bare["blocking"], nlohmann::ordered_json::array());
  // The last closed day is still closed. One day later the closing rule is met and the two
  // blocking charges are reported by their number.
  EXPECT_EQ(err("assign_property_owner", assign("p1", "bako", "2026-02-28")),
            "INVARIANT:REASSIGN_IN_CLOSED_PERIOD:from|2026-02-28");
  EXPECT_EQ(err("assign_property_owner", assign("p1", "bako", "2026-03-01")), "INVARIANT:REASSIGN_UNPAID:from|2");
  // The preview looks for the ownership of the property and reports that as missing;
  // assign_property_owner reports the property instead.
  EXPECT_EQ(err("reassignment_preview", {{"propertyId", "nowhere"}}), "NOT_FOUND:ownership");
  EXPECT_EQ(err("reassignment_preview", {{"propertyId", "p1"}, {"from", "2026-02-30"}}), "INVARIANT:INVALID_DATE:startsOn");
}

TEST_F(OwnersCore, DepositsHeldMoveInPairsPerCurrencyEurFirst) {
  property("p1");
  held("p1", "ade");
  // Collected deposits in XOF and EUR, and an XOF deposit invoiced and never paid.
  charge("d1", "p1", "deposit", "2026-01-05", 300000, 300000, "paid");
  paid("pay1", "p1", "d1", "2026-01-05", 300000);
  // The liability is booked when the deposit is invoiced, not when it is paid. Whether the deposit
  // is held depends on the payment planted just above.
  entry("e1", "p1", "2026-01-05", "XOF", {{"tenant_receivable", 300000}, {"security_deposit_liability", -300000}});
  charge("d2", "p1", "deposit", "2026-01-05", 500, 500, "paid", "EUR");
  // Paid one day after the XOF deposit. A change from 2026-01-06 does not count it yet, because
  // only payments before the date make a deposit held.
  paid("pay2", "p1", "d2", "2026-01-06", 500, "EUR");
  entry("e2", "p1", "2026-01-05", "EUR", {{"tenant_receivable", 500}, {"security_deposit_liability", -500}});
  charge("d3", "p1", "deposit", "2026-02-01", 100000);
  // This liability of 100000 XOF has no payment behind it, so the XOF amount held stays at 300000
  // and does not become 400000.
  entry("e3", "p1", "2026-02-01", "XOF", {{"tenant_receivable", 100000}, {"security_deposit_liability", -100000}});

  auto p = ok("reassignment_preview", {{"propertyId", "p1"}, {"ownerId", "bako"}, {"from", "2026-03-01"}});
  // EUR comes first although the XOF deposit was planted first; the transfers have to follow this
  // same order.
  EXPECT_EQ(p["depositsHeld"].dump(), R"([{"currency":"EUR","amountMinor":500,"advancesMinor":0},{"currency":"XOF","amountMinor":300000,"advancesMinor":0}])");
  // Before the EUR deposit was paid only the XOF one is held.
  EXPECT_EQ(ok("reassignment_preview", {{"propertyId", "p1"}, {"from", "2026-01-06"}})["depositsHeld"].dump(),
            R"([{"currency":"XOF","amountMinor":300000,"advancesMinor":0}])");

  Json eur = transfers("p1", "EUR", 500, "2026-03-01"), xof = transfers("p1", "XOF", 300000, "2026-03-01");
  // The one accepted form: for each currency in the order of the preview, the entry that releases
  // the deposit and then the one that takes it over.
  Json four = Json::array({eur[0], eur[1], xof[0], xof[1]});
  Json swapped = Json::array({eur[1], eur[0], xof[0], xof[1]});
  Json xof_first = Json::array({xof[0], xof[1], eur[0], eur[1]});
  // Only the EUR pair is dated a day early, so one wrong date among correct entries has to be
  // enough for a refusal.
  Json early = transfers("p1", "EUR", 500, "2026-02-28");
  Json day_before = Json::array({early[0], early[1], xof[0], xof[1]});
  Json other_property = four;
  // Changes just the last of the four entries, to show that the check goes on to the end of the
  // list.
  other_property[3]["propertyId"] = "p2";
  Json short_amount = four;
  // Debit and credit are lowered together, so the entry still balances and the refusal can come
  // only from its amount, 299999 against 300000 held.
  short_amount[2]["lines"][0]["debitMinor"] = 299999;
  short_amount[2]["lines"][1]["creditMinor"] = 299999;
  Json before = snapshot();
  // Also tried are a list without the XOF pair and an empty list: deposits that are held cannot be
  // left out of the change.
  for (const Json& bad : {Json::array({eur[0], eur[1]}), swapped, xof_first, day_before, other_property, short_amount, Json::array()})
    EXPECT_EQ(err("assign_property_owner", assign("p1", "bako", "2026-03-01", bad)), "INVARIANT:REASSIGN_TRANSFERS_MISMATCH")
        << bad.dump();
  EXPECT_EQ(snapshot(), before);

  ok("assign_property_owner", assign("p1", "bako", "2026-03-01", four));
  // Credit minus debit on the deposit liability gives what each entry does to its owner: -500 for
  // ade and 500 for bako, then the same in XOF. The sums are zero, so the property as a whole owes
  // its tenants what it owed before.
  EXPECT_EQ(rows("SELECT currency, owner_id, (SELECT sum(credit_minor) - sum(debit_minor) FROM journal_lines l WHERE "
                 "l.entry_id = e.id AND l.role = 'security_deposit_liability') FROM journal_entries e "
                 "WHERE source_type = 'deposit_transfer' ORDER BY rowid"),
            Json::parse(R"([["EUR","ade",-500],["EUR","bako",500],["XOF","ade",-300000],["XOF","bako",300000]])"));
  EXPECT_EQ(audit_details("action = 'owner_changed'"),
            R"({"depositsTransferred":[{"advancesMinor":0,"amountMinor":500,"currency":"EUR"},{"advancesMinor":0,"amountMinor":300000,"currency":"XOF"}],)"
            R"("name":"Bien p1","owner":"Bako","previousOwner":"Ade","since":"2026-03-01"})");
  // The new owner now holds them; the former owner holds nothing after the date.
  EXPECT_EQ(ok("reassignment_preview", {{"propertyId", "p1"}, {"from", "2026-04-01"}})["depositsHeld"].dump(),
            R"([{"currency":"EUR","amountMinor":500,"advancesMinor":0},{"currency":"XOF","amountMinor":300000,"advancesMinor":0}])");
}

TEST_F(OwnersCore, AnInvoicedDepositNeverPaidIsNotHeld) {
  property("p1");
  held("p1", "ade");
  charge("d1", "p1", "deposit", "2026-01-05", 300000);
  entry("e1", "p1", "2026-01-05", "XOF", {{"tenant_receivable", 300000}, {"security_deposit_liability", -300000}});
  // Paid only after the change date: not yet held on it.
  charge("d2", "p1", "deposit", "2026-01-06", 1000, 1000, "paid");
  // Received on the change date itself, which is too late for the deposit to be held by the former
  // owner.
  paid("pay2", "p1", "d2", "2026-03-01", 1000);
  entry("e2", "p1", "2026-01-06", "XOF", {{"tenant_receivable", 1000}, {"security_deposit_liability", -1000}});
  EXPECT_EQ(ok("reassignment_preview", {{"propertyId", "p1"}, {"from", "2026-03-01"}})["depositsHeld"],
            nlohmann::ordered_json::array());
  // Nothing is held, so the empty transfer list is the right one here, unlike in the test with
  // paid deposits.
  ok("assign_property_owner", assign("p1", "bako", "2026-03-01"));
  EXPECT_EQ(periods("p1"), Json::parse(R"([["ade",null,"2026-02-28"],["bako","2026-03-01",null]])"));
  EXPECT_EQ(count("SELECT count(*) FROM journal_entries WHERE source_type = 'deposit_transfer'"), 0);
}

TEST_F(OwnersCore, AssignBadInputWritesNothing) {
  property("p1");
  held("p1", "ade");
  // A property with two periods, used for the locked origin and for a date equal to the start of
  // the current period.
  property("dated");
  held("dated", "ade", "", "2026-04-30");
  held("dated", "bako", "2026-05-01");
  // One unpaid rent due in February stands in the way of a change in March.
  property("late");
  held("late", "ade");
  charge("r1", "late", "rent", "2026-02-01", 1000);
  // A paid deposit of 700 that would need a pair of transfers; the case below sends none.
  property("dep");
  held("dep", "ade");
  charge("d1", "dep", "deposit", "2026-01-01", 700, 700, "paid");
  paid("pay1", "dep", "d1", "2026-01-01", 700);
  entry("e1", "dep", "2026-01-01", "XOF", {{"tenant_receivable", 700}, {"security_deposit_liability", -700}});
  owner("gone", "Gone");
  exec("UPDATE owners SET archived_at = 'then' WHERE id = 'gone'");
  owner("closed", "Closed");
  // The closing belongs to the owner who would receive the property. Taking it over inside a
  // closed period would change figures already settled, so that side is checked as well.
  closing("closed", "2026-01-01", "2026-06-30", "EUR");

  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {assign("nowhere", "bako"), "NOT_FOUND:property"},
      {assign("p1", "nobody"), "NOT_FOUND:owner"},
      {assign("p1", "gone"), "INVARIANT:OWNER_ARCHIVED"},
      {assign("p1", "ade", "2026-03-01"), "INVARIANT:OWNER_UNCHANGED:ownerId"},
      {assign("p1", "bako", "2026-13-01"), "INVARIANT:INVALID_DATE:startsOn"},
      {assign("dated", "ade", "2026-05-01"), "INVARIANT:REASSIGN_DATE_TOO_EARLY:from|2026-05-01"},
      {assign("p1", "closed", "2026-06-30"), "INVARIANT:REASSIGN_IN_CLOSED_PERIOD:from|2026-06-30"},
      {assign("p1", "closed"), "INVARIANT:REASSIGN_IN_CLOSED_PERIOD:from|2026-06-30"},
      {assign("late", "bako", "2026-03-01"), "INVARIANT:REASSIGN_UNPAID:from|1"},
      {assign("dep", "bako", "2026-03-01"), "INVARIANT:REASSIGN_TRANSFERS_MISMATCH"},
      {assign("dated", "ade"), "INVARIANT:REASSIGN_SINCE_ORIGIN_LOCKED"},
      {{{"input", {{"propertyId", "p1"}}}},
       "invalid args `input` for command `assign_property_owner`: missing field `ownerId`"},
  };
  Json before = snapshot();
  // Two cases use the owner "closed": with 2026-06-30, the last closed day, and with no date at
  // all. Both name 2026-06-30, since a change since the origin reaches back into the closed
  // period.
  for (const auto& c : cases) EXPECT_EQ(err("assign_property_owner", c.args), c.error) << c.args.dump();
  exec("UPDATE organizations SET usage_profile = 'owner'");
  // Neither the property nor the owner exists, yet the profile is what gets reported: it is
  // checked first.
  EXPECT_EQ(err("assign_property_owner", assign("nowhere", "nobody")), "INVARIANT:PROFILE_MANAGER_REQUIRED");
  EXPECT_EQ(snapshot(), before);
  // A change from the day after the closing passes that rule.
  exec("UPDATE organizations SET usage_profile = 'manager'");
  ok("assign_property_owner", assign("p1", "closed", "2026-07-01"));
}

// ---- mandates ---------------------------------------------------------------------------------

Json mandate(const std::string& owner_id, const std::string& starts_on, Json extra = Json::object()) {
  // A valid mandate at 800 basis points, which is 8 percent. `extra` adds fields or replaces
  // these, and a null in it is sent as null, which differs from leaving the field out.
  Json in = {{"ownerId", owner_id}, {"startsOn", starts_on}, {"feeBasisPoints", 800}};
  in.update(extra);
  return {{"input", in}};
}

TEST_F(OwnersCore, AnAmendmentEndsTheMandateInForceTheDayBefore) {
  // A reference made of blanks is stored as null, and the notes lose their surrounding spaces. Fee
  // base and frequency are not sent, so the answer shows the defaults.
  auto first = ok("create_mandate", mandate("ade", "2026-01-10", {{"reference", "   "}, {"notes", " n "}}));
  EXPECT_TRUE(first["reference"].is_null());
  EXPECT_EQ(first["notes"], "n");
  EXPECT_EQ(first["feeBase"], "collected_excluding_deposits");
  EXPECT_EQ(first["reportingFrequency"], "monthly");
  EXPECT_TRUE(first["endsOn"].is_null());
  // The day after its start: the first ends on its own start date.
  auto second = ok("create_mandate", mandate("ade", "2026-01-11", {{"reference", " MG-2 "}, {"feeBasisPoints", 0},
                                                                     {"feeBase", "rent_only"}, {"reportingFrequency", "quarterly"},
                                                                     {"signedOn", " 2026-01-02 "}}));
  EXPECT_EQ(second["signedOn"], "2026-01-02");
  // The new start, 2026-01-11, minus one day gives 2026-01-10. The first mandate therefore lasts
  // exactly one day, the shortest an amendment can leave.
  EXPECT_EQ(rows("SELECT starts_on, ends_on FROM management_mandates ORDER BY starts_on"),
            Json::parse(R"([["2026-01-10","2026-01-10"],["2026-01-11",null]])"));
  EXPECT_EQ(audit_details("entity_type = 'mandate'"),
            R"({"feeBase":"rent_only","feeBasisPoints":0,"owner":"Ade","reference":"MG-2","replacesId":")" +
                first["id"].get<std::string>() + R"(","reportingFrequency":"quarterly","startsOn":"2026-01-11"})");
  // Ending the mandate by hand leaves a gap of two months before the next one starts.
  ok("end_mandate", {{"id", second["id"]}, {"endsOn", "2026-03-31"}});
  // After a gap the ended mandate keeps its end.
  auto third = ok("create_mandate", mandate("ade", "2026-06-01", {{"feeBasisPoints", 10000}}));
  // Moving the end to the day before the third mandate would have given 2026-05-31. An end that is
  // already set stays, and the audit event below then names no replaced mandate.
  EXPECT_EQ(text("SELECT ends_on FROM management_mandates WHERE id = '" + second["id"].get<std::string>() + "'"), "2026-03-31");
  EXPECT_EQ(Json::parse(audit_details("entity_type = 'mandate' AND action = 'created'"))["replacesId"], nullptr);
  ok("create_mandate", mandate("bako", "2026-06-01"));

  // Reduces each mandate to its start and owner, enough to tell the four apart.
  auto ids = [](const nlohmann::ordered_json& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m["startsOn"].get<std::string>() + "/" + m["ownerId"].get<std::string>());
    return out;
  };
  // The two mandates of 2026-06-01 tie on their start. '9' sorts after a timestamp beginning with
  // '2', so bako's counts as the later one and comes first.
  exec("UPDATE management_mandates SET created_at = '9' WHERE owner_id = 'bako'");
  EXPECT_EQ(ids(ok("list_mandates", {{"ownerId", nullptr}})),
            (std::vector<std::string>{"2026-06-01/bako", "2026-06-01/ade", "2026-01-11/ade", "2026-01-10/ade"}));
  EXPECT_EQ(ok("list_mandates", {{"ownerId", "ade"}}).size(), 3u);
  EXPECT_EQ(ok("list_mandates", {{"ownerId", "nobody"}}), nlohmann::ordered_json::array());
  EXPECT_EQ(ok("list_mandates").size(), 4u);
}

TEST_F(OwnersCore, CreateMandateBadInputWritesNothing) {
  // This open mandate is what the overlap cases run into.
  ok("create_mandate", mandate("ade", "2026-05-01"));
  owner("gone", "Gone");
  exec("UPDATE owners SET archived_at = 'then' WHERE id = 'gone'");
  // Closed up to 2026-03-31, so a mandate for bako can start on 2026-04-01 at the earliest.
  closing("bako", "2026-01-01", "2026-03-31");
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {mandate("nobody", ""), "NOT_FOUND:owner"},
      {mandate("gone", ""), "INVARIANT:OWNER_ARCHIVED"},
      {mandate("ade", "  ", {{"feeBasisPoints", -1}}), "INVARIANT:REQUIRED:startsOn"},
      {mandate("ade", "2026-02-30"), "INVARIANT:INVALID_DATE:startsOn"},
      {mandate("ade", "2026-06-01", {{"signedOn", "demain"}}), "INVARIANT:INVALID_DATE:signedOn"},
      {mandate("ade", "2026-06-01", {{"feeBasisPoints", -1}}), "INVARIANT:OUT_OF_RANGE:feeBasisPoints"},
      {mandate("ade", "2026-06-01", {{"feeBasisPoints", 10001}}), "INVARIANT:OUT_OF_RANGE:feeBasisPoints"},
      {mandate("ade", "2026-06-01", {{"feeBase", "Rent_only"}}), "INVARIANT:UNKNOWN_VALUE:feeBase"},
      {mandate("ade", "2026-06-01", {{"reportingFrequency", "weekly"}}), "INVARIANT:UNKNOWN_VALUE:reportingFrequency"},
      {mandate("bako", "2026-03-31"), "INVARIANT:MANDATE_IN_CLOSED_PERIOD:startsOn|2026-03-31"},
      {mandate("ade", "2026-05-01"), "INVARIANT:MANDATE_OVERLAP:startsOn|2026-05-01"},
      {mandate("ade", "2026-04-15"), "INVARIANT:MANDATE_OVERLAP:startsOn|2026-05-01"},
      {mandate("ade", "2026-06-01", {{"feeBase", nullptr}}),
       "invalid args `input` for command `create_mandate`: invalid type: null, expected a string"},
  };
  Json before = snapshot();
  // Several inputs are wrong in more than one way and so fix the order of the checks: an unknown
  // owner wins over an empty date, and a blank date over a negative fee. A start on 2026-04-15 is
  // refused with 2026-05-01, the start of the mandate it would run into.
  for (const auto& c : cases) EXPECT_EQ(err("create_mandate", c.args), c.error) << c.args.dump();
  exec("UPDATE organizations SET usage_profile = 'owner_company'");
  // Unknown owner and empty date again, but under a profile that is no manager: the profile
  // decides first.
  EXPECT_EQ(err("create_mandate", mandate("nobody", "")), "INVARIANT:PROFILE_MANAGER_REQUIRED");
  EXPECT_EQ(snapshot(), before);
  exec("UPDATE organizations SET usage_profile = 'manager'");
  // The day after the closed period is accepted.
  ok("create_mandate", mandate("bako", "2026-04-01"));
}

// ---- owner movements --------------------------------------------------------------------------

Json movement(const std::string& kind, int64_t amount, const std::string& on, const std::string& method,
              Json entry_patch = Json::object(), Json input_patch = Json::object()) {
  const bool payout = kind == "payout";
  // Cash and mobile money have their own treasury role; cheque, bank transfer and unknown methods
  // fall to "bank".
  std::string treasury = method == "cash" ? "cash" : method == "mobile_money" ? "mobile_money" : "bank";
  // A payout debits owner_drawings and credits the treasury; a contribution debits the treasury
  // and credits owner_equity. A contribution of 10000 by cheque gives debit bank 10000 and credit
  // owner_equity 10000.
  Json debit = {{"role", payout ? "owner_drawings" : treasury}, {"accountCode", "x"}, {"debitMinor", amount}};
  Json credit = {{"role", payout ? treasury : "owner_equity"}, {"accountCode", "x"}, {"creditMinor", amount}};
  Json entry = {{"entryDate", on}, {"currency", "XOF"}, {"description", "Reversement — Ade"},
                {"sourceType", payout ? "owner_drawing" : "owner_contribution"}, {"sourceId", "ui-id"},
                {"propertyId", nullptr}, {"lines", {debit, credit}}};
  // A `{}` argument arrives here as a null Json, and update() throws on anything but an object, so
  // null has to mean no change.
  if (entry_patch.is_object()) entry.update(entry_patch);
  // The description is padded with spaces to show that the command trims it.
  Json in = {{"ownerId", "ade"}, {"kind", kind}, {"currency", "XOF"}, {"amountMinor", amount}, {"on", on},
             {"method", method}, {"description", " Reversement — Ade "}, {"entry", entry}};
  // Applied after the entry is in place, so it can replace the entry as a whole, as the case with
  // a null entry does.
  if (input_patch.is_object()) in.update(input_patch);
  return {{"input", in}};
}

TEST_F(OwnersCore, MovementsPostTheirEntryWithTheOwnerAndListLatestFirst) {
  auto c = ok("record_owner_movement", movement("contribution", 10000, "2026-02-01", "cheque"));
  EXPECT_EQ(c.dump(), R"({"entryId":")" + c["entryId"].get<std::string>() +
                          R"(","kind":"contribution","on":"2026-02-01","currency":"XOF","amountMinor":10000,"description":"Reversement — Ade"})");
  // The last column is 1 because the source id sent by the interface is not kept. The owner is
  // stored on the entry, and the property stays empty.
  EXPECT_EQ(rows("SELECT owner_id, property_id, source_type, source_id <> 'ui-id' FROM journal_entries"),
            Json::parse(R"([["ade",null,"owner_contribution",1]])"));
  EXPECT_EQ(rows("SELECT role, debit_minor, credit_minor FROM journal_lines ORDER BY rowid"),
            Json::parse(R"([["bank",10000,0],["owner_equity",0,10000]])"));
  EXPECT_EQ(audit_details("action = 'contribution_recorded'"),
            R"({"amountMinor":10000,"currency":"XOF","method":"cheque","name":"Ade","on":"2026-02-01"})");
  // The currency has to be changed in the input and in the entry alike; changed in one place only
  // it is a mismatch.
  auto p = ok("record_owner_movement", movement("payout", 4000, "2026-03-01", "mobile_money",
                                                 {{"currency", "EUR"}}, {{"currency", "EUR"}}));
  EXPECT_EQ(p["kind"], "payout");
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'payout_recorded'"), 1);
  // An entry of the owner's property, without the explicit owner, is not a movement.
  property("p1");
  held("p1", "ade");
  // The empty owner argument leaves owner_id NULL. Ade owns the property, but the entry is not
  // recorded under that name.
  entry("other", "p1", "2026-04-01", "XOF", {{"bank", 50}, {"owner_equity", -50}}, "", "owner_contribution");
  auto list = ok("list_owner_movements", {{"ownerId", "ade"}});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["kind"], "payout");
  EXPECT_EQ(list[0]["currency"], "EUR");
  EXPECT_EQ(list[0]["amountMinor"], 4000);
  EXPECT_EQ(list[1]["entryId"], c["entryId"]);
  EXPECT_EQ(ok("list_owner_movements", {{"ownerId", "bako"}}), nlohmann::ordered_json::array());
}

TEST_F(OwnersCore, RecordMovementBadInputWritesNothing) {
  owner("gone", "Gone");
  exec("UPDATE owners SET archived_at = 'then' WHERE id = 'gone'");
  closing("ade", "2026-01-01", "2026-03-31");
  // A contribution that credits owner_drawings where owner_equity belongs. The lines balance, so
  // only the role is wrong.
  const Json line_on_drawings = {{{"role", "bank"}, {"accountCode", "x"}, {"debitMinor", 10000}},
                                 {{"role", "owner_drawings"}, {"accountCode", "x"}, {"creditMinor", 10000}}};
  // The roles of a payout with the directions turned round: the bank receives the money instead of
  // paying it out.
  const Json payout_inflow = {{{"role", "bank"}, {"accountCode", "x"}, {"debitMinor", 10000}},
                              {{"role", "owner_drawings"}, {"accountCode", "x"}, {"creditMinor", 10000}}};
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {movement("payout", 10000, "2026-05-01", "cash", {}, {{"ownerId", "nobody"}}), "NOT_FOUND:owner"},
      {movement("payout", 10000, "2026-05-01", "cash", {}, {{"ownerId", "gone"}}), "INVARIANT:OWNER_ARCHIVED"},
      {movement("drawing", 0, "", "cash"), "INVARIANT:UNKNOWN_VALUE:kind"},
      {movement("payout", 0, "", "cash", {}, {{"currency", "xof"}}), "INVARIANT:invalid currency code 'xof'"},
      {movement("payout", 0, "", "cash"), "INVARIANT:MUST_BE_POSITIVE:amountMinor"},
      {movement("payout", -5, "", "cash"), "INVARIANT:MUST_BE_POSITIVE:amountMinor"},
      {movement("payout", 10000, " ", "cash"), "INVARIANT:REQUIRED:on"},
      {movement("payout", 10000, "2026-05-32", "cash"), "INVARIANT:INVALID_DATE:on"},
      {movement("payout", 10000, "2026-05-01", "wire"), "INVARIANT:UNKNOWN_VALUE:method"},
      {movement("payout", 10000, "2026-05-01", "cash", {}, {{"description", "  "}}), "INVARIANT:REQUIRED:description"},
      {movement("contribution", 10000, "2026-05-01", "cheque", {{"lines", line_on_drawings}}),
       "INVARIANT:OWNER_MOVEMENT_ENTRY_MISMATCH"},
      {movement("contribution", 10000, "2026-05-01", "cheque", {{"propertyId", "p1"}}),
       "INVARIANT:OWNER_MOVEMENT_ENTRY_MISMATCH"},
      {movement("payout", 10000, "2026-05-01", "bank_transfer", {{"lines", payout_inflow}}),
       "INVARIANT:OWNER_MOVEMENT_ENTRY_MISMATCH"},
      {movement("payout", 10000, "2026-05-01", "cash", {{"entryDate", "2026-05-02"}}),
       "INVARIANT:OWNER_MOVEMENT_ENTRY_MISMATCH"},
      {movement("payout", 10000, "2026-05-01", "cash", {{"sourceType", "owner_contribution"}}),
       "INVARIANT:OWNER_MOVEMENT_ENTRY_MISMATCH"},
      {movement("payout", 10000, "2026-05-01", "cash", {{"currency", "EUR"}}), "INVARIANT:OWNER_MOVEMENT_ENTRY_MISMATCH"},
      {movement("payout", 10000, "2026-03-31", "cash"), "INVARIANT:PERIOD_CLOSED:2026-01-01|2026-03-31|Ade"},
      {movement("payout", 10000, "2026-05-01", "cash", {}, {{"entry", nullptr}}),
       "invalid args `input` for command `record_owner_movement`: invalid type: null, expected struct JournalEntryDraft"},
  };
  Json before = snapshot();
  // The first cases stack several errors to fix the order: owner, kind, currency code, amount,
  // then date. "drawing" with amount 0 and no date is reported for its kind, and "xof" with amount
  // 0 for its currency. A payout on 2026-03-31 is refused because the last day of the closed
  // period belongs to it.
  for (const auto& c : cases) EXPECT_EQ(err("record_owner_movement", c.args), c.error) << c.args.dump();
  exec("UPDATE organizations SET usage_profile = 'owner'");
  // The kind, amount and method are invalid too, but the profile is reported.
  EXPECT_EQ(err("record_owner_movement", movement("drawing", 0, "", "x")), "INVARIANT:PROFILE_MANAGER_REQUIRED");
  EXPECT_EQ(snapshot(), before);
  exec("UPDATE organizations SET usage_profile = 'manager'");
  // A well-formed code outside the ISO list passes the format check.
  ok("record_owner_movement", movement("payout", 10000, "2026-04-01", "cash", {{"currency", "XQQ"}}, {{"currency", "XQQ"}}));
}

// ---- statement data and closings -------------------------------------------------------------

TEST_F(OwnersCore, StatementDataGathersThePeriodOfTheOwner) {
  property("p1");
  // The property changes hands on 2026-03-01, so the January statement is ade's and the March one
  // bako's.
  held("p1", "ade", "", "2026-02-28");
  held("p1", "bako", "2026-03-01");
  exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
       "('t1', 'org', 'Koffi', 'Awa', 'x', 'x')");
  exec("INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
       "created_at, updated_at) VALUES ('l1', 'p1-A', 't1', '2025-12-01', 1000, '2025-12-01', 'x', 'x')");
  // Only part of this rent is paid. The two payments fall on the first and the last day of January
  // to show that both ends of the period are included.
  charge("r1", "p1", "rent", "2026-01-05", 3000);
  paid("first-day", "p1", "r1", "2026-01-01", 1000);
  paid("last-day", "p1", "r1", "2026-01-31", 500);
  // A payment settling two charges: its allocations come in the order they were written.
  charge("u1", "p1", "utilities", "2026-01-05", 100);
  // A second allocation on the same payment. The payment still gives one collection, with two
  // entries in its allocations.
  exec("INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES "
       "('first-day', 'u1', 100, 'x')");
  // Euro charge, payment and entry serve as noise: a statement in XOF must leave them out.
  charge("e1", "p1", "rent", "2026-01-05", 700, 0, "due", "EUR");
  paid("euro", "p1", "e1", "2026-01-10", 700, "EUR");
  charge("r2", "p1", "deposit", "2026-01-05", 900);
  paid("reversed", "p1", "r2", "2026-01-15", 900);
  // Received in February under ade and reversed in March under bako, so payment and reversal
  // belong to different owners.
  paid("late-reversal", "p1", "r1", "2026-02-10", 200);
  // The status alone has no date. The reversal rows that follow carry the day on which the money
  // went back, and the collections are built from that.
  exec("UPDATE payments SET status = 'reversed' WHERE id IN ('reversed', 'late-reversal')");
  exec("INSERT INTO payment_reversals (id, payment_id, amount_minor, reason, occurred_on, created_at) VALUES "
       "('rv1', 'reversed', 900, 'chèque sans provision', '2026-01-20', 'x'), "
       "('rv2', 'late-reversal', 200, 'chèque sans provision', '2026-03-05', 'x')");
  // The entries before January feed the opening figures: cash is 10 from this one plus 60 from the
  // advance, which makes 70.
  entry("before", "p1", "2025-12-31", "XOF", {{"cash", 10}, {"other_revenue", -10}});
  // Linked to the lease, so the 400 appears both as opening deposit liability and as an opening
  // receivable of l1.
  entry("deposit-before", "p1", "2025-12-20", "XOF", {{"tenant_receivable", 400}, {"security_deposit_liability", -400}},
        "", "charge", "l1");
  entry("advance-before", "p1", "2025-12-28", "XOF", {{"cash", 60}, {"tenant_prepayment", -60}}, "", "payment", "l1");
  // Dated on the last day of the period and therefore inside it; the entry of 2026-02-01 is
  // outside.
  entry("inside", "p1", "2026-01-31", "XOF", {{"cash", 20}, {"other_revenue", -20}});
  entry("after", "p1", "2026-02-01", "XOF", {{"cash", 30}, {"other_revenue", -30}});
  entry("euro-entry", "p1", "2026-01-10", "EUR", {{"cash", 40}, {"other_revenue", -40}});
  // Has no property and names its owner directly, so it belongs to bako even while ade holds p1.
  entry("bako-move", "", "2026-01-10", "XOF", {{"cash", 50}, {"owner_equity", -50}}, "bako");
  ok("create_mandate", mandate("ade", "2025-01-01"));
  // A closing a year earlier, still listed in the January statement: closings are not limited to
  // the period asked for.
  closing("ade", "2025-01-01", "2025-01-31");
  exec("UPDATE organizations SET management_vat_basis_points = 1800");

  auto d = ok("owner_statement_data",
              {{"ownerId", "ade"}, {"currency", "XOF"}, {"periodStart", "2026-01-01"}, {"periodEnd", "2026-01-31"}});
  std::vector<std::string> keys;
  // Reads the keys in the order of the answer, so a field that moves fails the comparison just as
  // a missing one does.
  for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"owner", "currency", "periodStart", "periodEnd", "lines",
                                            "openingCashMinor", "openingDepositLiabilityMinor", "openingAdvancesMinor",
                                            "openingReceivables",
                                            "collections", "leases", "properties", "propertiesHeldUntil", "mandates", "vatBasisPoints",
                                            "closings", "depositsDueEndMinor", "depositsHeldEndMinor"}));
  // The lines of the period; what came before is summed in the opening figures.
  std::vector<std::string> entries;
  for (const auto& l : d["lines"]) entries.push_back(l["entryId"]);
  // One element per journal line and not per entry: the single entry inside the period has two
  // lines.
  EXPECT_EQ(entries, (std::vector<std::string>{"inside", "inside"}));
  EXPECT_EQ(d["openingCashMinor"], 70);
  EXPECT_EQ(d["openingDepositLiabilityMinor"], 400);
  EXPECT_EQ(d["openingAdvancesMinor"], 60);
  EXPECT_EQ(d["openingReceivables"].dump(), R"([{"leaseId":"l1","propertyId":"p1","receivableMinor":400}])");
  std::vector<std::string> collections;
  for (const auto& c : d["collections"])
    collections.push_back(c["paymentId"].get<std::string>() + "/" + c["kind"].get<std::string>() + "/" +
                          c["date"].get<std::string>());
  // Ordered by date. A payment reversed within the period is not removed but appears twice, on the
  // day it came in and on the day it went back.
  EXPECT_EQ(collections, (std::vector<std::string>{"first-day/payment/2026-01-01", "reversed/payment/2026-01-15",
                                                   "reversed/reversal/2026-01-20", "last-day/payment/2026-01-31"}));
  EXPECT_EQ(d["collections"][2].dump(),
            R"({"paymentId":"reversed","propertyId":"p1","leaseId":null,"date":"2026-01-20","kind":"reversal","currency":"XOF",)"
            R"("allocations":[{"category":"deposit","amountMinor":900}],"prepaymentMinor":0,"receiptNumber":null})");
  // Payment and reversal carry the same positive allocations; only `kind` tells them apart.
  EXPECT_EQ(d["collections"][1]["allocations"], d["collections"][2]["allocations"]);
  EXPECT_EQ(d["collections"][0]["allocations"].dump(),
            R"([{"category":"rent","amountMinor":1000},{"category":"utilities","amountMinor":100}])");
  EXPECT_EQ(d["leases"].dump(),
            R"([{"leaseId":"l1","propertyId":"p1","propertyName":"Bien p1","unitLabel":"A","tenantName":"Awa Koffi"}])");
  EXPECT_EQ(d["properties"].dump(), R"([["p1","Bien p1"]])");
  EXPECT_EQ(d["mandates"].size(), 1u);
  EXPECT_EQ(d["vatBasisPoints"], 1800);
  EXPECT_EQ(d["closings"].size(), 1u);
  // The deposit was paid, then the payment reversed inside the period: owed again at its end.
  EXPECT_EQ(d["depositsDueEndMinor"], 900);

  // The reversal after the change of owner is the new owner's.
  auto b = ok("owner_statement_data",
              {{"ownerId", "bako"}, {"currency", "XOF"}, {"periodStart", "2026-03-01"}, {"periodEnd", "2026-03-31"}});
  // The February payment falls outside the March period. What counts for bako is the reversal of
  // 2026-03-05, on a day when the property was already bako's.
  ASSERT_EQ(b["collections"].size(), 1u);
  EXPECT_EQ(b["collections"][0]["paymentId"], "late-reversal");
  EXPECT_EQ(b["lines"].size(), 0u);
  EXPECT_EQ(b["openingCashMinor"], 50);  // its own movement of January
  // The 400 owed by the tenant dates from the time of ade and does not pass into bako's opening
  // figures.
  EXPECT_EQ(b["openingReceivables"], nlohmann::ordered_json::array());
  EXPECT_EQ(b["properties"].dump(), R"([["p1","Bien p1"]])");
  // A period of one day with equal start and end is valid. An owner without property or movement
  // gets empty lists, not nulls.
  auto none = ok("owner_statement_data",
                 {{"ownerId", "cisse"}, {"currency", "XOF"}, {"periodStart", "2026-03-01"}, {"periodEnd", "2026-03-01"}});
  for (const char* k : {"lines", "collections", "leases", "properties", "mandates", "closings"})
    EXPECT_EQ(none[k], nlohmann::ordered_json::array()) << k;
}

TEST_F(OwnersCore, StatementDataBadInputAndDepositsStillOwed) {
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {{{"ownerId", "nobody"}, {"currency", "XOF"}, {"periodStart", "2026-02-30"}, {"periodEnd", "x"}},
       "INVARIANT:INVALID_DATE:periodStart"},
      {{{"ownerId", "nobody"}, {"currency", "XOF"}, {"periodStart", "2026-02-01"}, {"periodEnd", "x"}},
       "INVARIANT:INVALID_DATE:periodEnd"},
      {{{"ownerId", "nobody"}, {"currency", "XOF"}, {"periodStart", "2026-02-01"}, {"periodEnd", "2026-01-31"}},
       "INVARIANT:ENDS_BEFORE_START:periodEnd"},
      {{{"ownerId", "nobody"}, {"currency", "XOF"}, {"periodStart", "2026-02-01"}, {"periodEnd", "2026-02-01"}},
       "NOT_FOUND:owner"},
      {{{"ownerId", "ade"}, {"currency", "XOF"}, {"periodStart", "2026-02-01"}},
       "invalid args `periodEnd` for command `owner_statement_data`: command owner_statement_data missing required key periodEnd"},
  };
  // The owner is unknown in the first four cases and is reported only once the dates are in order:
  // start, end, then their sequence. Equal dates pass that last check.
  for (const auto& c : cases) EXPECT_EQ(err("owner_statement_data", c.args), c.error) << c.args.dump();

  property("p1");
  held("p1", "ade");
  charge("unpaid", "p1", "deposit", "2026-01-05", 200000);
  // Settled in two parts, 60000 in January and 40000 in February, so what is owed depends on the
  // end date asked for and not on the paid amount stored on the charge.
  charge("part", "p1", "deposit", "2026-01-05", 100000, 100000, "paid");
  paid("part-early", "p1", "part", "2026-01-06", 60000);
  paid("part-late", "p1", "part", "2026-02-06", 40000);
  charge("later", "p1", "deposit", "2026-02-05", 5000);
  charge("gone", "p1", "deposit", "2026-01-05", 7000, 0, "cancelled");
  // A cancelled deposit is owed until the day it was cancelled. This one is gone before the end of
  // January; the next one only in March.
  exec("UPDATE charges SET cancelled_at = '2026-01-20T10:00:00.000Z' WHERE id = 'gone'");
  charge("gone-later", "p1", "deposit", "2026-01-05", 11000, 0, "cancelled");
  exec("UPDATE charges SET cancelled_at = '2026-03-02T10:00:00.000Z' WHERE id = 'gone-later'");
  // Varies only the end of the period and returns the deposits due at that date.
  auto due = [&](const char* end) {
    return ok("owner_statement_data",
              {{"ownerId", "ade"}, {"currency", "XOF"}, {"periodStart", "2026-01-01"}, {"periodEnd", end}})["depositsDueEndMinor"];
  };
  // January: 200000 unpaid, 40000 left on "part" and 11000 not yet cancelled, together 251000. The
  // 5000 due in February is not counted yet.
  EXPECT_EQ(due("2026-01-31"), 200000 + 40000 + 11000);
  // The second payment clears "part" and the 5000 has fallen due, which makes 216000.
  EXPECT_EQ(due("2026-02-28"), 200000 + 5000 + 11000);
  // The cancellation of 2026-03-02 takes the 11000 out and leaves 205000.
  EXPECT_EQ(due("2026-03-31"), 200000 + 5000);
}

TEST_F(OwnersCore, ClosingsListLatestFirstWithTheirFeeExpenses) {
  property("p1");
  closing("ade", "2026-01-01", "2026-01-31");
  closing("ade", "2026-02-01", "2026-02-28", "XOF", /*cancelled=*/true);
  closing("bako", "2026-03-01", "2026-03-31", "EUR");
  exec("UPDATE owner_closings SET totals_json = '{\"a\":1}' WHERE period_start = '2026-01-01'");
  // Totals that cannot be read as JSON come back as null, and the list as a whole still succeeds.
  exec("UPDATE owner_closings SET totals_json = 'not json' WHERE period_start = '2026-02-01'");
  std::string jan = text("SELECT id FROM owner_closings WHERE period_start = '2026-01-01'");
  // x2 is inserted before x1 but carries the later creation time; the answer has to give x1 first.
  for (auto [id, at] : {std::pair{"x2", "2026-02-01T00:00:00.000Z"}, std::pair{"x1", "2026-01-31T00:00:00.000Z"}})
    exec(std::string("INSERT INTO expenses (id, organization_id, property_id, category, description, currency, "
                     "amount_minor, incurred_on, created_at, updated_at, owner_closing_id) VALUES ('") + id +
         "', 'org', 'p1', 'management_fees', 'Honoraires', 'XOF', 100, '2026-01-31', '" + at + "', '" + at + "', '" + jan + "')");
  auto all = ok("list_owner_closings");
  ASSERT_EQ(all.size(), 3u);
  // The latest period comes first across owners and currencies, and a cancelled closing stays in
  // the list with its date of cancellation.
  EXPECT_EQ(all[0]["periodStart"], "2026-03-01");
  EXPECT_EQ(all[1]["totals"], nullptr);
  EXPECT_FALSE(all[1]["cancelledAt"].is_null());
  EXPECT_EQ(all[2].dump(), R"({"id":")" + jan + R"(","ownerId":"ade","currency":"XOF","periodStart":"2026-01-01",)"
                           R"("periodEnd":"2026-01-31","closedAt":"x","totals":{"a":1},"cancelledAt":null,)"
                           R"("cancellationReason":null,"feeExpenseIds":["x1","x2"]})");
  EXPECT_EQ(ok("list_owner_closings", {{"ownerId", "ade"}}).size(), 2u);
  EXPECT_EQ(ok("list_owner_closings", {{"ownerId", "nobody"}}), nlohmann::ordered_json::array());
}

// A management fee that the closing accepts when `on` is the right day: incurred, paid and booked
// on that day, with the expense debited and the bank credited. `paid_with` changes only the
// expense and not the lines, so another method needs its entry adapted.
Json fee(const std::string& property, int64_t amount, const std::string& on, const std::string& paid_with = "bank_transfer") {
  return {{"expense", {{"propertyId", property}, {"category", "management_fees"}, {"description", "Honoraires"},
                       {"currency", "XOF"}, {"amountMinor", amount}, {"incurredOn", on}, {"paidOn", on},
                       {"paidWith", paid_with}}},
          {"entry", {{"entryDate", on}, {"currency", "XOF"}, {"description", "Honoraires"}, {"sourceType", "expense"},
                     {"sourceId", "ui"}, {"propertyId", property},
                     {"lines", {{{"role", "expense_management_fees"}, {"accountCode", "x"}, {"debitMinor", amount}},
                                {{"role", "bank"}, {"accountCode", "x"}, {"creditMinor", amount}}}}}}};
}
// XOF is the default; `extra` replaces it or adds the totals.
Json close_input(const std::string& owner_id, const std::string& start, const std::string& end, Json fees = Json::array(),
                 Json extra = Json::object()) {
  Json in = {{"ownerId", owner_id}, {"currency", "XOF"}, {"periodStart", start}, {"periodEnd", end}, {"fees", fees}};
  if (extra.is_object()) in.update(extra);
  return {{"input", in}};
}
// The mirror image of fee(): the treasury gets the amount back and the expense account is
// credited. `treasury` has to be the role the fee was paid from, "bank" unless the test wants a
// mismatch.
Json fee_reversal(const std::string& expense_id, const std::string& property, int64_t amount, const std::string& on,
                  const std::string& treasury = "bank") {
  return {{"expenseId", expense_id},
          {"entry", {{"entryDate", on}, {"currency", "XOF"}, {"description", "Honoraires — erreur"},
                     {"sourceType", "expense_reversal"}, {"sourceId", expense_id}, {"propertyId", property},
                     {"lines", {{{"role", treasury}, {"accountCode", "x"}, {"debitMinor", amount}},
                                {{"role", "expense_management_fees"}, {"accountCode", "x"}, {"creditMinor", amount}}}}}}};
}
// `reversals` has to hold one entry for each fee the closing created, so the empty default suits a
// closing without fees.
Json cancel_input(const std::string& id, const std::string& reason, Json reversals = Json::array()) {
  return {{"input", {{"closingId", id}, {"reason", reason}, {"reversals", reversals}}}};
}

TEST_F(OwnersCore, ClosingLocksThePeriodUntilItIsCancelledLatestFirst) {
  property("p1");
  held("p1", "ade");
  auto jan = ok("close_owner_period",
                close_input("ade", "2026-01-01", "2026-01-31", Json::array({fee("p1", 800, "2026-01-31")}),
                            {{"totals", {{"b", 2}, {"a", Json::array({1, nullptr})}}}}));
  ASSERT_EQ(jan["feeExpenseIds"].size(), 1u);
  const std::string jan_id = jan["id"], fee_id = jan["feeExpenseIds"][0];
  // The totals are stored as given apart from the order of the keys: "a" now comes before "b".
  EXPECT_EQ(text("SELECT totals_json FROM owner_closings WHERE id = '" + jan_id + "'"), R"({"a":[1,null],"b":2})");
  EXPECT_EQ(audit_details("action = 'closed'"),
            R"({"currency":"XOF","fees":1,"feesMinor":800,"owner":"Ade","periodEnd":"2026-01-31","periodStart":"2026-01-01"})");
  // The entry sent "ui" as its source; the command replaced it with the id of the expense it
  // created.
  EXPECT_EQ(text("SELECT source_id FROM journal_entries WHERE source_type = 'expense'"), fee_id);

  EXPECT_EQ(err("record_owner_movement", movement("payout", 100, "2026-01-15", "cash")),
            "INVARIANT:PERIOD_CLOSED:2026-01-01|2026-01-31|Ade");
  // Same owner and same day, but the closing is in XOF, so a movement in EUR is free to go
  // through.
  ok("record_owner_movement", movement("payout", 100, "2026-01-15", "cash", {{"currency", "EUR"}}, {{"currency", "EUR"}}));
  auto feb = ok("close_owner_period", close_input("ade", "2026-02-01", "2026-02-28"));
  // Without totals the column holds the JSON text null, not an SQL NULL.
  EXPECT_EQ(text("SELECT totals_json FROM owner_closings WHERE id = '" + feb["id"].get<std::string>() + "'"), "null");
  EXPECT_EQ(feb["feeExpenseIds"], nlohmann::ordered_json::array());
  EXPECT_EQ(audit_details("action = 'closed'"),
            R"({"currency":"XOF","fees":0,"feesMinor":0,"owner":"Ade","periodEnd":"2026-02-28","periodStart":"2026-02-01"})");
  // The same month closes once per currency, so this does not overlap the XOF closing above.
  ok("close_owner_period", close_input("ade", "2026-02-01", "2026-02-28", Json::array(), {{"currency", "EUR"}}));

  // Only the latest closing can be cancelled. The 1 counts the later closings in the way, here
  // February in XOF; the one in EUR is not counted.
  EXPECT_EQ(err("cancel_owner_closing", cancel_input(jan_id, "erreur de saisie")), "INVARIANT:CLOSING_NOT_LAST:1");
  // Five characters remain after trimming, exactly the minimum length of a reason.
  ok("cancel_owner_closing", cancel_input(feb["id"], "  éèàùç  "));
  EXPECT_EQ(err("cancel_owner_closing", cancel_input(feb["id"], "x")), "INVARIANT:CLOSING_ALREADY_CANCELLED");

  // The accepted reversal: same expense, amount, treasury role and day as the fee. The variants
  // below each depart from it in one point.
  Json good = fee_reversal(fee_id, "p1", 800, "2026-01-31");
  Json other_day = fee_reversal(fee_id, "p1", 800, "2026-01-30");
  Json other_amount = fee_reversal(fee_id, "p1", 700, "2026-01-31");
  Json other_treasury = fee_reversal(fee_id, "p1", 800, "2026-01-31", "cash");
  Json plain_expense = good;
  plain_expense["entry"]["sourceType"] = "expense";
  Json other_expense = good;
  other_expense["expenseId"] = "nope";
  Json before = snapshot();
  // An empty list leaves the fee without its reversal, and a doubled one would reverse it twice;
  // both are refused like the altered entries.
  for (const Json& bad : {Json::array(), Json::array({good, good}), Json::array({other_day}), Json::array({other_amount}),
                          Json::array({other_treasury}), Json::array({plain_expense}), Json::array({other_expense})})
    EXPECT_EQ(err("cancel_owner_closing", cancel_input(jan_id, "erreur de saisie", bad)),
              "INVARIANT:CLOSING_REVERSALS_MISMATCH") << bad.dump();
  EXPECT_EQ(snapshot(), before);

  auto cancelled = ok("cancel_owner_closing", cancel_input(jan_id, " erreur de saisie ", Json::array({good})));
  EXPECT_EQ(cancelled["cancellationReason"], "erreur de saisie");
  // The closing still names its fee after the cancellation, although the expense is voided and
  // closing_expenses below no longer returns it.
  EXPECT_EQ(cancelled["feeExpenseIds"], jan["feeExpenseIds"]);
  EXPECT_EQ(count("SELECT count(*) FROM expenses WHERE id = '" + fee_id + "' AND voided_at = updated_at"), 1);
  EXPECT_EQ(ok("closing_expenses", {{"closingId", jan_id}}), nlohmann::ordered_json::array());
  EXPECT_EQ(ok("closing_expenses", {{"closingId", "nobody"}}), nlohmann::ordered_json::array());
  EXPECT_EQ(audit_details("action = 'cancelled'"),
            R"({"currency":"XOF","owner":"Ade","periodEnd":"2026-01-31","periodStart":"2026-01-01","reason":"erreur de saisie"})");
  // The same payout that was refused while January was closed.
  ok("record_owner_movement", movement("payout", 100, "2026-01-15", "cash"));
  // The period can be closed again.
  ok("close_owner_period", close_input("ade", "2026-01-01", "2026-01-31"));
}

// The former owner's month closes after a change in the middle of it: the fee of the property
// that passed on is dated on the former owner's last day of it; the new owner's on the period end.
TEST_F(OwnersCore, TheFormerOwnersMonthClosesAfterAChangeInTheMiddleOfIt) {
  property("p1");
  held("p1", "ade");
  property("p2");
  held("p2", "ade");
  // Ade's last day with p2 is 2026-06-15, and the property counts as cisse's from the 16th.
  ok("assign_property_owner", assign("p2", "cisse", "2026-06-16"));
  // The date is the earlier of the period end and the last day held: 2026-06-30 for p1, still
  // ade's, and 2026-06-15 for p2.
  EXPECT_EQ(ok("owner_statement_data", {{"ownerId", "ade"}, {"currency", "XOF"}, {"periodStart", "2026-06-01"},
                                        {"periodEnd", "2026-06-30"}})["propertiesHeldUntil"],
            nlohmann::ordered_json::parse(R"([["p1","2026-06-30"],["p2","2026-06-15"]])"));
  // The period asked for ends one day before cisse's ownership begins, so no property is listed.
  EXPECT_EQ(ok("owner_statement_data", {{"ownerId", "cisse"}, {"currency", "XOF"}, {"periodStart", "2026-06-01"},
                                        {"periodEnd", "2026-06-15"}})["propertiesHeldUntil"],
            nlohmann::ordered_json::array());
  struct Case {
    const char* owner;
    Json fees;
    std::string error;
  } refused[] = {
      // On the period end the property is another owner's fee day, not this one's.
      {"ade", Json::array({fee("p1", 800, "2026-06-30"), fee("p2", 44840, "2026-06-30")}), "INVARIANT:CLOSING_FEE_MISMATCH"},
      {"ade", Json::array({fee("p2", 44840, "2026-06-16")}), "INVARIANT:CLOSING_FEE_MISMATCH"},
      {"ade", Json::array({fee("p1", 800, "2026-06-15")}), "INVARIANT:CLOSING_FEE_MISMATCH"},
      {"cisse", Json::array({fee("p2", 800, "2026-06-15")}), "INVARIANT:CLOSING_FEE_MISMATCH"},
      {"cisse", Json::array({fee("p1", 800, "2026-06-30")}), "INVARIANT:CLOSING_FOREIGN_PROPERTY"},
  };
  Json before = snapshot();
  // A fee has to be dated on the last day its owner held the property within the period. For ade's
  // p2 that is 2026-06-15, so both the 16th and the 30th fail; for p1 it is the 30th, so the 15th
  // fails. Cisse never held p1, hence the different error for that one.
  for (const auto& c : refused)
    EXPECT_EQ(err("close_owner_period", close_input(c.owner, "2026-06-01", "2026-06-30", c.fees)), c.error) << c.fees.dump();
  EXPECT_EQ(snapshot(), before);

  auto june = ok("close_owner_period", close_input("ade", "2026-06-01", "2026-06-30",
                                                   Json::array({fee("p1", 800, "2026-06-30"), fee("p2", 44840, "2026-06-15")})));
  EXPECT_EQ(june["feeExpenseIds"].size(), 2u);
  // Both fees keep their own date; the earlier one is not moved to the period end.
  EXPECT_EQ(rows("SELECT property_id, incurred_on, amount_minor FROM expenses ORDER BY created_at, property_id"),
            Json::parse(R"([["p1","2026-06-30",800],["p2","2026-06-15",44840]])"));
  // The month is now closed to the former owner's writes on the property, not to the new owner's.
  EXPECT_EQ(err("record_owner_movement", movement("payout", 100, "2026-06-10", "cash")),
            "INVARIANT:PERIOD_CLOSED:2026-06-01|2026-06-30|Ade");
  // Closings are kept per owner, so June closes a second time, now for cisse. The property p2 thus
  // bears one fee from each owner in the same month, on different days.
  ok("close_owner_period", close_input("cisse", "2026-06-01", "2026-06-30", Json::array({fee("p2", 900, "2026-06-30")})));
}

TEST_F(OwnersCore, CloseAndCancelBadInputWriteNothing) {
  property("p1");
  held("p1", "ade");
  property("p2");
  held("p2", "bako");
  closing("ade", "2026-03-01", "2026-03-31");
  // Cancelled, so the month of May counts as free and can be closed again at the end of this test.
  closing("ade", "2026-05-01", "2026-05-31", "XOF", /*cancelled=*/true);
  Json no_paid_on = fee("p1", 800, "2026-01-31");
  // Without a payment date and method the fee would be an open debt; a closing takes only fees
  // that are already paid.
  no_paid_on["expense"].erase("paidOn");
  no_paid_on["expense"].erase("paidWith");
  Json maintenance = fee("p1", 800, "2026-01-31");
  maintenance["expense"]["category"] = "maintenance";
  Json good = fee("p1", 800, "2026-01-31");
  Json unbalanced = good;
  // 800 debited against 799 credited. It is sent behind a good fee, so the failure comes after the
  // first one has been accepted.
  unbalanced["entry"]["lines"][1]["creditMinor"] = 799;
  // A fee whose entry tells another story than the fee: dated after the period, or on no property.
  Json entry_after = good;
  entry_after["entry"]["entryDate"] = "2026-02-01";
  Json entry_without_property = good;
  entry_without_property["entry"].erase("propertyId");
  struct Case {
    Json args;
    std::string error;
  } close_cases[] = {
      {close_input("nobody", "x", "y"), "NOT_FOUND:owner"},
      {close_input("ade", "x", "y", Json::array(), {{"currency", "xof"}}), "INVARIANT:invalid currency code 'xof'"},
      {close_input("ade", "2026-02-30", "y"), "INVARIANT:INVALID_DATE:periodStart"},
      {close_input("ade", "2026-01-01", "y"), "INVARIANT:INVALID_DATE:periodEnd"},
      {close_input("ade", "2026-01-02", "2026-01-01"), "INVARIANT:ENDS_BEFORE_START:periodEnd"},
      {close_input("ade", "2026-03-31", "2026-04-30"), "INVARIANT:CLOSING_OVERLAP:periodStart|2026-03-01|2026-03-31"},
      {close_input("ade", "2026-01-01", "2026-01-31", Json::array({no_paid_on})), "INVARIANT:CLOSING_FEE_MISMATCH"},
      {close_input("ade", "2026-01-01", "2026-01-31", Json::array({maintenance})), "INVARIANT:CLOSING_FEE_MISMATCH"},
      {close_input("ade", "2026-01-01", "2026-01-31", Json::array({fee("p1", 800, "2026-01-01")})),
       "INVARIANT:CLOSING_FEE_MISMATCH"},
      {close_input("ade", "2026-01-01", "2026-01-31", Json::array({entry_after})), "INVARIANT:CLOSING_FEE_MISMATCH"},
      {close_input("ade", "2026-01-01", "2026-01-31", Json::array({entry_without_property})),
       "INVARIANT:CLOSING_FEE_MISMATCH"},
      {close_input("ade", "2026-01-01", "2026-01-31", Json::array({fee("p2", 800, "2026-01-31")})),
       "INVARIANT:CLOSING_FOREIGN_PROPERTY"},
      {close_input("ade", "2026-01-01", "2026-01-31", Json::array({good, unbalanced})),
       "INVARIANT:journal entry must move cash or the supplier payable by the expense amount"},
  };
  Json before = snapshot();
  auto expenses_before = rows("SELECT * FROM expenses");
  // The dates "x" and "y" stay unreported while the owner or the currency is wrong, which fixes
  // the order. A start on 2026-03-31 shares a single day with the March closing and is refused
  // with that closing's bounds. After the list with one good and one unbalanced fee nothing may
  // remain, not even the good one.
  for (const auto& c : close_cases) EXPECT_EQ(err("close_owner_period", c.args), c.error) << c.args.dump();
  auto future = err("close_owner_period", close_input("ade", "2099-01-01", "2099-12-31"));
  // The message ends with a date that depends on the day of the run, so only its beginning up to
  // the century is compared.
  EXPECT_TRUE(future.starts_with("INVARIANT:CLOSING_IN_FUTURE:periodEnd|20")) << future;

  std::string march = text("SELECT id FROM owner_closings WHERE period_start = '2026-03-01'");
  std::string may = text("SELECT id FROM owner_closings WHERE period_start = '2026-05-01'");
  Case cancel_cases[] = {
      {cancel_input("nobody", ""), "NOT_FOUND:closing"},
      {cancel_input(may, ""), "INVARIANT:CLOSING_ALREADY_CANCELLED"},
      {cancel_input(march, " abcd "), "INVARIANT:TOO_SHORT:reason|5"},
      {cancel_input(march, "erreur de saisie", Json::array({fee_reversal("x", "p1", 1, "2026-03-31")})),
       "INVARIANT:CLOSING_REVERSALS_MISMATCH"},
  };
  // An empty reason on a cancelled closing is reported as already cancelled, so the state is
  // checked before the reason. " abcd " has four characters once trimmed, one short. The March
  // closing was planted without fees, so even a single reversal is one too many.
  for (const auto& c : cancel_cases) EXPECT_EQ(err("cancel_owner_closing", c.args), c.error) << c.args.dump();
  exec("UPDATE organizations SET usage_profile = 'owner'");
  EXPECT_EQ(err("close_owner_period", close_input("nobody", "x", "y")), "INVARIANT:PROFILE_MANAGER_REQUIRED");
  EXPECT_EQ(err("cancel_owner_closing", cancel_input("nobody", "")), "INVARIANT:PROFILE_MANAGER_REQUIRED");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(rows("SELECT * FROM expenses"), expenses_before);
  exec("UPDATE organizations SET usage_profile = 'manager'");
  // Before the closing in force, without overlap; over the cancelled one.
  ok("close_owner_period", close_input("ade", "2026-02-01", "2026-02-28"));
  ok("close_owner_period", close_input("ade", "2026-05-01", "2026-05-31"));
}

// ---- transactions -----------------------------------------------------------------------------

TEST_F(OwnersCore, AFailedAuditWriteLeavesEveryTableAsItWas) {
  property("p1");
  held("p1", "ade");
  charge("d1", "p1", "deposit", "2026-01-01", 700, 700, "paid");
  paid("pay1", "p1", "d1", "2026-01-01", 700);
  entry("e1", "p1", "2026-01-01", "XOF", {{"tenant_receivable", 700}, {"security_deposit_liability", -700}});
  property("p2");
  held("p2", "ade");
  ok("create_mandate", mandate("ade", "2026-01-01"));
  // Archived so that the call to unarchive_owner has something to undo.
  exec("UPDATE owners SET archived_at = 'then' WHERE id = 'cisse'");
  closing("cisse", "2026-01-01", "2026-01-31");
  const std::string cisse_closing = text("SELECT id FROM owner_closings WHERE owner_id = 'cisse'");
  // The insert into audit_events now fails on this connection. The commands have to reach it
  // inside their transaction, so that the failure takes their earlier writes back with it.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  Json before = snapshot();
  // Apart from the audit these calls are valid: p1 comes with the transfers for its deposit of
  // 700, and p2 has no deposit and needs none. An input that became invalid would fail earlier and
  // test nothing here.
  std::pair<const char*, Json> calls[] = {
      {"close_owner_period", close_input("ade", "2026-01-01", "2026-01-31", Json::array({fee("p2", 5, "2026-01-31")}))},
      {"cancel_owner_closing", cancel_input(cisse_closing, "erreur de saisie")},
      {"unarchive_owner", {{"id", "cisse"}}},
      {"assign_property_owner", assign("p1", "bako", "2026-03-01", transfers("p1", "XOF", 700, "2026-03-01"))},
      {"assign_property_owner", assign("p2", "bako")},
      {"create_mandate", mandate("ade", "2026-02-01")},
      {"record_owner_movement", movement("payout", 10000, "2026-05-01", "cash")},
  };
  for (const auto& [name, args] : calls) {
    // The trigger's own message proves that the command got as far as the audit; another error
    // would mean it stopped before writing.
    EXPECT_EQ(err(name, args), "SQLITE|audit down") << name;
    EXPECT_EQ(snapshot(), before) << name;
  }
}

}  // namespace
