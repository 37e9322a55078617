// Posting journal entries: the checks in their order, the closed-period guard, what is stored,
// the caller's transaction, and the append-only tables.
#include <functional>
#include <limits>

#include "daybook/journal.h"
#include "journal_fixture.h"

using namespace qm;
using namespace qm::testing;

namespace {

// The fixture reduces a posting to one string, so a test can compare success and failure the same
// way. Property p1 starts out held by awa with no dates given, which makes her the owner whose
// closings count when a draft names p1 and no explicit owner.
class JournalPosting : public JournalDb {
 protected:
  void SetUp() override {
    org();
    owner("self", "Agence Sud", true);
    owner("awa", "Diallo", false, "Awa");
    owner("kofi", "Mensah", false, "Kofi");
    property("p1");
    held("p1", "awa");
  }
  // The wire form of a posting's failure, or "ok:<id>".
  std::string post(const JournalEntryDraft& d, std::optional<std::string_view> explicit_owner = std::nullopt) {
    // On success the prefix "ok:" is three characters long, so tests check substr(0, 3) and take
    // the new entry's id from substr(3).
    auto r = post_journal_entry(db, "org", d, explicit_owner);
    return r ? "ok:" + *r : app_error_to_wire(r.error());
  }
  // Counts the whole table, not one entry's rows, so a leftover from any earlier posting in the
  // same test shows up too.
  int64_t entries() { return count("SELECT count(*) FROM journal_entries"); }
  int64_t lines() { return count("SELECT count(*) FROM journal_lines"); }
};

// Cases with two faults pin the order: the date is checked before the currency, the currency
// before the number of lines, and the first line's faults before the second line's. Swapping two
// checks in the posting code changes which message comes back.
TEST_F(JournalPosting, ChecksInTheirOrderAndWriteNothingOnFailure) {
  using Edit = std::function<void(JournalEntryDraft&)>;
  const int64_t max = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* name;
    Edit edit;
    std::string expected;
  } cases[] = {
      {"impossible date before a bad currency", [](auto& d) { d.entry_date = "2025-02-30"; d.currency = "x"; },
       "INVARIANT:INVALID_DATE:entryDate"},
      {"date with text after it", [](auto& d) { d.entry_date = "2025-02-03x"; }, "INVARIANT:INVALID_DATE:entryDate"},
      {"lower-case currency", [](auto& d) { d.currency = "xof"; }, "INVARIANT:invalid currency code 'xof'"},
      {"two letters", [](auto& d) { d.currency = "XO"; }, "INVARIANT:invalid currency code 'XO'"},
      {"four letters before the lines", [](auto& d) { d.currency = "XOFF"; d.lines.clear(); },
       "INVARIANT:invalid currency code 'XOFF'"},
      {"no line", [](auto& d) { d.lines.clear(); }, "INVARIANT:a journal entry needs at least two lines"},
      {"one balanced-looking line", [](auto& d) { d.lines.resize(1); },
       "INVARIANT:a journal entry needs at least two lines"},
      {"first faulty line's first fault",
       [](auto& d) { d.lines[0].account_code = "  "; d.lines[1].role = "nope"; },
       "INVARIANT:account code required"},
      {"role compared with its case", [](auto& d) { d.lines[1].role = "Cash"; },
       "INVARIANT:unknown account role 'Cash'"},
      {"code of Unicode blanks", [](auto& d) { d.lines[1].account_code = "\xC2\xA0\t"; },
       "INVARIANT:account code required"},
      {"negative debit with a credit", [](auto& d) { d.lines[0].debit_minor = -5; d.lines[0].credit_minor = 5; },
       "INVARIANT:negative journal amount"},
      {"both amounts zero", [](auto& d) { d.lines[0].debit_minor = 0; },
       "INVARIANT:a line must be either debit or credit"},
      {"both amounts set", [](auto& d) { d.lines[0].credit_minor = 1; },
       "INVARIANT:a line must be either debit or credit"},
      {"unbalanced", [](auto& d) { d.lines[1].credit_minor = 900; },
       "INVARIANT:unbalanced entry: debit 1000 \u2260 credit 900"},
      {"totals beyond 64 bits", [max](auto& d) {
         // A positive amount makes a debit and a negative one a credit, so the debits here add up
         // to max + 1 while the credits are max. The range error has to win over the unbalanced
         // one, which means the sum must be detected as too large and not wrap round.
         d.lines = {line("cash", max), line("bank", 1), line("rent_revenue", -max)};
       },
       "INVARIANT:journal totals out of range"},
      {"a later line's role after a faultless first", [](auto& d) { d.lines.push_back(line("Bank", 5)); },
       "INVARIANT:unknown account role 'Bank'"},
  };
  for (const auto& c : cases) {
    // A fresh draft per case keeps one edit from leaking into the next. Its two lines balance at
    // 1000, which is why setting the second credit to 900 gives "debit 1000 ≠ credit 900".
    auto d = draft("2025-05-10", "p1");
    c.edit(d);
    EXPECT_EQ(post(d), c.expected) << c.name;
  }
  // Checked once after the loop: a single row left by any refused draft makes these counts fail.
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(lines(), 0);
}

