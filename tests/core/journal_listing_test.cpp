// list_journal, export_journal_csv and write_text_file.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "app/opening.h"
#include "daybook/journal.h"
#include "journal_fixture.h"

using namespace qm;
using namespace qm::testing;
using Json = nlohmann::json;

namespace {

// The rows that the table form of the listing stands for, line by line.
Json rows_of_table(const Json& t) {
  // Repeated strings sit once in `texts`, and entries and lines refer to them by index; a null
  // index stands for a null field.
  const auto& texts = t.at("texts");
  auto text = [&](const Json& i) { return i.is_null() ? Json(nullptr) : texts.at(i.get<size_t>()); };
  Json rows = Json::array();
  for (const auto& l : t.at("lines")) {
    // The first cell of a line is the position of its entry in `entries`, so the lines of one
    // entry share its date, property, currency and owner.
    const auto& e = t.at("entries").at(l.at(0).get<size_t>());
    // Entry id, source id, description, memo and the two amounts are stored directly; the other
    // cells go through `texts`.
    rows.push_back({{"entryId", e[0]}, {"entryDate", text(e[1])}, {"propertyId", text(e[2])},
                    {"unitId", text(l[1])}, {"leaseId", text(l[2])}, {"currency", text(e[3])},
                    {"role", text(l[3])}, {"accountCode", text(l[4])}, {"debitMinor", l[5]},
                    {"creditMinor", l[6]}, {"sourceType", text(e[4])}, {"sourceId", e[5]},
                    {"description", e[6]}, {"memo", l[7]}, {"ownerId", text(e[7])}});
  }
  return rows;
}

// The first three bytes are the UTF-8 byte order mark. They stand in a literal of their own
// because the "e" of "entry_id" is a hex digit and would otherwise be read as part of the last
// escape.
const std::string kHeader =
    "\xEF\xBB\xBF"
    "entry_id;entry_date;property_id;unit_id;lease_id;currency;role;account_code;debit_minor;credit_minor;"
    "source_type;source_id;description;memo;posted_account_code\n";

// Starts each test with three owners: the agency itself, Awa holding p1 in XOF and Kofi holding p2
// in EUR, both without date limits. The journal is still empty at that point.
class JournalListing : public JournalCommands {
 protected:
  void SetUp() override {
    // Must come first: it registers the database as program state, and the commands called later
    // work on that state.
    JournalCommands::SetUp();
    org();
    owner("self", "Agence Sud", true);
    owner("awa", "Diallo", false, "Awa");
    owner("kofi", "Mensah", false, "Kofi");
    property("p1");
    held("p1", "awa");
    property("p2", "EUR");
    held("p2", "kofi");
  }
  // Posts through the daybook function rather than a command and returns the new entry's id, or an
  // empty text after recording a failure. An `explicit_owner` takes the place of the owner found
  // through the property.
  std::string post(JournalEntryDraft d, std::optional<std::string_view> explicit_owner = std::nullopt) {
    auto r = post_journal_entry(db, "org", d, explicit_owner);
    EXPECT_TRUE(r) << app_error_to_wire(r.error());
    return r ? *r : std::string();
  }
  // The entries' source ids of the rows of `filter`, one per line, in order.
  std::string listed(const Json& filter) {
    auto rows = ok("list_journal", {{"filter", filter}});
    std::string out;
    // Gives texts such as "a/tenant_receivable,a/rent_revenue", so one comparison checks which
    // rows came back and in what order.
    for (const auto& r : rows) out += (out.empty() ? "" : ",") + r["sourceId"].get<std::string>() + "/" + r["role"].get<std::string>();
    return out;
  }
  // Four entries of two lines each. a and b share a date and a property but not an owner, which
  // separates the owner filter from the property filter; d is the one entry in EUR.
  void seed() {
    auto a = draft("2025-05-01", "p1");
    a.source_id = "a";
    post(a);
    auto b = draft("2025-05-01", "p1");
    b.source_id = "b";
    post(b, "kofi");  // Kofi's, although the property is Awa's
    auto c = draft("2025-05-02", std::nullopt);
    c.source_id = "c";  // no property, no stored owner: the self owner's
    post(c);
    auto d = draft("2025-05-03", "p2", "EUR");
    d.source_id = "d";
    post(d);
  }
};

TEST_F(JournalListing, AnEmptyJournal) {
  EXPECT_EQ(ok("list_journal", {{"filter", Json::object()}}).dump(), "[]");
  EXPECT_EQ(ok("list_journal").dump(), "[]");
  // The "out" folder does not exist yet, so the export has to create it. With no rows the file is
  // still written, holding just the header.
  auto path = tmp / "out" / "empty.csv";
  auto e = ok("export_journal_csv", {{"targetPath", path.string()}});
  EXPECT_EQ(e.dump(), R"({"path":")" + path.string() + R"(","rows":0})");
  EXPECT_EQ(read_text(path), kHeader);
}

TEST_F(JournalListing, RowsCarryEntryLineAndOwner) {
  auto d = draft("2025-05-01", "p1");
  d.lines[0].unit_id = "p1-A";
  d.lines[0].memo = "mai";
  auto id = post(d);
  // A null filter is accepted and means no condition, like an empty object or no argument.
  auto rows = ok("list_journal", {{"filter", nullptr}});
  ASSERT_EQ(rows.size(), 2u);
  // Compares the dumped text, which fixes the order of the keys as well as their values. The owner
  // is not in the draft: it comes from Awa's holding of p1.
  EXPECT_EQ(rows[0].dump(), R"({"entryId":")" + id +
                                R"(","entryDate":"2025-05-01","propertyId":"p1","unitId":"p1-A","leaseId":null,)"
                                R"("currency":"XOF","role":"tenant_receivable","accountCode":"411","debitMinor":1000,)"
                                R"("creditMinor":0,"sourceType":"charge","sourceId":"c1","description":"Loyer",)"
                                R"("memo":"mai","ownerId":"awa"})");
  EXPECT_EQ(rows[1]["role"], "rent_revenue");
  EXPECT_TRUE(rows[1]["memo"].is_null());
}

