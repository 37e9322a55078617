// Sums of the journal's roles over a span of dates, from the month totals and the lines of the
// months covered in part, against the same sums taken line by line over the whole journal.
#include <map>
#include <span>
#include <tuple>

#include "daybook/balances.h"
#include "daybook/journal.h"
#include "journal_fixture.h"
#include "storage/query.h"

using namespace qm;
using namespace qm::testing;

namespace {

// (owner, role, lease) → the debit and credit sums and the earliest key of their lines.
using Sums = std::map<std::tuple<std::string, std::string, std::string>, std::tuple<int64_t, int64_t, std::string>>;

// A book written with plain inserts, as a file of an older schema holds it: p1 is Awa's
// throughout; p4 passes from Kofi to Awa on 2025-03-16 (inside a month); p5 on 2025-03-01 (at a
// month's start); entries without a property are the organization's own; one entry names its
// owner; one currency more.
void seed(const std::function<void(const std::string&)>& exec) {
  exec("INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
       "VALUES ('org', 'Agence Sud', 'BJ', 'XOF', 'x', 'x')");
  // Only `self` carries is_self = 1. The seed's entries with neither property nor owner have to be
  // counted as its own, which is why the tests below ask for it by id.
  for (auto [id, self] : {std::pair{"self", 1}, {"awa", 0}, {"kofi", 0}})
    exec(std::string("INSERT INTO owners (id, organization_id, kind, name, is_self, created_at, updated_at) VALUES ('") +
         id + "', 'org', 'person', '" + id + "', " + std::to_string(self) + ", 'x', 'x')");
  for (std::string p : {"p1", "p4", "p5"})
    exec("INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
         "created_at, updated_at) VALUES ('" + p + "', 'org', '" + p + "', 'single', 'apartment', 'Cotonou', 'BJ', "
         "'XOF', 'x', 'x')");
  // p5 gets no unit and so no lease. Its receivable lines have a property but a NULL lease_id,
  // which puts them under the empty lease in the sums.
  exec("INSERT INTO property_units (id, property_id, label, unit_type, created_at, updated_at) VALUES "
       "('u1', 'p1', 'A', 'apartment', 'x', 'x'), ('u4', 'p4', 'A', 'apartment', 'x', 'x')");
  exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) "
       "VALUES ('t1', 'org', 'Koné', 'Ali', 'x', 'x')");
  exec("INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
       "created_at, updated_at) VALUES ('L1', 'u1', 't1', '2024-01-01', 300, '2024-01-01', 'x', 'x'), "
       "('L4', 'u4', 't1', '2024-01-01', 300, '2024-01-01', 'x', 'x')");
  // Both ends of an ownership belong to it and NULL leaves that end open. For p4, a line of
  // 2025-03-15 is Kofi's and one of 2025-03-16 is Awa's, so the totals of March cannot be given
  // whole to either of them.
  exec("INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, ends_on, created_at) VALUES "
       "('o1', 'p1', 'awa', NULL, NULL, 'x'), ('o2', 'p4', 'kofi', NULL, '2025-03-15', 'x'), "
       "('o3', 'p4', 'awa', '2025-03-16', NULL, 'x'), ('o4', 'p5', 'kofi', NULL, '2025-02-28', 'x'), "
       "('o5', 'p5', 'awa', '2025-03-01', NULL, 'x')");
  // Numbers the entries across the whole seed. It makes the ids unique and also sets the last
  // digit of created_at.
  int n = 0;
  // Writes one balanced entry: a debit line and a credit line of the same amount, both with the
  // same lease. An empty property, owner or lease is stored as NULL.
  auto entry = [&](const std::string& date, const std::string& property, const std::string& owner,
                   const std::string& debit, const std::string& credit, int64_t amount, const std::string& lease,
                   const std::string& currency = "XOF") {
    std::string id = "e" + std::to_string(++n);
    auto opt = [](const std::string& s) { return s.empty() ? std::string("NULL") : "'" + s + "'"; };
    // The seconds are n % 10, so creation times repeat every ten entries and do not follow the
    // order of insertion. On the first day entry 10 gets second 0 and entry 9 second 9, so the
    // earliest key of the receivables without a lease is that of entry 10. A total that merely
    // kept the first line inserted would fail here.
    exec("INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, "
         "source_id, currency, created_at, owner_id) VALUES ('" + id + "', 'org', " + opt(property) + ", '" + date +
         "', 'x', 'charge', 'c', '" + currency + "', '2025-01-01T00:00:0" + std::to_string(n % 10) + ".000Z', " +
         opt(owner) + ")");
    exec("INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor, lease_id) VALUES "
         "('" + id + "d', '" + id + "', '" + debit + "', '1', " + std::to_string(amount) + ", 0, " + opt(lease) +
         "), ('" + id + "c', '" + id + "', '" + credit + "', '2', 0, " + std::to_string(amount) + ", " + opt(lease) + ")");
  };
  // The days fall on both sides of each handover (02-28 and 03-01 for p5, 03-15 and 03-16 for p4),
  // on month ends and inside months, so a span can cut a month before, at or after a change of
  // owner.
  const std::string days[] = {"2024-12-20", "2025-01-05", "2025-01-31", "2025-02-14", "2025-02-28", "2025-03-01",
                              "2025-03-10", "2025-03-15", "2025-03-16", "2025-03-31", "2025-04-02", "2025-05-09"};
  // Grows by 13 for each property and day, from 100 to 555, so that no two of these steps share an
  // amount and a line put under the wrong owner or month shows in the sums.
  int64_t amount = 100;
  for (const auto& day : days) {
    for (std::string p : {"p1", "p4", "p5"}) {
      std::string lease = p == "p1" ? "L1" : p == "p4" ? "L4" : "";
      // A receivable debited in full and then credited by half: 113 gives a debit of 113 and a
      // credit of 56, as the division drops the remainder. Both sides of the role therefore have
      // to be summed apart.
      entry(day, p, "", "tenant_receivable", "rent_revenue", amount, lease);
      entry(day, p, "", "cash", "tenant_receivable", amount / 2, lease);
      entry(day, p, "", "bank", "tenant_prepayment", amount / 4, lease);
      entry(day, p, "", "cash", "security_deposit_liability", 7, lease);
      amount += 13;
    }
    // Three entries without a lease: two have no property either and fall to the self owner, while
    // the expense follows whoever owns p4 that day.
    entry(day, "", "", "mobile_money", "other_revenue", 5, "");
    entry(day, "p4", "", "expense_maintenance", "bank", 11, "");
    entry(day, "", "", "cash", "tenant_receivable", 3, "");
  }
  // Kofi owns p4 on this date anyway, so the stored owner agrees with the property's. The next
  // entry is the one where they differ: on 2025-03-20 p4 is already Awa's, yet the drawings stay
  // Kofi's.
  entry("2025-02-10", "p4", "kofi", "cash", "owner_equity", 60000, "");
  entry("2025-03-20", "p4", "kofi", "owner_drawings", "bank", 900, "");
  // The one entry in EUR. Each EUR span that leaves out 2025-02-10 must give nothing, and XOF sums
  // must not take in the 4444.
  entry("2025-02-10", "p1", "", "cash", "tenant_receivable", 4444, "L1", "EUR");
}