TEST_F(JournalPosting, StoresTheEntryAndItsLinesAsSent) {
  // The date comes without leading zeros and is stored as 2025-05-09. ABC is accepted because it
  // has three upper-case letters, while "xof", "XO" and "XOFF" are refused above.
  auto d = draft("2025-5-9", "p1", "ABC");
  // Debits of 700 and 300 balance one credit of 1000. The blanks in " 571 " are kept as sent,
  // although a code made of blanks alone is refused.
  d.lines = {line("cash", 700, " 571 "), line("bank", 300, "521"), line("rent_revenue", -1000, "706")};
  d.lines[0].memo = "Espèces";
  d.lines[0].unit_id = "p1-A";
  auto posted = post_journal_entry(db, "org", d);
  ASSERT_TRUE(posted) << app_error_to_wire(posted.error());
  EXPECT_EQ(posted->size(), 36u);
  EXPECT_EQ(entries(), 1);
  // In SQL, joining text with NULL gives NULL, so coalesce keeps a missing owner from blanking the
  // whole row. The owner is null even though awa holds p1: the owner found through the property
  // serves the guard and is not stored.
  EXPECT_EQ(text("SELECT id || '|' || entry_date || '|' || currency || '|' || property_id || '|' || "
                 "coalesce(owner_id, 'null') || '|' || organization_id FROM journal_entries"),
            *posted + "|2025-05-09|ABC|p1|null|org");
  // The inner query orders by rowid so that the lines are joined in the order they were inserted,
  // which must be the order of the draft.
  EXPECT_EQ(text("SELECT group_concat(account_code || ':' || debit_minor || ':' || credit_minor || ':' || "
                 "coalesce(memo, '-') || ':' || coalesce(unit_id, '-'), ',') FROM "
                 "(SELECT * FROM journal_lines WHERE entry_id = '" + *posted + "' ORDER BY rowid)"),
            " 571 :700:0:Espèces:p1-A,521:300:0:-:-,706:0:1000:-:-");
}

TEST_F(JournalPosting, ClosedPeriodGuard) {
  closing("awa", "2025-01-01", "2025-03-31");
  closing("awa", "2025-04-01", "2025-04-30", "XOF", /*cancelled=*/true);
  closing("kofi", "2025-06-01", "2025-06-30");
  closing("self", "2025-01-01", "2025-12-31");
  // The failure carries the start, the end and the owner's display name, with the first name
  // before the family name.
  const std::string awa_closed = "INVARIANT:PERIOD_CLOSED:2025-01-01|2025-03-31|Awa Diallo";
  // Both ends of a closing belong to it: 1 January and 31 March are refused, and 1 April is the
  // first free day.
  EXPECT_EQ(post(draft("2025-01-01", "p1")), awa_closed);
  EXPECT_EQ(post(draft("2025-03-31", "p1")), awa_closed);
  // Must stay ahead of the next posting, which is the first one that succeeds.
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(post(draft("2025-04-01", "p1")).substr(0, 3), "ok:") << "after the closing, and in a cancelled one";
  // 15 February lies inside awa's closed quarter, so this passes only because a closing binds a
  // single currency.
  EXPECT_EQ(post(draft("2025-02-15", "p1", "EUR")).substr(0, 3), "ok:") << "another currency";
  // The explicit owner's closings decide, whatever the property's owner on that date.
  EXPECT_EQ(post(draft("2025-06-10", "p1"), "kofi"), "INVARIANT:PERIOD_CLOSED:2025-06-01|2025-06-30|Kofi Mensah");
  // 10 February is closed for awa but open for kofi. It passes, so naming an owner replaces the
  // property's owner and does not add a second guard.
  auto explicit_ok = post(draft("2025-02-10", "p1"), "kofi");
  ASSERT_EQ(explicit_ok.substr(0, 3), "ok:");
  EXPECT_EQ(text("SELECT owner_id FROM journal_entries WHERE id = '" + explicit_ok.substr(3) + "'"), "kofi");
  // Without property and explicit owner no guard applies, even when the self owner is closed.
  auto loose = post(draft("2025-02-10"));
  ASSERT_EQ(loose.substr(0, 3), "ok:");
  EXPECT_EQ(text("SELECT owner_id FROM journal_entries WHERE id = '" + loose.substr(3) + "'"), "<null>");
  // A property whose ownership leaves the date uncovered has no owner and no guard.
  property("p2");
  // The holding starts on 1 April, so on 10 February nobody owns p2 and awa's closed quarter does
  // not apply.
  held("p2", "awa", "2025-04-01");
  EXPECT_EQ(post(draft("2025-02-10", "p2")).substr(0, 3), "ok:");
  // An owner that cannot be loaded is named by its id.
  exec("PRAGMA foreign_keys = OFF");
  // No owner row exists for ghost, so the closing can be inserted only while foreign keys are off.
  // They are switched back on before the posting, which is then refused by the guard.
  closing("ghost", "2025-01-01", "2025-01-31");
  exec("PRAGMA foreign_keys = ON");
  EXPECT_EQ(post(draft("2025-01-15"), "ghost"), "INVARIANT:PERIOD_CLOSED:2025-01-01|2025-01-31|ghost");
}