TEST_F(JournalListing, EachFilterKey) {
  seed();
  const std::string all = "a/tenant_receivable,a/rent_revenue,b/tenant_receivable,b/rent_revenue,"
                          "c/tenant_receivable,c/rent_revenue,d/tenant_receivable,d/rent_revenue";
  // Both date bounds are inclusive, several keys must match together, and currency codes are
  // compared case-sensitively. Entry b appears under Kofi because of its explicit owner, d because
  // he holds p2. An empty "from" lets everything through, since each date sorts after an empty
  // text.
  struct Case {
    Json filter;
    std::string expected;
  } cases[] = {
      {Json::object(), all},
      {{{"from", "2025-05-02"}}, "c/tenant_receivable,c/rent_revenue,d/tenant_receivable,d/rent_revenue"},
      {{{"to", "2025-05-01"}}, "a/tenant_receivable,a/rent_revenue,b/tenant_receivable,b/rent_revenue"},
      {{{"from", "2025-05-02"}, {"to", "2025-05-02"}}, "c/tenant_receivable,c/rent_revenue"},
      {{{"propertyId", "p2"}}, "d/tenant_receivable,d/rent_revenue"},
      {{{"currency", "EUR"}}, "d/tenant_receivable,d/rent_revenue"},
      {{{"currency", "eur"}}, ""},
      {{{"ownerId", "awa"}}, "a/tenant_receivable,a/rent_revenue"},
      {{{"ownerId", "kofi"}}, "b/tenant_receivable,b/rent_revenue,d/tenant_receivable,d/rent_revenue"},
      {{{"ownerId", "self"}}, "c/tenant_receivable,c/rent_revenue"},
      {{{"ownerId", "kofi"}, {"currency", "XOF"}, {"to", "2025-05-01"}}, "b/tenant_receivable,b/rent_revenue"},
      // Empty texts are real conditions.
      {{{"ownerId", ""}}, ""},
      {{{"propertyId", ""}}, ""},
      {{{"from", ""}}, all},
      {{{"from", nullptr}, {"unknown", 5}}, all},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(c.filter), c.expected) << c.filter.dump();
}