// Gives the same Sums by two routes: line_by_line reads the journal alone with one query, sums
// goes through for_each_role_sum. The first is the reference, so it must not read a totals table.
class Balances : public JournalDb {
 protected:
  void SetUp() override {
    // seed takes a function rather than a connection, so the same book can be written here and on
    // the two databases of the migration test.
    seed([&](const std::string& sql) { exec(sql); });
  }

  // Every line of the currency dated from `from` (empty: the first) to `through`, of the owner when
  // given, summed by role and, for the receivables, lease.
  Sums line_by_line(sqlite3* h, const std::string& currency, const std::string& from, const std::string& through,
                    const std::string& owner) {
    Sums out;
    std::string roles;
    // Builds the quoted list for the IN clause from the same roles that sums asks for. With
    // different lists the two maps would differ in their keys.
    for (auto r : kMonthTotalRoles) roles += std::string(roles.empty() ? "'" : ", '") + std::string(r) + "'";
    // Dates compare as text, which is date order for this format. The key joins date, creation
    // time and the row id padded to 20 digits; without the padding, row 10 would sort before row 9
    // when the first two parts are equal.
    auto st = sql::Statement::prepare(
        h, "SELECT l.role, CASE WHEN l.role = 'tenant_receivable' THEN coalesce(l.lease_id, '') ELSE '' END, "
           "sum(l.debit_minor), sum(l.credit_minor), min(e.entry_date || e.created_at || printf('%020d', e.rowid)) "
           "FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id "
           "WHERE e.currency = ?1 AND e.entry_date BETWEEN ?4 AND ?2 AND l.role IN (" + roles + ") "
           "AND (?3 IS NULL OR " + journal_owner_sql() + " = ?3) GROUP BY 1, 2");
    EXPECT_TRUE(st.has_value());
    // A NULL third parameter switches the owner condition off, so an empty owner means the lines
    // of all owners together.
    st->bind(1, currency).bind(2, through).bind(3, owner.empty() ? std::optional<std::string>() : owner).bind(4, from);
    EXPECT_TRUE(st->each_row([&](const sql::Statement& r) {
      // The key holds the owner asked for, not one read from the row, in the same form as sums
      // builds it.
      out[{owner, r.text(0), r.text(1)}] = {r.int64(2), r.int64(3), r.text(4)};
    }));
    return out;
  }
  // Collects what for_each_role_sum hands over. Empty `from` and `owner` become nullopt, the form
  // in which that function takes an open start and no owner filter.
  Sums sums(sqlite3* h, const std::string& currency, const std::string& from, const std::string& through,
            const std::string& owner) {
    Sums out;
    std::vector<std::string_view> roles(std::begin(kMonthTotalRoles), std::end(kMonthTotalRoles));
    auto r = for_each_role_sum(h, currency, roles, from.empty() ? std::optional<std::string>() : from, through,
                                   owner.empty() ? std::optional<std::string>() : owner, [&](const RoleBalance& b) {
                                     EXPECT_EQ(b.owner_id.value_or(""), owner);
                                     // A new key starts with zero sums and an empty first key.
                                     // Adding, and keeping the smallest key, lets the result stand
                                     // whether a key's balance comes whole or in several parts.
                                     auto& s = out[{owner, b.role, b.lease_id.value_or("")}];
                                     auto& [debit, credit, first] = s;
                                     debit += b.debit_minor;
                                     credit += b.credit_minor;
                                     if (first.empty() || b.first_key < first) first = b.first_key;
                                     return Status{};
                                   });
    // The message is evaluated only when the check fails, so error() is not called on a result
    // that succeeded.
    EXPECT_TRUE(r.has_value()) << app_error_to_wire(r.error());
    return out;
  }
};

