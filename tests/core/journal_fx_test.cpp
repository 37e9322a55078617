// save_fx_rate and list_fx_rates.
#include "journal_fixture.h"

using namespace qm;
using namespace qm::testing;
using Json = nlohmann::json;

namespace {

// Saves exchange rates through the command layer and checks the refusals, the stored rows and the
// listing order. The helper wraps a base currency, a quote currency, a rate and a date in the
// `input` object the command expects, and each test compares the answer with exact texts, then
// looks into the table itself. An organization must exist before a rate can be saved, so the tests
// call `org` first, except where its absence is the point.
class FxRates : public JournalCommands {
 protected:
  Json rate(const std::string& base, const std::string& quote, double r, const std::string& as_of,
            Json source = nullptr) {
    Json in = {{"baseCurrency", base}, {"quoteCurrency", quote}, {"rate", r}, {"asOf", as_of}};
    // Left out entirely when null, so a missing source and an empty one can be sent separately.
    if (!source.is_null()) in["source"] = source;
    return {{"input", in}};
  }
};

TEST_F(FxRates, RefusalsInTheirOrder) {
  // The currency, rate and date are wrong too, yet the missing organization is reported first.
  EXPECT_EQ(err("save_fx_rate", rate("eur", "EUR", 0, "x")), "NOT_FOUND:organization");
  org();
  // Several rows break more than one rule to pin the order of the checks: currency format, ISO
  // code, same currency, date, then rate. EUR to ZZZ with rate 0 and date "bad" reports the
  // currency. 2024 is a leap year, so 29 February passes the date check and 30 February does not.
  struct Case {
    Json args;
    std::string expected;
  } cases[] = {
      {rate("eur", "XOF", 655.957, "2024-01-01"), "INVARIANT:invalid currency code 'eur'"},
      {rate("EUR", " XOF", 655.957, "2024-01-01"), "INVARIANT:invalid currency code ' XOF'"},
      {rate("ZZZ", "XOF", 655.957, "2024-01-01"), "INVARIANT:CURRENCY_NOT_ISO:ZZZ"},
      {rate("EUR", "ZZZ", 0, "bad"), "INVARIANT:CURRENCY_NOT_ISO:ZZZ"},
      {rate("EUR", "EUR", 0, "bad"), "INVARIANT:FX_SAME_CURRENCY"},
      {rate("EUR", "XOF", 0, "2024-02-30"), "INVARIANT:INVALID_DATE:asOf"},
      {rate("EUR", "XOF", 0, "2024-02-29"), "INVARIANT:MUST_BE_POSITIVE:rate"},
      {rate("EUR", "XOF", -1, "2024-02-29"), "INVARIANT:MUST_BE_POSITIVE:rate"},
      {{{"input", {{"baseCurrency", "EUR"}, {"quoteCurrency", "XOF"}, {"asOf", "2024-01-01"}}}},
       "invalid args `input` for command `save_fx_rate`: missing field `rate`"},
      {{{"input", {{"baseCurrency", "EUR"}, {"quoteCurrency", "XOF"}, {"asOf", "2024-01-01"}, {"rate", "1"}}}},
       "invalid args `input` for command `save_fx_rate`: invalid type: string \"1\", expected f64"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("save_fx_rate", c.args), c.expected) << c.args.dump();
  EXPECT_EQ(count("SELECT count(*) FROM fx_rates"), 0);
}

TEST_F(FxRates, OneRatePerPairAndDate) {
  org();
  EXPECT_EQ(ok("list_fx_rates").dump(), "[]");
  auto first = ok("save_fx_rate", rate("EUR", "XOF", 655.957, "2024-01-01"));
  EXPECT_EQ(first.dump(), R"({"id":")" + first["id"].get<std::string>() +
                              R"(","baseCurrency":"EUR","quoteCurrency":"XOF","rate":655.957,"asOf":"2024-01-01","source":null})");
  std::string created = text("SELECT created_at FROM fx_rates");
  // The same pair and date again updates the row in place: the id and creation time stay, the rate
  // and source change.
  auto second = ok("save_fx_rate", rate("EUR", "XOF", 656.5, "2024-01-01", "BCEAO"));
  EXPECT_EQ(second["id"], first["id"]);
  EXPECT_EQ(second["rate"], 656.5);
  EXPECT_EQ(second["source"], "BCEAO");
  EXPECT_EQ(count("SELECT count(*) FROM fx_rates"), 1);
  EXPECT_EQ(text("SELECT created_at FROM fx_rates"), created);
  // The inverse pair is a row of its own; an empty source stays an empty text.
  auto inverse = ok("save_fx_rate", rate("XOF", "EUR", 0.000001, "2024-01-01", ""));
  EXPECT_NE(inverse["id"], first["id"]);
  EXPECT_EQ(inverse["source"], "");
  EXPECT_EQ(text("SELECT typeof(source) FROM fx_rates WHERE base_currency = 'XOF'"), "text");
  ok("save_fx_rate", rate("USD", "XOF", 600, "2024-03-01"));
  ok("save_fx_rate", rate("EUR", "USD", 1.08, "2024-01-01"));
  std::string order;
  // Newest date first, then base and quote currency in alphabetical order, which puts EUR>USD
  // ahead of EUR>XOF on the same day.
  for (const auto& r : ok("list_fx_rates")) order += r["asOf"].get<std::string>() + " " + r["baseCurrency"].get<std::string>() + ">" + r["quoteCurrency"].get<std::string>() + ", ";
  EXPECT_EQ(order, "2024-03-01 USD>XOF, 2024-01-01 EUR>USD, 2024-01-01 EUR>XOF, 2024-01-01 XOF>EUR, ");
  // Saving rates leaves no audit row, unlike the journal export.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), 0);
}

}  // namespace