// A page holds whole entries in the listing's order, the filter applies before the page is cut,
// and "total" counts every matching entry; out-of-range bounds are brought back within them.
TEST_F(JournalListing, PagesOfWholeEntries) {
  seed();
  auto three = draft("2025-05-02", "p1");
  three.source_id = "t";
  // Three lines instead of two, so a page cut by rows rather than by entries would give a
  // different result.
  three.lines = {line("tenant_receivable", 1000, "411"), line("rent_revenue", -600, "706"),
                 line("other_revenue", -400, "758")};
  // Posted last but dated 2025-05-02, so it is listed after c and before d.
  post(three);  // a, b, c, t, d
  // Returns the rows of one page with the total. A page request answers in the table form, and the
  // dump and parse turn the ordered answer into the plain Json that `rows_of_table` takes.
  auto paged = [&](const Json& filter, const Json& page) {
    auto table = ok("list_journal", {{"filter", filter}, {"page", page}});
    std::string out;
    for (const auto& r : rows_of_table(Json::parse(table.dump())))
      out += (out.empty() ? "" : ",") + r["sourceId"].get<std::string>() + "/" + r["role"].get<std::string>();
    return std::make_pair(out, table["total"].get<int64_t>());
  };
  const std::string c = "c/tenant_receivable,c/rent_revenue", t = "t/tenant_receivable,t/rent_revenue,t/other_revenue",
                    d = "d/tenant_receivable,d/rent_revenue";
  // A negative offset counts as 0 and a limit of 0 as 1, so offset -3 with limit 0 gives the first
  // entry. From 2025-05-02 on, c, t and d match: offset 1 with limit 1 gives t, and the total
  // stays 3.
  struct Case {
    Json filter, page;
    std::string expected;
    int64_t total;
  } cases[] = {
      {Json::object(), {{"limit", 2}}, "a/tenant_receivable,a/rent_revenue,b/tenant_receivable,b/rent_revenue", 5},
      {Json::object(), {{"offset", 2}, {"limit", 2}}, c + "," + t, 5},
      {Json::object(), {{"offset", 4}, {"limit", 9}}, d, 5},
      {Json::object(), {{"offset", 5}}, "", 5},
      {Json::object(), {{"offset", -3}, {"limit", 0}}, "a/tenant_receivable,a/rent_revenue", 5},
      {{{"from", "2025-05-02"}}, {{"limit", 1}, {"offset", 1}}, t, 3},
      {{{"ownerId", "kofi"}}, {{"offset", 1}}, d, 2},
      {{{"ownerId", "awa"}, {"to", "2025-05-02"}}, Json::object(), "a/tenant_receivable,a/rent_revenue," + t, 2},
      {{{"currency", "USD"}}, Json::object(), "", 0},
  };
  for (const auto& k : cases)
    EXPECT_EQ(paged(k.filter, k.page), std::make_pair(k.expected, k.total)) << k.filter.dump() << k.page.dump();
  // Walked one entry at a time, the pages give back the whole listing.
  for (const Json& filter : {Json::object(), Json{{"ownerId", "kofi"}}}) {
    std::string walked;
    // Six steps for five entries, so the walk also goes past the end, where a page has no rows and
    // adds nothing.
    for (int i = 0; i < 6; ++i) {
      auto [rows, total] = paged(filter, {{"offset", i}, {"limit", 1}});
      if (!rows.empty()) walked += (walked.empty() ? "" : ",") + rows;
    }
    EXPECT_EQ(walked, listed(filter)) << filter.dump();
  }
  // Just the start of the message is compared, enough to show that a limit sent as text is refused
  // under the argument's name.
  EXPECT_EQ(err("list_journal", {{"page", {{"limit", "10"}}}}).substr(0, 43),
            "invalid args `page` for command `list_journ");
}