TEST_F(Balances, EverySpanAndOwnerAddsUpAsTheLinesDo) {
  // 2024-11-30 lies before the first line and must give empty sums; 2025-12-31 lies after the
  // last. From 2025-01-31 through 2025-03-15 takes one day of January, the whole of February and
  // half of March.
  const std::vector<std::string> dates = {"2024-11-30", "2024-12-31", "2025-01-01", "2025-01-31", "2025-02-01",
                                          "2025-02-27", "2025-02-28", "2025-03-10", "2025-03-15", "2025-03-16",
                                          "2025-03-31", "2025-04-01", "2025-04-30", "2025-12-31"};
  for (std::string currency : {"XOF", "EUR"})
    for (const auto& through : dates)
      for (std::string from : {"", "2024-12-01", "2025-01-01", "2025-01-31", "2025-02-14", "2025-03-01", "2025-03-16"}) {
        if (!from.empty() && from > through) continue;
        // `nobody` owns nothing, so both maps must be empty. Since whole maps are compared, a key
        // with zero sums on one side only would fail as well.
        for (std::string owner : {"", "awa", "kofi", "self", "nobody"}) {
          SCOPED_TRACE(currency + " " + from + ".." + through + " " + owner);
          EXPECT_EQ(sums(db, currency, from, through, owner), line_by_line(db, currency, from, through, owner));
        }
      }
}

// The seed posts 60000 to owner_equity and nothing to interest_expense, yet neither may come back:
// the first although it has lines, the second for want of them.
TEST_F(Balances, OnlyTheAskedRolesComeAndTheOthersAreIgnored) {
  std::map<std::string, int64_t> seen;
  std::vector<std::string_view> roles = {"cash", "owner_equity", "interest_expense"};
  ASSERT_TRUE(for_each_role_sum(db, "XOF", roles, std::nullopt, "2025-12-31", std::nullopt, [&](const RoleBalance& b) {
    seen[b.role] += b.debit_minor - b.credit_minor;
    return Status{};
  }));
  ASSERT_EQ(seen.size(), 1u);
  // Cash is only debited in the seed: 5886 in halved amounts, 36 times 7, 12 times 3 and the 60000
  // make 66174. The EUR entry stays out.
  EXPECT_EQ(seen["cash"], count("SELECT sum(debit_minor - credit_minor) FROM journal_lines WHERE role = 'cash' AND "
                                "entry_id IN (SELECT id FROM journal_entries WHERE currency = 'XOF')"));
}

