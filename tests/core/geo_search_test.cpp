// Folding, the city search, the countries and the gzip reading of the places file.
#include <gtest/gtest.h>
#include <zlib.h>

#include "commands_fixture.h"
#include "geography/fold.h"
#include "geography/places.h"
#include "geography/reference.h"
#include "app/opening.h"
#include "storage/sqlite.h"

namespace qm {
namespace {

// Several literals are split, as before "assa", because a hex escape takes in every hex digit that
// follows it and the letter a is one. The compiler joins the pieces again.
TEST(Fold, FoldsAccentsCaseAndSpecialLetters) {
  const std::pair<const char*, const char*> cases[] = {
      {"S\xC3\xA8m\xC3\xA8-Kpodji", "seme-kpodji"},
      {"\xE1\xBB\x8Cy\xE1\xBB\x8D", "oyo"},                       // Ọyọ
      {"\xC6\x89" "assa", "dassa"},                                // Ɖassa
      {"Stra\xC3\x9F" "e", "strasse"},                             // Straße
      {"Boneh-ye \xE2\x80\x98" "Alv\xC4\x81n", "boneh-ye 'alvan"},  // Boneh-ye ‘Alvān
      {"e\xCC\x81", "e"},                                          // decomposed é
      {"\xC4\xB0stanbul", "istanbul"},                             // İ: i and a dropped combining dot
      {"\xCE\xA3", "\xCF\x83"},                                    // capital sigma: σ, never the final form
      {"\xC6\xB5 \xC5\xBF 12-3", "\xC6\xB6 \xC5\xBF 12-3"},        // Ƶ → ƶ (kept), ſ kept, digits kept
      {"\xC3\x86gidius \xC5\x92uvre", "aegidius oeuvre"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) {
    auto got = fold(in);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, want) << in;
  }
}

TEST(Fold, TheTableIsReadFromTheModuleText) {
  // An entry is one character followed by its replacement, and white space separates entries; text
  // outside the backquotes is ignored. Here é gives e, ß gives ss, then é gives E: three entries
  // but two keys, so éß folds to E + ss.
  auto t = parse_fold_table("x FOLD_PAIRS = `\n  \xC3\xA9" "e  \xC3\x9Fss\n\xC3\xA9" "E ` trailing `");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 2u);
  EXPECT_EQ(fold_with(*t, "\xC3\xA9\xC3\x9F"), "Ess");  // a later entry replaces an earlier one
  EXPECT_EQ(parse_fold_table("no table here").error().text, "INTERNAL:table de repli");
  EXPECT_EQ(parse_fold_table("FOLD_PAIRS = `\xC3\xA9" "e").error().text, "INTERNAL:fin de la table de repli");
  ASSERT_TRUE(fold_table());
  EXPECT_GE(fold_table()->size(), 283u);
}

std::string gzip(std::string_view text) {
  z_stream zs{};
  // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer in place of its own.
  EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // Sized for the worst case, so a single deflate call with Z_FINISH can finish the stream; with
  // too little room it would not return Z_STREAM_END. The spare bytes are cut off below with
  // total_out.
  std::string out(deflateBound(&zs, text.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

TEST(Gzip, InflatesWholeStreamsAndRefusesDamagedOnes) {
  std::string text(300000, 'a');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  auto packed = gzip(text);
  auto back = inflate_gzip(packed);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, text);
  EXPECT_EQ(*inflate_gzip(gzip("")), "");

  auto truncated = inflate_gzip(std::string_view(packed).substr(0, packed.size() / 2));
  ASSERT_FALSE(truncated);
  EXPECT_EQ(app_error_to_wire(truncated.error()), "IO:unexpected end of the compressed stream");
  std::string damaged = packed;
  // XOR with a value other than zero is certain to change the byte. Whether this breaks the
  // decoding or just the match with the trailer's checksum, the stream must be refused.
  damaged[damaged.size() / 2] ^= 0x5A;
  EXPECT_FALSE(inflate_gzip(damaged));
  EXPECT_FALSE(inflate_gzip("not gzip at all"));
  EXPECT_FALSE(inflate_gzip(packed + "junk"));
}

// Eleven tab-separated fields and CRLF line ends. Antarctica leaves currency, currency name, phone
// and capital empty to show how they are answered, and Égypte is there for its first byte in the
// sort.
constexpr std::string_view kSearchCountries =
    "BJ\tBEN\tBenin\tB\xC3\xA9nin\tAF\tXOF\tFranc\t229\tPorto-Novo\t12123198\t2395170\r\n"
    "EG\tEGY\tEgypt\t\xC3\x89gypte\tAF\tEGP\tPound\t20\tCairo\t1\t357994\r\n"
    "ZM\tZMB\tZambia\tZambie\tAF\tZMW\tKwacha\t260\tLusaka\t1\t895949\r\n"
    "AQ\tATA\tAntarctica\tAntarctique\tAN\t\t\t\t\t0\t6697173\r\n"
    "TG\tTGO\tTogo\tTogo\tAF\tXOF\tFranc\t228\tLom\xC3\xA9\t1\t2363686\r\n";

// A few places of Benin and Togo: a local correction (negative id), alternative keys, a short
// line and a number that does not read, plus thirty villages to test the limits.
std::string places() {
  // Portel is larger than Porto-Novo, and Abomey smaller than Abomey-Calavi, so a ranking by
  // population alone fails. 50%ville and a_b have neighbours, 500 Ville and axb, that would match
  // too if % or _ worked as SQL patterns.
  std::string p =
      "-4\tBJ\tS\xC3\xA8m\xC3\xA8-Kpodji\tseme-kpodji\t16\tOu\xC3\xA9m\xC3\xA9\t0\t6.3667\t2.6167\tAfrica/Porto-Novo\tOu\xC3\xA9m\xC3\xA9\t|seme|\n"
      "100\tBJ\tAbomey\tabomey\t13\tZou\t82000\t7.1829\t1.9912\tAfrica/Porto-Novo\tZou\t|dahome|\n"
      "101\tBJ\tAbomey-Calavi\tabomey-calavi\t02\tAtlantique\t385000\t6.4485\t2.3557\tAfrica/Porto-Novo\n"
      "102\tBJ\tPorga\tporga\t01\tAtacora\t5000\t11.04\t0.99\tAfrica/Porto-Novo\t\t|porto|\n"
      "103\tBJ\tPorto-Novo\tporto-novo\t16\tOu\xC3\xA9m\xC3\xA9\t234168\t6.4965\t2.6036\tAfrica/Porto-Novo\tOu\xC3\xA9m\xC3\xA9\t|hogbonou|adjatche|\n"
      "104\tBJ\tPortel\tportel\t01\tAtacora\t900000\t0\t0\tAfrica/Porto-Novo\n"
      "105\tBJ\t50%ville\t50%ville\t\t\t10\t0\t0\t\n"
      "106\tBJ\t500 Ville\t500 ville\t\t\t20\t0\t0\t\n"
      "107\tBJ\ta_b\ta_b\t\t\t30\t0\t0\t\n"
      "108\tBJ\taxb\taxb\t\t\t40\t0\t0\t\n"
      "109\tBJ\tBroken\tbroken\t\t\tmany\t0\t0\t\n"
      "110\tBJ\tShort\tshort\t1\t2\t3\t4\t5\n"
      "2365267\tTG\tLom\xC3\xA9\tlome\t\tMaritime\t749700\t6.1375\t1.2123\tAfrica/Lome\n";
  // Ids 200 to 229 and populations 1000 to 1029. With Lomé, Togo holds 31 places, more than the 20
  // answered by default.
  for (int i = 0; i < 30; ++i)
    p += std::to_string(200 + i) + "\tTG\tVillage " + std::to_string(i) + "\tvillage " + std::to_string(i) +
         "\t\t\t" + std::to_string(1000 + i) + "\t0\t0\tAfrica/Lome\n";
  return p;
}

// The memory database comes with its own five-country places; loading under the version
// search-test replaces them, so a search sees the rows of places() alone. The final true marks the
// places as gzip data, and nullopt asks for no country filter.
class GeoSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = open_memory_database();
    ASSERT_TRUE(db) << app_error_debug(db.error());
    db_ = std::move(*db);
    const std::string gz = gzip(places());
    auto r = refresh_geo_reference_from(c(), GeoDataset{"search-test", kSearchCountries, gz, true}, std::nullopt);
    ASSERT_TRUE(r) << app_error_debug(r.error());
  }
  sqlite3* c() { return db_->conn.get(); }
  std::vector<std::string> names(std::string_view country, std::string_view query, std::optional<int64_t> limit = {}) {
    auto r = search_cities(c(), country, query, limit);
    // A failed search is recorded here and gives an empty list, so a test that expects no names
    // still fails on an error.
    EXPECT_TRUE(r) << app_error_debug(r.error());
    std::vector<std::string> out;
    if (r)
      for (const auto& city : *r) out.push_back(city.name);
    return out;
  }
  std::unique_ptr<Db> db_;
};

using Names = std::vector<std::string>;

TEST_F(GeoSearch, MatchesAndOrders) {
  // An exact name comes first, then names beginning with the query, then an exact alternative
  // name, then population.
  EXPECT_EQ(names("BJ", "abomey"), (Names{"Abomey", "Abomey-Calavi"}));
  EXPECT_EQ(names("BJ", " PORTO "), names("BJ", "porto"));
  // Porto-Novo begins with the query, while Porga has it as an exact alternative name. Each place
  // meets one of the two terms, so this shows that the first outranks the second.
  EXPECT_EQ(names("BJ", "porto"), (Names{"Porto-Novo", "Porga"}));
  // Porto-Novo has alternative names (none equal to the query), Portel has none: on a tie of the
  // first two terms that puts Porto-Novo first whatever the populations.
  EXPECT_EQ(names("BJ", "port"), (Names{"Porto-Novo", "Portel", "Porga"}));
  // Accents, case and words inside a name.
  EXPECT_EQ(names("BJ", "S\xC3\xA9M\xC3\x88"), (Names{"S\xC3\xA8m\xC3\xA8-Kpodji"}));
  EXPECT_EQ(names("BJ", "kpodji"), (Names{"S\xC3\xA8m\xC3\xA8-Kpodji"}));
  // The query starts a word in 500 Ville but follows a percent sign in 50%ville, which does not
  // count as the start of a word.
  EXPECT_EQ(names("BJ", "ville"), (Names{"500 Ville"}));
  EXPECT_EQ(names("BJ", "dah"), (Names{"Abomey"}));
  EXPECT_EQ(names("BJ", "calavi"), (Names{"Abomey-Calavi"}));
  EXPECT_EQ(names("TG", "lom\xC3\xA9"), (Names{"Lom\xC3\xA9"}));
  // The typed text is taken literally: "%" and "_" are letters, not patterns.
  EXPECT_EQ(names("BJ", "50%"), (Names{"50%ville"}));
  EXPECT_EQ(names("BJ", "%"), Names{});
  EXPECT_EQ(names("BJ", "a_"), (Names{"a_b"}));
  EXPECT_EQ(names("BJ", "_"), Names{});
  // The country code is compared as given.
  EXPECT_EQ(names("bj", "abomey"), Names{});
  EXPECT_EQ(names("XX", ""), Names{});
}

TEST_F(GeoSearch, PlacesWithAlternativeNamesComeBeforeThoseWithoutOnATie) {
  // Both begin with "abo" and neither has an exact alternative name: Abomey has alternative
  // names, Abomey-Calavi none, so Abomey comes first although it is smaller.
  EXPECT_EQ(names("BJ", "abo"), (Names{"Abomey", "Abomey-Calavi"}));
}

TEST_F(GeoSearch, AnEmptyQueryListsTheLargestPlacesWithinTheLimit) {
  EXPECT_EQ(names("BJ", "", 3), (Names{"Portel", "Abomey-Calavi", "Porto-Novo"}));
  EXPECT_EQ(names("BJ", " \t ", 1), (Names{"Portel"}));
  // Folding drops combining marks, so this query becomes empty after folding, not just after
  // trimming.
  EXPECT_EQ(names("BJ", "\xCC\x81\xCC\x80", 1), (Names{"Portel"}));  // combining marks only
  // No limit means 20, while zero and negative limits are raised to 1. A limit of 1000 reaches all
  // 31 places.
  EXPECT_EQ(names("TG", "").size(), 20u);
  EXPECT_EQ(names("TG", "", 0).size(), 1u);
  EXPECT_EQ(names("TG", "", -7).size(), 1u);
  EXPECT_EQ(names("TG", "", 1000).size(), 31u);
  EXPECT_EQ(names("TG", "village", 1000).size(), 30u);
  auto first = search_cities(c(), "TG", "", 1);
  ASSERT_TRUE(first);
  // The line for Lomé has ten fields, without the last two, so the French region name is absent.
  // The region code, empty on that line, is not part of the answer.
  EXPECT_EQ(first->at(0), (City{2365267, "TG", "Lom\xC3\xA9", "Maritime", std::nullopt, 749700, "Africa/Lome"}));
  auto kp = search_cities(c(), "BJ", "seme", {});
  ASSERT_TRUE(kp && kp->size() == 1);
  EXPECT_EQ(kp->at(0).geonameid, -4);
  EXPECT_EQ(kp->at(0).admin1_name_fr, std::optional<std::string>("Ou\xC3\xA9m\xC3\xA9"));
  EXPECT_EQ(names("BJ", "broken"), (Names{"Broken"}));  // an unreadable population is 0
  EXPECT_EQ(names("BJ", "short"), Names{});             // a line of nine fields is not a place
}

TEST_F(GeoSearch, CountriesByFrenchNameInByteOrder) {
  auto list = list_countries(c());
  ASSERT_TRUE(list);
  std::vector<std::string> fr;
  for (const auto& k : *list) fr.push_back(k.name_fr);
  // É starts with byte 0xC3, above the ASCII Z (0x5A), so Égypte comes after Zambie, where a
  // French dictionary would put it before Togo.
  EXPECT_EQ(fr, (Names{"Antarctique", "B\xC3\xA9nin", "Togo", "Zambie", "\xC3\x89gypte"}));
  EXPECT_EQ(list->at(0), (Country{"AQ", "ATA", "Antarctica", "Antarctique", "AN", std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt}));
  // Compared as text to fix the order of the members. Two fields of the loaded line, the
  // population and the geonameid, are not sent.
  EXPECT_EQ(wire::encode(list->at(1)).dump(),
            R"({"iso2":"BJ","iso3":"BEN","nameEn":"Benin","nameFr":"Bénin","continent":"AF","currency":"XOF",)"
            R"("currencyName":"Franc","phone":"229","capital":"Porto-Novo"})");
  auto city = search_cities(c(), "BJ", "porga", {});
  ASSERT_TRUE(city);
  EXPECT_EQ(wire::encode(city->at(0)).dump(),
            R"({"geonameid":102,"countryCode":"BJ","name":"Porga","admin1Name":"Atacora","admin1NameFr":null,)"
            R"("population":5000,"timeZone":"Africa/Porto-Novo"})");
}

TEST_F(GeoSearch, ADamagedPlacesFileFailsTheLoadAndChangesNothing) {
  std::string gz = gzip(places());
  // A gzip trailer is 8 bytes, so this removes it and the last 4 bytes of compressed data.
  gz.resize(gz.size() - 12);
  auto r = refresh_geo_reference_from(c(), GeoDataset{"search-test-2", kSearchCountries, gz, true}, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AppError::Kind::Io);
  auto v = sql::query_int(c(), "SELECT count(*) FROM geo_cities WHERE country_code = 'TG'");
  ASSERT_TRUE(v);
  // The 31 places of Togo loaded in SetUp are still there, so nothing the failed load may have
  // done remains.
  EXPECT_EQ(v->value_or(0), 31);
}

using GeoCommands = testing::CommandsTest;
using testing::Out;

TEST_F(GeoCommands, SearchAndCountriesThroughTheCommandInterface) {
  exec("INSERT INTO geo_cities (geonameid, country_code, name, search_key, population, time_zone, alt_keys) VALUES "
       "(-801, 'QQ', 'Sèmè-Kpodji', 'seme-kpodji', 10, 'Africa/Porto-Novo', NULL), "
       "(-802, 'QQ', 'Semi', 'semi', 20, NULL, '|seme|')");
  // The folded query begins the first name and equals an alternative key of the second. The
  // smaller place comes first because the beginning of the name outranks the alternative. A null
  // limit is accepted.
  EXPECT_EQ(ok("search_cities", {{"countryCode", "QQ"}, {"query", "Sèmè"}, {"limit", nullptr}}).dump(),
            R"([{"geonameid":-801,"countryCode":"QQ","name":"Sèmè-Kpodji","admin1Name":null,"admin1NameFr":null,)"
            R"("population":10,"timeZone":"Africa/Porto-Novo"},{"geonameid":-802,"countryCode":"QQ","name":"Semi",)"
            R"("admin1Name":null,"admin1NameFr":null,"population":20,"timeZone":null}])");
  EXPECT_EQ(ok("search_cities", {{"countryCode", "qq"}, {"query", ""}}), Out::array());
  EXPECT_EQ(ok("search_cities", {{"countryCode", "QQ"}, {"query", "%"}, {"limit", 1000}}), Out::array());
  EXPECT_EQ(err("search_cities", {{"countryCode", "QQ"}}), "invalid args `query` for command `search_cities`: command search_cities missing required key query");
  EXPECT_EQ(err("search_cities", {{"countryCode", "QQ"}, {"query", "a"}, {"limit", "12"}}),
            "invalid args `limit` for command `search_cities`: invalid type: string \"12\", expected i64");
  auto countries = ok("list_countries");
  ASSERT_TRUE(countries.is_array());
  // Places are limited to a few countries in the tests, but the country list is loaded in full.
  EXPECT_GT(countries.size(), 200u);
  EXPECT_EQ(countries[0].size(), 9u);
  close_db();
  EXPECT_EQ(err("search_cities", {{"countryCode", "QQ"}, {"query", "a"}}), "LOCKED");
  EXPECT_EQ(err("list_countries"), "LOCKED");
}

}  // namespace
}  // namespace qm