TEST_F(JournalListing, AnEntryWithoutCoveringOwnershipHasNoOwner) {
  property("p3");
  // Awa's holding begins a month after the entry's date. The entry is still listed, with a null
  // owner, and the filter on Awa does not find it.
  held("p3", "awa", "2025-06-01");
  post(draft("2025-05-01", "p3"));
  auto rows = ok("list_journal", {{"filter", Json::object()}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0]["ownerId"].is_null());
  EXPECT_EQ(listed({{"ownerId", "awa"}}), "");
}

// The table form rebuilt line by line gives the list of rows exactly, for every filter.
TEST_F(JournalListing, TheTableFormHoldsTheSameRows) {
  seed();
  auto d = draft("2025-05-04", "p1");
  d.source_id = "e";
  // Quotes, a semicolon, accents and a four-byte character must come through the table form
  // unchanged, as must the line break in the memo below.
  d.description = "Loyer \"mai\"; \u00e9t\u00e9 \xF0\x9F\x98\x80";
  d.lines[0].unit_id = "p1-A";
  d.lines[0].memo = "ligne\n1";
  // The same unit on both lines gives a repeated text, which must then appear once in `texts`.
  d.lines[1].unit_id = "p1-A";
  post(d);
  for (const Json& filter : {Json::object(), Json{{"ownerId", "kofi"}}, Json{{"from", "2025-05-04"}}}) {
    auto rows = ok("list_journal", {{"filter", filter}});
    auto table = ok("list_journal", {{"filter", filter}, {"compact", true}});
    // Parsing into plain Json drops the key order, so this compares the values and the order of
    // the rows.
    EXPECT_EQ(rows_of_table(table), Json::parse(rows.dump())) << filter.dump();
    // One entry row per entry; every repeated text written once.
    std::set<std::string> entries;
    for (const auto& r : rows) entries.insert(r["entryId"].get<std::string>());
    EXPECT_EQ(table["entries"].size(), entries.size());
    std::set<std::string> texts;
    // Inserting into the set reports false for a text seen before, so a duplicate in `texts` fails
    // here.
    for (const auto& x : table["texts"]) EXPECT_TRUE(texts.insert(x.get<std::string>()).second) << x;
  }
  EXPECT_EQ(ok("list_journal", {{"filter", {{"currency", "USD"}}}, {"compact", true}}).dump(),
            R"({"texts":[],"entries":[],"lines":[]})");
  // An explicit false gives the same bytes as leaving the argument out.
  EXPECT_EQ(ok("list_journal", {{"filter", Json::object()}, {"compact", false}}).dump(),
            ok("list_journal", {{"filter", Json::object()}}).dump());
  EXPECT_EQ(err("list_journal", {{"filter", Json::object()}, {"compact", "yes"}}).substr(0, 46),
            "invalid args `compact` for command `list_journ");
}