// The month totals of a file written before they existed are built by its migration, and the
// same as those the journal's writes keep.
TEST(BalanceMonthTotals, AnOlderFileGetsTheSameTotalsAsOneWrittenSince) {
  // Joins each row into one text and sorts the rows, so that two files compare equal whatever
  // order they store them in.
  auto totals = [](sqlite3* h) {
    std::vector<std::string> out;
    EXPECT_TRUE(sql::each(h, "SELECT currency || role || month || owner_id || property_id || lease_id || ' ' || "
                             "debit_minor || ' ' || credit_minor || ' ' || first_key FROM journal_month_totals ORDER BY 1",
                          [&](const sql::Statement& r) { out.push_back(r.text(0)); }));
    return out;
  };
  // The book is written before the migrations run, so the totals can come only from lines already
  // there.
  auto older = memory_db_before(23);  // those before the month totals
  seed([&](const std::string& s) { run_sql(older.get(), s); });
  ASSERT_TRUE(run_migrations(older.get()));

  // Here the tables exist first. seed uses plain INSERTs and no journal function, so the database
  // itself has to keep the totals as the lines arrive.
  auto newer = migrated_memory_db();
  seed([&](const std::string& s) { run_sql(newer->conn.get(), s); });
  auto a = totals(older.get());
  // Two empty lists would be equal too; the lower bound makes sure there is something to compare.
  // The same holds for the bounds further down.
  EXPECT_GT(a.size(), 50u);
  EXPECT_EQ(a, totals(newer->conn.get()));
  // So are the totals over every month, and they are what the month totals add up to.
  auto key_totals = [](sqlite3* h, const std::string& from) {
    std::vector<std::string> out;
    EXPECT_TRUE(sql::each(h, "SELECT currency || role || owner_id || property_id || lease_id || ' ' || " + from +
                                 " ORDER BY 1",
                          [&](const sql::Statement& r) { out.push_back(r.text(0)); }));
    return out;
  };
  // The two endings give rows of one shape: `kept` reads the stored totals, `added` works them out
  // from the months, with the smallest first_key as the earliest.
  const std::string kept = "debit_minor || ' ' || credit_minor || ' ' || first_key FROM journal_key_totals";
  const std::string added = "sum(debit_minor) || ' ' || sum(credit_minor) || ' ' || min(first_key) FROM "
                            "journal_month_totals GROUP BY currency, role, owner_id, property_id, lease_id";
  EXPECT_GT(key_totals(older.get(), kept).size(), 20u);
  EXPECT_EQ(key_totals(older.get(), kept), key_totals(newer->conn.get(), kept));
  EXPECT_EQ(key_totals(newer->conn.get(), kept), key_totals(newer->conn.get(), added));
  // So are the totals of each role since the first line.
  auto role_totals = [](sqlite3* h) {
    // These rows have only a currency and a role, with no owner, property, lease or first key.
    std::vector<std::string> out;
    EXPECT_TRUE(sql::each(h, "SELECT currency || role || ' ' || debit_minor || ' ' || credit_minor FROM journal_role_totals ORDER BY 1",
                          [&](const sql::Statement& r) { out.push_back(r.text(0)); }));
    return out;
  };
  EXPECT_GT(role_totals(older.get()).size(), 5u);
  EXPECT_EQ(role_totals(older.get()), role_totals(newer->conn.get()));
  // Nothing but the journal's writes changes them.
  EXPECT_FALSE(sql::exec(newer->conn.get(), "DELETE FROM journal_month_totals"));
  // Direct deletes have to fail on the other two tables as well, since a row lost there would
  // leave the sums wrong with the journal unchanged.
  EXPECT_FALSE(sql::exec(newer->conn.get(), "DELETE FROM journal_role_totals"));
  EXPECT_FALSE(sql::exec(newer->conn.get(), "DELETE FROM journal_key_totals"));
}

}  // namespace