TEST_F(JournalPosting, TheCallersRollbackRemovesEverything) {
  {
    auto tx = sql::Transaction::begin(db);
    ASSERT_TRUE(tx);
    EXPECT_EQ(post(draft("2025-05-10", "p1")).substr(0, 3), "ok:");
    // The count runs on the same connection and therefore sees the uncommitted row. If posting
    // committed by itself, the row would outlive the block and the next count would be 1.
    EXPECT_EQ(entries(), 1);
  }  // dropped uncommitted
  EXPECT_EQ(entries(), 0);
  {
    auto tx = sql::Transaction::begin(db);
    ASSERT_TRUE(tx);
    auto d = draft("2025-05-10", "p1");
    // The bad reference is on the second line of an otherwise valid draft, so the failure concerns
    // a single line while the whole entry has to disappear.
    d.lines[1].lease_id = "no-such-lease";
    EXPECT_EQ(post(d).substr(0, 17), "INVALID:REFERENCE");
  }
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(lines(), 0);
}

TEST_F(JournalPosting, StoredEntriesNeverChange) {
  auto id = post(draft("2025-05-10", "p1")).substr(3);
  // The entry posted above gives these statements rows to act on; on empty tables they would match
  // nothing and there would be nothing to refuse.
  for (const auto& [sql, table] : std::vector<std::pair<std::string, std::string>>{
           {"UPDATE journal_entries SET description = 'x'", "journal_entries"},
           {"DELETE FROM journal_entries", "journal_entries"},
           {"UPDATE journal_lines SET debit_minor = debit_minor + 1", "journal_lines"},
           {"DELETE FROM journal_lines", "journal_lines"}}) {
    auto r = sql::exec(db, sql);
    ASSERT_FALSE(r) << sql;
    EXPECT_EQ(app_error_to_wire(r.error()), "APPEND_ONLY|" + table + " is append-only") << sql;
  }
  EXPECT_EQ(lines(), 2);
}

TEST_F(JournalPosting, OwnerOfPropertyOnADate) {
  property("p2");
  held("p2", "awa", "", "2024-12-31");
  held("p2", "kofi", "2025-01-01");
  held("p2", "self", "2025-06-01", "2025-06-30");  // overlapping: the latest start wins
  auto on = [&](const std::string& p, const std::string& d) {
    auto r = owner_of_property_on(db, p, d);
    return !r ? "<error>" : r->value_or("<none>");
  };
  EXPECT_EQ(on("p2", "1990-01-01"), "awa");
  EXPECT_EQ(on("p2", "2024-12-31"), "awa");
  EXPECT_EQ(on("p2", "2025-01-01"), "kofi");
  // Both kofi and self cover 15 June. Self started on 1 June, later than kofi's 1 January, and so
  // wins; once that period ends on 30 June, kofi is the owner again.
  EXPECT_EQ(on("p2", "2025-06-15"), "self");
  EXPECT_EQ(on("p2", "2025-07-01"), "kofi");
  EXPECT_EQ(on("unknown", "2025-07-01"), "<none>");
}

// The outflow is credits minus debits over the treasury roles: 500 from cash and 300 from
// mobile_money give 800, and a bank debit of 1200 gives -1200. "Cash" does not count because case
// matters, leaving -20 + 70 = 50. Two credits of max are held at max instead of overflowing.
TEST(JournalTreasury, OutflowOfTreasuryLines) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  struct Case {
    std::vector<JournalLineDraft> lines;
    int64_t expected;
  } cases[] = {
      {{}, 0},
      {{line("tenant_receivable", 500), line("rent_revenue", -500)}, 0},
      {{line("security_deposit_liability", 800), line("cash", -500), line("mobile_money", -300)}, 800},
      {{line("bank", 1200), line("tenant_receivable", -1200)}, -1200},
      {{line("Cash", -50), line("cash", 20), line("bank", -70)}, 50},
      {{line("cash", -max), line("bank", -max)}, max},
  };
  for (const auto& c : cases) EXPECT_EQ(treasury_outflow_minor(c.lines), c.expected);
}

}  // namespace