// The sums of a period hold every line once, in the part of the period its date falls in, under
// the owner the listing gives it, in the order of the first lines listed.
TEST_F(JournalListing, TheSumsOfAPeriodAddUpTheListedLines) {
  seed();
  // One date before June, one in it and one after, so a June period has sums in each of its three
  // parts. The payment credits tenant_receivable where the charge debits it, and its other source
  // type keeps the two apart.
  for (const char* date : {"2025-05-01", "2025-06-10", "2025-07-20"}) {
    auto e = draft(date, "p1");
    e.source_id = std::string("r") + date;
    post(e);
    auto pay = draft(date, "p1");
    pay.source_type = "payment";
    pay.lines = {line("cash", 1000, "571"), line("tenant_receivable", -1000, "411")};
    post(pay);
  }
  // p3 changes hands on 2025-06-15: its lines count for Awa, then for Kofi.
  property("p3");
  held("p3", "awa", "", "2025-06-14");
  held("p3", "kofi", "2025-06-15");
  post(draft("2025-06-14", "p3"));
  post(draft("2025-06-15", "p3"));
  post(draft("2025-06-16", "p3"));
  // p4 has no owner on any date: its lines are summed under none.
  property("p4");
  post(draft("2025-06-12", "p4"));

  const auto rows = ok("list_journal", {{"filter", Json::object()}});
  // Keys in the order of the answer's records.
  auto reference = [&](const std::string& start, const std::string& end) {
    // Works out the expected sums from the listed rows in plain code, independently of how the
    // command computes them.
    auto out = nlohmann::ordered_json::array();
    // Maps a group's key to its place in `out`, which keeps the groups in the order of their first
    // line while later lines still find them.
    std::map<std::string, size_t> places;
    for (const auto& r : rows) {
      const std::string day = r["entryDate"];
      // ISO dates sort correctly as text. For June, 2025-05-01 gives [true,true], 2025-06-10 gives
      // [false,true] and 2025-07-20 gives [false,false]. With the reversed period 2025-06-20 to
      // 2025-06-10, a line of 2025-06-12 gives [true,false], a part of its own.
      const Json part = {day < start, day <= end};
      // The side belongs to the key, so debits and credits of the same role are summed apart. A
      // line with equal amounts counts as a debit.
      const bool debit = r["debitMinor"].get<int64_t>() >= r["creditMinor"].get<int64_t>();
      const std::string key = Json{part, debit, r["currency"], r["propertyId"], r["ownerId"], r["role"], r["sourceType"]}.dump();
      // `out.size()` is the index the new group is about to take; for a known key the stored index
      // is kept and `added` is false.
      auto [it, added] = places.try_emplace(key, out.size());
      if (added)
        out.push_back({{"currency", r["currency"]}, {"propertyId", r["propertyId"]}, {"ownerId", r["ownerId"]},
                       {"role", r["role"]}, {"sourceType", r["sourceType"]}, {"firstDate", day},
                       {"debitMinor", 0}, {"creditMinor", 0}, {"lines", 0}});
      // Taken after the push, because growing the array could invalidate an earlier reference.
      auto& sum = out[it->second];
      sum["debitMinor"] = sum["debitMinor"].get<int64_t>() + r["debitMinor"].get<int64_t>();
      sum["creditMinor"] = sum["creditMinor"].get<int64_t>() + r["creditMinor"].get<int64_t>();
      sum["lines"] = sum["lines"].get<int64_t>() + 1;
    }
    return out;
  };
  // A whole year, a month, a single day, periods entirely before and after the entries, one that
  // cuts through them, and one whose end precedes its start.
  const std::vector<std::pair<std::string, std::string>> periods = {
      {"2025-01-01", "2025-12-31"}, {"2025-06-01", "2025-06-30"}, {"2025-06-15", "2025-06-15"},
      {"2024-01-01", "2024-12-31"}, {"2026-01-01", "2026-12-31"}, {"2025-05-02", "2025-07-19"},
      {"2025-06-20", "2025-06-10"}};
  for (const auto& [start, end] : periods) {
    auto sums = ok("journal_sums", {{"period", {{"start", start}, {"end", end}}}});
    EXPECT_EQ(sums, reference(start, end)) << start << " " << end;
    int64_t lines = 0;
    for (const auto& s : sums) lines += s["lines"].get<int64_t>();
    // The period decides how lines are grouped, not which are counted, so the line counts add up
    // to the whole journal even for a year without entries.
    EXPECT_EQ(lines, static_cast<int64_t>(rows.size()));
  }
  // Two charges of Awa's p1 in June fold into one sum of each side; p3's June lines split at the change.
  auto june = ok("journal_sums", {{"period", {{"start", "2025-06-01"}, {"end", "2025-06-30"}}}});
  size_t p3 = 0;
  for (const auto& s : june)
    if (s["propertyId"] == "p3" && s["role"] == "tenant_receivable" && s["firstDate"] >= "2025-06-01") {
      ++p3;
      // Awa has the line of 14 June, Kofi those of 15 and 16 June.
      EXPECT_EQ(s["lines"], s["ownerId"] == "awa" ? 1 : 2) << s.dump();
    }
  // Without this count the loop above could match nothing and still pass.
  EXPECT_EQ(p3, 2u);
  EXPECT_EQ(err("journal_sums", {{"period", {{"start", "2025-13-01"}, {"end", "2025-12-31"}}}}),
            "INVARIANT:INVALID_DATE:start");
  EXPECT_EQ(err("journal_sums", {{"period", {{"start", "2025-01-01"}, {"end", "x"}}}}), "INVARIANT:INVALID_DATE:end");
}

// The messages name the argument, the command, the type received and the type expected. An empty
// array is refused for `accountCodes` too: it is a sequence, not an empty map.
TEST_F(JournalListing, RefusedArguments) {
  EXPECT_EQ(err("list_journal", {{"filter", {{"from", 5}}}}),
            "invalid args `filter` for command `list_journal`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(err("list_journal", {{"filter", "x"}}),
            "invalid args `filter` for command `list_journal`: invalid type: string \"x\", expected struct JournalFilter");
  EXPECT_EQ(err("export_journal_csv", {{"accountCodes", {{"cash", 1}}}}),
            "invalid args `accountCodes` for command `export_journal_csv`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(err("export_journal_csv", {{"accountCodes", Json::array()}}),
            "invalid args `accountCodes` for command `export_journal_csv`: invalid type: sequence, expected a map");
}

TEST_F(JournalListing, ExportBytes) {
  auto d = draft("2025-05-01", "p1");
  d.description = "Loyer; mai, \"bis\"";
  // Each line tries a different memo: one that reads as a formula, one with a carriage return and
  // one that is a negative number.
  d.lines = {line("cash", 1000, "571"), line("rent_revenue", -600, "706"), line("other_revenue", -400, "758")};
  d.lines[0].memo = "=SUM(A1)";
  d.lines[1].memo = "ligne\rdeux";
  d.lines[2].memo = "-12";
  d.lines[0].unit_id = "p1-A";
  auto id = post(d);
  // The upper-case extension is accepted as .csv.
  auto path = tmp / "Journal.CSV";
  auto e = ok("export_journal_csv",
              {{"filter", {{"currency", "XOF"}}}, {"targetPath", path.string()}, {"accountCodes", {{"cash", "1000"}}}});
  // Counts journal lines, not entries, and leaves out the header.
  EXPECT_EQ(e["rows"], 3);
  // The mapping for "cash" puts 1000 in `account_code`, while the last column keeps the posted
  // 571; roles without a mapping show the posted code in both. Semicolons, quotes and carriage
  // returns bring quoting, with inner quotes doubled. The formula gets a leading apostrophe and
  // -12 stays a number.
  EXPECT_EQ(read_text(path),
            kHeader +
                id + ";2025-05-01;p1;p1-A;;XOF;cash;1000;1000;0;charge;c1;\"Loyer; mai, \"\"bis\"\"\";'=SUM(A1);571\n" +
                id + ";2025-05-01;p1;;;XOF;rent_revenue;706;0;600;charge;c1;\"Loyer; mai, \"\"bis\"\"\";\"ligne\rdeux\";706\n" +
                id + ";2025-05-01;p1;;;XOF;other_revenue;758;0;400;charge;c1;\"Loyer; mai, \"\"bis\"\"\";-12;758\n");
  // The coalesce is needed because joining a NULL entity id would make the whole text NULL.
  auto events = text("SELECT entity_type || '|' || coalesce(entity_id, 'null') || '|' || action || '|' || details_json "
                     "FROM audit_events");
  EXPECT_EQ(events, "journal|null|exported_csv|{\"path\":\"" + path.string() + "\",\"rows\":3}");
}

TEST_F(JournalListing, CellsThatASpreadsheetWouldRun) {
  // A leading =, +, @, tab or carriage return gets an apostrophe, and so does a minus unless a
  // number-like text follows. "-1 234,5" and "-3%" stay as they are; a lone "-", "-x" and "-1..2"
  // with its doubled dot do not. An equals sign further in is left alone.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},       {"=1+1", "'=1+1"}, {"+33", "'+33"}, {"@x", "'@x"},    {"\tx", "'\tx"},
               {"\rx", "'\rx"}, {"-12", "-12"},    {"-1 234,5", "-1 234,5"}, {"-3%", "-3%"}, {"-x", "'-x"},
               {"-", "'-"},     {"a=b", "a=b"},    {"-1.2.3", "-1.2.3"}, {"-1..2", "'-1..2"}};
  for (const auto& c : cases) EXPECT_EQ(protect_csv_cell(c.in), c.out) << c.in;
}

TEST_F(JournalListing, ExportTargets) {
  post(draft("2025-05-01", "p1"));
  // Without a path: the data folder's exports folder, created when missing.
  auto e = ok("export_journal_csv");
  std::string path = e["path"];
  EXPECT_EQ(std::filesystem::path(path).parent_path(), tmp / "exports");
  EXPECT_EQ(std::filesystem::path(path).filename().string().substr(0, 8), "journal-");
  // The stamp depends on the clock, so the name is checked by its prefix and length and not by its
  // digits.
  EXPECT_EQ(std::filesystem::path(path).filename().string().size(), std::string("journal-20250101-120000.csv").size());
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  // A name that is not .csv, a link, a folder: refused, nothing written or audited.
  std::filesystem::create_directories(tmp / "folder.csv");
  write_file(tmp / "real.txt", "keep");
  // The link also has an accepted name; writing through it would overwrite real.txt, whose content
  // is checked afterwards.
  ASSERT_EQ(::symlink((tmp / "real.txt").c_str(), (tmp / "link.csv").c_str()), 0);
  // Taken here because the export above has already left its own audit row.
  int64_t audited = count("SELECT count(*) FROM audit_events");
  EXPECT_EQ(err("export_journal_csv", {{"targetPath", (tmp / "j.txt").string()}}), "INVARIANT:TEXT_TARGET_EXTENSION");
  EXPECT_EQ(err("export_journal_csv", {{"targetPath", (tmp / "j").string()}}), "INVARIANT:TEXT_TARGET_EXTENSION");
  EXPECT_EQ(err("export_journal_csv", {{"targetPath", (tmp / "link.csv").string()}}), "INVARIANT:TEXT_TARGET_NOT_FILE");
  EXPECT_EQ(err("export_journal_csv", {{"targetPath", (tmp / "folder.csv").string()}}), "INVARIANT:TEXT_TARGET_NOT_FILE");
  write_file(tmp / "afile", "x");
  // A plain file stands where the parent folder should be, so the folder cannot be made. The rest
  // of the message is not compared.
  EXPECT_EQ(err("export_journal_csv", {{"targetPath", (tmp / "afile" / "j.csv").string()}}).substr(0, 3), "IO:");
  EXPECT_EQ(read_text(tmp / "real.txt"), "keep");
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), audited);
  EXPECT_FALSE(std::filesystem::exists(tmp / "j.txt"));
  // An existing file is replaced whole, and no temporary file stays behind.
  write_file(tmp / "old.csv", std::string(100000, 'x'));
  ok("export_journal_csv", {{"targetPath", (tmp / "old.csv").string()}});
  EXPECT_EQ(read_text(tmp / "old.csv").substr(0, kHeader.size()), kHeader);
  EXPECT_LT(std::filesystem::file_size(tmp / "old.csv"), 2000u);
  int files = 0;
  // Adds one for each name containing ".tmp-", in the folder where old.csv was replaced.
  for (auto& f : std::filesystem::directory_iterator(tmp.path())) files += f.path().string().find(".tmp-") != std::string::npos;
  EXPECT_EQ(files, 0);
}

TEST_F(JournalListing, AFailedAuditLeavesNoFileAndNoRow) {
  post(draft("2025-05-01", "p1"));
  // Makes the audit insert fail while the rest of the export can work. The trigger is temporary
  // and belongs to this connection, which the command shares through the registered state.
  exec("CREATE TEMP TRIGGER fail_audit BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'forced'); END");
  auto path = tmp / "j.csv";
  EXPECT_EQ(err("export_journal_csv", {{"targetPath", path.string()}}), "SQLITE|forced");
  // The file and its audit row stand or fall together: when the audit is refused, nothing is left
  // at the target path.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM journal_lines"), 2);
}

TEST_F(JournalListing, RunsOnAWorkerThread) {
  post(draft("2025-05-01", "p1"));
  auto path = tmp / "w.csv";
  commands::Payload p;
  p.value = {{"targetPath", path.string()}};
  // Carries the answer and the id of the thread that delivered it back to the test, which then
  // compares that id with its own.
  std::promise<std::pair<commands::Answer, std::thread::id>> done;
  auto got = done.get_future();
  ASSERT_TRUE(commands::invoke_handler("export_journal_csv", p, [&](commands::Answer a) {
    done.set_value({std::move(a), std::this_thread::get_id()});
  }));
  // The limit turns an answer that does not come into a failed test instead of an endless wait.
  ASSERT_EQ(got.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto [answer, thread] = got.get();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["rows"], 2);
  EXPECT_TRUE(thread != std::this_thread::get_id());
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(JournalListing, LockedDatabase) {
  // Closes the database but leaves the state registered, so the commands still run and answer
  // LOCKED. The export does so even with a valid target path.
  ASSERT_TRUE(close_database(*registered_state()));
  EXPECT_EQ(err("list_journal"), "LOCKED");
  EXPECT_EQ(err("export_journal_csv", {{"targetPath", (tmp / "x.csv").string()}}), "LOCKED");
  EXPECT_EQ(err("list_fx_rates"), "LOCKED");
  EXPECT_EQ(err("dashboard_summary", {{"period", {{"start", "2025-05-01"}, {"end", "2025-05-31"}}}, {"asOf", "2025-05-01"}}),
            "LOCKED");
  // The text writer needs no database.
  EXPECT_EQ(ok("write_text_file", {{"path", (tmp / "still.txt").string()}, {"text", "ok"}}).dump(), "null");
}

TEST_F(JournalListing, WriteTextFile) {
  // Uses `call` rather than `ok` or `err`, because the cases below look at both outcomes.
  auto write = [&](const std::filesystem::path& p, const std::string& text) {
    return call("write_text_file", {{"path", p.string()}, {"text", text}});
  };
  // The two missing folders are created and the bytes are written unchanged, byte order mark and
  // CRLF included. The literal is split because "a" is a hex digit and would extend the escape
  // before it.
  auto a = write(tmp / "deep" / "er" / "LIST.CSV", "\xEF\xBB\xBF" "a;b\r\n");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->dump(), "null");
  EXPECT_EQ(read_text(tmp / "deep" / "er" / "LIST.CSV"), "\xEF\xBB\xBF" "a;b\r\n");
  ASSERT_TRUE(write(tmp / "r.txt", "first version"));
  // Shorter than the first text on purpose: writing over it without replacing the file would leave
  // "2ndst version".
  ASSERT_TRUE(write(tmp / "r.txt", "2nd"));
  EXPECT_EQ(read_text(tmp / "r.txt"), "2nd");
  // An empty text is a valid content, and .tsv is accepted beside .csv and .txt.
  ASSERT_TRUE(write(tmp / "t.tsv", ""));
  // The last extension decides, so "list.csv.bak" is refused, and "dir/" has no file name to carry
  // one.
  for (auto name : {"book.xlsx", "noext", "list.csv.bak", "dir/"}) {
    auto r = write(tmp / name, "x");
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "INVARIANT:TEXT_TARGET_EXTENSION") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "book.xlsx"));
  write_file(tmp / "secret", "keep");
  // The link's name ends in .txt, so the refusal is about the link itself, and the file behind it
  // must keep its content.
  ASSERT_EQ(::symlink((tmp / "secret").c_str(), (tmp / "link.txt").c_str()), 0);
  auto linked = write(tmp / "link.txt", "overwrite");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), "INVARIANT:TEXT_TARGET_NOT_FILE");
  EXPECT_EQ(read_text(tmp / "secret"), "keep");
  // A missing `text` is refused while the arguments are read, unlike the empty text above.
  EXPECT_EQ(err("write_text_file", {{"path", "x.txt"}}),
            "invalid args `text` for command `write_text_file`: command write_text_file missing required key text");
}

}  // namespace
