// The geographic reference: loading, the version marker, the five-country fallback, the
// realignment of stored property locations and the notice.
#include <gtest/gtest.h>

#include "geography/fold.h"
#include "geography/reference.h"
#include "app/opening.h"
#include "storage/records.h"
#include "storage/sqlite.h"
#include "test_support.h"

namespace qm {
namespace {

using qm::testing::TempDir;

// A NULL or absent value gives -1, and so does a failed query, which is also recorded as a
// failure; a check against 0 can thus not pass by accident.
int64_t scalar(sqlite3* db, const std::string& sql) {
  auto n = sql::query_int(db, sql);
  EXPECT_TRUE(n) << (n ? "" : app_error_debug(n.error())) << sql;
  return n ? n->value_or(-1) : -1;
}

std::optional<std::string> setting(sqlite3* db, const char* key) {
  auto v = get_setting(db, key);
  EXPECT_TRUE(v);
  return v ? *v : std::nullopt;
}

TEST(GeoReference, TheMemoryDatabaseHoldsFiveCountriesOfPlaces) {
  auto db = open_memory_database();
  ASSERT_TRUE(db) << app_error_debug(db.error());
  sqlite3* c = (*db)->conn.get();
  // The marker is the dataset version plus the country filter, joined by commas after a hash sign.
  // Because the filter is part of it, a change of filter makes it differ and forces a load even
  // when the data is the same.
  EXPECT_EQ(setting(c, "geo_dataset_version"), std::optional<std::string>(geo_dataset_version() + "#BJ,FR,TG,CI,SN"));
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM geo_cities WHERE country_code NOT IN ('BJ','FR','TG','CI','SN')"), 0);
  for (const char* cc : {"BJ", "FR", "TG", "CI", "SN"})
    EXPECT_GT(scalar(c, std::string("SELECT count(*) FROM geo_cities WHERE country_code = '") + cc + "'"), 0) << cc;
  // Every country all the same.
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM geo_countries WHERE iso2 IN ('US','GB','NG','AQ')"), 4);
  // The same filter again: nothing reloaded.
  auto again = refresh_geo_reference(c, std::vector<std::string>{"BJ", "FR", "TG", "CI", "SN"});
  // The value inside the result tells whether anything was loaded: false for a matching marker,
  // true after a load.
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  // Another filter forces a reload.
  auto other = refresh_geo_reference(c, std::vector<std::string>{"BJ"});
  ASSERT_TRUE(other);
  EXPECT_TRUE(*other);
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM geo_cities WHERE country_code <> 'BJ'"), 0);
}

TEST(GeoReference, AFileDatabaseLoadsEverythingOnce) {
  // Lifts the limit that geo_reference_limit.cpp sets for the whole test program. It must be made
  // before the database is opened and has to outlast the second opening, hence its place outside
  // the inner block.
  qm::testing::WholeGeoReference whole;
  TempDir tmp;
  {
    auto db = open_plain_database(tmp / "quillmere.db");
    ASSERT_TRUE(db) << app_error_debug(db.error());
    sqlite3* c = (*db)->conn.get();
    const std::string version = geo_dataset_version();
    EXPECT_EQ(version.rfind("geonames-", 0), 0u) << version;
    EXPECT_EQ(setting(c, "geo_dataset_version"), std::optional<std::string>(version));
    EXPECT_GT(scalar(c, "SELECT count(*) FROM geo_cities"), 100000);
    EXPECT_GT(scalar(c, "SELECT count(*) FROM geo_countries"), 240);
    // The indexes are rebuilt after the places are written.
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                        "('geo_cities_country_search_idx', 'geo_cities_country_population_idx', 'geo_cities_country_keys_idx')"),
              3);
    EXPECT_GT(scalar(c, "SELECT count(*) FROM geo_cities WHERE country_code = 'US'"), 1000);
    // The built-in files read as they are written: Porto-Novo with its region, zone and keys.
    auto st = sql::Statement::prepare(c,
        "SELECT name, search_key, admin1_name, population, latitude, time_zone, alt_keys "
        "FROM geo_cities WHERE geonameid = 2392087");
    ASSERT_TRUE(st && *st->step());
    EXPECT_EQ(st->text(0), "Porto-Novo");
    EXPECT_EQ(st->text(1), "porto-novo");
    EXPECT_EQ(st->text(2), "Ou\xC3\xA9m\xC3\xA9");
    EXPECT_GT(st->int64(3), 100000);
    EXPECT_NEAR(st->real(4), 6.4965, 0.01);
    EXPECT_EQ(st->text(5), "Africa/Porto-Novo");
    std::string alt = st->text(6);
    EXPECT_TRUE(alt.size() > 2 && alt.front() == '|' && alt.back() == '|') << alt;
    auto aq = sql::Statement::prepare(c, "SELECT currency, capital, population FROM geo_countries WHERE iso2 = 'AQ'");
    ASSERT_TRUE(aq && *aq->step());
    EXPECT_TRUE(aq->is_null(0));
    EXPECT_TRUE(aq->is_null(1));
    // The dataset was folded by the same table as the core folds typed text: every search key
    // is the fold of its name, and every alternative key is already folded.
    auto keys = sql::Statement::prepare(c, "SELECT name, search_key, coalesce(alt_keys, '') FROM geo_cities");
    ASSERT_TRUE(keys);
    // Counts the differences and keeps just the first as text: a wrong table could disagree on a
    // good part of more than 100,000 places, and one example is enough to start from.
    size_t mismatches = 0;
    std::string first;
    auto read = keys->each_row([&](const sql::Statement& row) {
      const std::string name = row.text(0), key = row.text(1), alt = row.text(2);
      // Folding leaves the bars alone, so the whole list of alternative keys can be compared in
      // one go.
      bool ok = *fold(name) == key && *fold(alt) == alt;
      if (!ok && mismatches++ == 0) first = name + " / " + key + " / " + alt;
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(mismatches, 0u) << first;
    // Change a place by hand: a reopening with the same version must not reload it.
    ASSERT_TRUE((*db)->conn.exec("UPDATE geo_cities SET name = 'Changed' WHERE geonameid = 2392087"));
  }
  // The first database was closed at the end of the block. This opening finds a marker equal to
  // the built-in version and skips the load; a reload would have written the real name over
  // Changed.
  auto db = open_plain_database(tmp / "quillmere.db");
  ASSERT_TRUE(db);
  sqlite3* c = (*db)->conn.get();
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM geo_cities WHERE name = 'Changed'"), 1);
  auto again = refresh_geo_reference(c, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

// A small dataset of its own, to load, reload and realign.
class GeoLoad : public ::testing::Test {
 protected:
  // Starts from the five-country memory database, so each load here also has to clear out what was
  // there. The organization row is needed because the properties added later refer to it.
  void SetUp() override {
    auto db = open_memory_database();
    ASSERT_TRUE(db) << app_error_debug(db.error());
    db_ = std::move(*db);
    exec("INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
         "VALUES ('org', 'Agence', 'BJ', 'XOF', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')");
  }
  sqlite3* c() { return db_->conn.get(); }
  void exec(const std::string& sql) {
    auto r = db_->conn.exec(sql);
    ASSERT_TRUE(r) << app_error_debug(r.error()) << "\n" << sql;
  }
  void add_property(const std::string& id, const std::string& city, const char* region, int64_t place,
                    bool archived = false) {
    // The city and region are stored as given and may disagree with the place the id points to;
    // that difference is what a load is to correct. The name becomes Bien plus the id, which the
    // notice tests look for. Values are spliced into the SQL, so they may hold no single quote.
    exec("INSERT INTO properties (id, organization_id, name, category, property_type, city, city_geonameid, "
         "admin1_name, country_code, currency, created_at, updated_at, archived_at) VALUES ('" + id +
         "', 'org', 'Bien " + id + "', 'single', 'villa', '" + city + "', " + std::to_string(place) + ", " +
         (region ? "'" + std::string(region) + "'" : std::string("NULL")) +
         ", 'BJ', 'XOF', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z', " +
         (archived ? "'2024-02-01T00:00:00.000Z'" : "NULL") + ")");
  }
  // Leaves out the gzip flag, so the places are passed as plain text. There is no filter either,
  // so the marker is the version alone.
  Result<bool> load(std::string_view version, std::string_view countries, std::string_view places) {
    return refresh_geo_reference_from(c(), GeoDataset{version, countries, places}, std::nullopt);
  }
  std::unique_ptr<Db> db_;
};

constexpr std::string_view kCountries =
    "BJ\tBEN\tBenin\tB\xC3\xA9nin\tAF\tXOF\tFranc\t229\tPorto-Novo\t12123198\t2395170\r\n"
    "FR\tFRA\tFrance\tFrance\tAF\tEUR\tEuro\t33\tParis\tlots\tnone\r\n"  // numbers that do not read
    "XX\tXXX\tTen\tFields\tAF\t\t\t\t\t0\r\n"                           // ten fields: skipped
    "TG\tTGO\tTogo\tTogo\tAF\tXOF\tFranc\t228\tLom\xC3\xA9\t+7889094\t2363686";  // no final line end

constexpr std::string_view kPlaces =
    "100\tBJ\tAgu\xC3\xA9gu\xC3\xA9s\taguegues\t16\tOu\xC3\xA9m\xC3\xA9\t0\t6.48\t2.51\tAfrica/Porto-Novo\tOu\xC3\xA9m\xC3\xA9\t|les aguegues|\n"
    "101\tBJ\tCotonou\tcotonou\t14\tLittoral\t780000\t6.36\t2.41\tAfrica/Porto-Novo\n"         // ten fields
    "102\tBJ\tKandi\tkandi\t\t\tmany\tnorth\t+2.9\t\t\t\textra\tfields\n"                       // empty and unreadable
    "103\tBJ\tShort\tshort\t1\t2\t3\t4\t5\n";                                                  // nine: skipped

TEST_F(GeoLoad, LinesFieldsAndNumbers) {
  auto r = load("test-1\r\n", kCountries, kPlaces);
  ASSERT_TRUE(r) << app_error_debug(r.error());
  EXPECT_TRUE(*r);
  // The version is trimmed before it is stored and before it is compared: the line end is gone
  // here, and the spaces around test-1 further down do not cause a reload.
  EXPECT_EQ(setting(c(), "geo_dataset_version"), std::optional<std::string>("test-1"));
  // Three of the four lines, and three of the four places below: the short lines are skipped
  // without failing the load, and the built-in rows are gone.
  EXPECT_EQ(scalar(c(), "SELECT count(*) FROM geo_countries"), 3);
  // What happens to a number that does not read depends on the column: population becomes 0, an id
  // or a coordinate becomes NULL.
  EXPECT_EQ(scalar(c(), "SELECT population FROM geo_countries WHERE iso2 = 'FR'"), 0);
  EXPECT_EQ(scalar(c(), "SELECT geonameid IS NULL FROM geo_countries WHERE iso2 = 'FR'"), 1);
  EXPECT_EQ(scalar(c(), "SELECT population FROM geo_countries WHERE iso2 = 'TG'"), 7889094);
  EXPECT_EQ(scalar(c(), "SELECT count(*) FROM geo_cities"), 3);
  EXPECT_EQ(scalar(c(), "SELECT admin1_name_fr IS NULL AND alt_keys IS NULL FROM geo_cities WHERE geonameid = 101"), 1);
  // Place 102 has fourteen fields; the two after the twelfth are ignored. +2.9 reads with its sign
  // while "north" does not read, so one coordinate is set and the other NULL.
  EXPECT_EQ(scalar(c(), "SELECT admin1_code IS NULL AND admin1_name IS NULL AND population = 0 AND latitude IS NULL "
                        "AND longitude = 2.9 AND time_zone IS NULL AND alt_keys IS NULL FROM geo_cities WHERE geonameid = 102"),
            1);
  EXPECT_FALSE(scalar(c(), "SELECT count(*) FROM sqlite_temp_master WHERE name = 'geo_seen'"));
  // Same version: nothing done.
  auto again = load("  test-1 ", kCountries, kPlaces);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

TEST_F(GeoLoad, APlacesTextThatIsNotUtf8RollsEverythingBack) {
  ASSERT_TRUE(load("test-1", kCountries, kPlaces));
  // 0xFF cannot occur in UTF-8. The countries are well formed, so GB would be in the table if
  // countries and places were not kept or dropped together.
  auto r = load("test-2", "GB\tGBR\tUK\tRU\tEU\tGBP\tPound\t44\tLondon\t1\t2\r\n", "200\tGB\tLondon\tlondon\t\t\t0\t\t\t\xFF\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AppError::Kind::Io);
  // The old marker has to stay, or the next refresh would take the failed version as loaded and
  // not try it again.
  EXPECT_EQ(setting(c(), "geo_dataset_version"), std::optional<std::string>("test-1"));
  EXPECT_EQ(scalar(c(), "SELECT count(*) FROM geo_countries WHERE iso2 = 'BJ'"), 1);
  EXPECT_EQ(scalar(c(), "SELECT count(*) FROM geo_countries WHERE iso2 = 'GB'"), 0);
  // The sql column is NULL for the indexes SQLite makes by itself for constraints, so this counts
  // the three declared ones, which a load rebuilds and a failed load must leave in place.
  EXPECT_EQ(scalar(c(), "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'geo_cities' AND sql IS NOT NULL"), 3);
}

TEST_F(GeoLoad, ARepeatedCountryFailsTheLoad) {
  auto r = load("dup", "BJ\tBEN\tBenin\tBenin\tAF\tXOF\tFranc\t229\tPorto-Novo\t1\t2\r\nBJ\tBEN\tBenin\tBenin\tAF\tXOF\tFranc\t229\tPorto-Novo\t1\t2\r\n", kPlaces);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AppError::Kind::Sqlite);
  EXPECT_EQ(setting(c(), "geo_dataset_version"), std::optional<std::string>(geo_dataset_version() + "#BJ,FR,TG,CI,SN"));
}

TEST_F(GeoLoad, RealignsStoredLocationsAndKeepsReferencedPlaces) {
  ASSERT_TRUE(load("test-1", kCountries, kPlaces));
  add_property("a", "Agueguès", "Ouémé", 100);          // city spelt otherwise: corrected
  add_property("b", "Cotonou", nullptr, 101);            // region missing: corrected
  add_property("c", "Kandi", nullptr, 102);              // no region on either side: untouched
  add_property("d", "Aguegues", "Ouémé", 100, true);    // archived: corrected too
  // Sets one old date on all the properties, so a row the load rewrites can be told by a different
  // updated_at.
  exec("UPDATE properties SET updated_at = '2000-01-01T00:00:00.000Z'");

  // The next dataset drops 101 (referenced) and 102 (referenced) and adds nothing else.
  constexpr std::string_view next =
      "100\tBJ\tAgu\xC3\xA9gu\xC3\xA9s\taguegues\t16\tOu\xC3\xA9m\xC3\xA9\t0\t6.48\t2.51\tAfrica/Porto-Novo\n"
      "300\tBJ\tNatitingou\tnatitingou\t\t\t0\t\t\t\n";
  exec("UPDATE properties SET city_geonameid = NULL WHERE id = 'c'");  // 102 now referenced by nothing
  // Property c is no longer linked to a place and is left alone. Property b still points to 101,
  // which is not in the new data: that row stays, and its region Littoral fills the missing one.
  auto r = load("test-2", kCountries, next);
  ASSERT_TRUE(r) << app_error_debug(r.error());

  EXPECT_EQ(scalar(c(), "SELECT count(*) FROM geo_cities WHERE geonameid = 101"), 1);  // kept: a property points to it
  EXPECT_EQ(scalar(c(), "SELECT count(*) FROM geo_cities WHERE geonameid = 102"), 0);  // pruned
  EXPECT_EQ(scalar(c(), "SELECT count(*) FROM geo_cities WHERE geonameid = 300"), 1);

  auto st = sql::Statement::prepare(c(), "SELECT id, city, admin1_name, updated_at FROM properties ORDER BY id");
  ASSERT_TRUE(st);
  std::vector<std::tuple<std::string, std::string, std::optional<std::string>, bool>> rows;
  while (*st->step()) rows.emplace_back(st->text(0), st->text(1), st->opt_text(2), st->text(3) != "2000-01-01T00:00:00.000Z");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], std::make_tuple(std::string("a"), std::string("Agu\xC3\xA9gu\xC3\xA9s"),
                                     std::optional<std::string>("Ou\xC3\xA9m\xC3\xA9"), true));
  EXPECT_EQ(rows[1], std::make_tuple(std::string("b"), std::string("Cotonou"), std::optional<std::string>("Littoral"), true));
  EXPECT_EQ(rows[2], std::make_tuple(std::string("c"), std::string("Kandi"), std::optional<std::string>(), false));
  EXPECT_EQ(rows[3], std::make_tuple(std::string("d"), std::string("Agu\xC3\xA9gu\xC3\xA9s"),
                                     std::optional<std::string>("Ou\xC3\xA9m\xC3\xA9"), true));

  auto ev = sql::Statement::prepare(c(), "SELECT entity_id, details_json FROM audit_events WHERE action = 'location_corrected' AND entity_id = 'a'");
  ASSERT_TRUE(ev && *ev->step());
  // The members stand in alphabetical order, unlike those of the notice. Both sides of the region
  // are written even though only the city changed.
  EXPECT_EQ(ev->text(1),
            "{\"city\":{\"from\":\"Aguegu\xC3\xA8s\",\"to\":\"Agu\xC3\xA9gu\xC3\xA9s\"},\"dataset\":\"test-2\",\"name\":\"Bien a\","
            "\"region\":{\"from\":\"Ou\xC3\xA9m\xC3\xA9\",\"to\":\"Ou\xC3\xA9m\xC3\xA9\"}}");
  auto notice = read_geo_notice(c());
  ASSERT_TRUE(notice);
  ASSERT_TRUE(*notice);
  // Properties a, b and d changed. The cities are those of a and d, the region is that of b, so 2
  // + 1 = 3 here.
  EXPECT_EQ((*notice)->count, 3u);
  EXPECT_EQ((*notice)->cities, 2u);
  EXPECT_EQ((*notice)->regions, 1u);
  EXPECT_EQ((*notice)->dataset, "test-2");
  EXPECT_EQ((*notice)->properties, (std::vector<std::string>{"Bien a", "Bien b", "Bien d"}));
  EXPECT_EQ(scalar(c(), "SELECT count(*) FROM audit_events WHERE action = 'location_corrected'"), 3);
}

TEST_F(GeoLoad, NoticeReading) {
  struct Case {
    const char* stored;
    bool reads;
    uint64_t regions;
  };
  // The regions and cities members may be missing, regions then reading as 0, but a null regions,
  // a negative count, a missing dataset or text after the object makes the notice unreadable.
  // Unknown members and outer white space do no harm.
  const Case cases[] = {
      {R"({"count":2,"properties":["A","B"],"dataset":"d"})", true, 0},
      {R"( {"count":2,"regions":1,"cities":1,"properties":["A","B"],"dataset":"d","extra":true} )", true, 1},
      {R"({"count":2,"properties":["A"]})", false, 0},
      {R"({"count":-1,"properties":[],"dataset":"d"})", false, 0},
      {R"({"count":1,"regions":null,"properties":[],"dataset":"d"})", false, 0},
      {"not json", false, 0},
      {R"({"count":1,"properties":[],"dataset":"d"} trailing)", false, 0},
  };
  auto none = read_geo_notice(c());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    ASSERT_TRUE(set_setting(c(), "geo.realigned_notice", k.stored));
    auto n = read_geo_notice(c());
    // An unreadable notice is answered as no notice, not as an error.
    ASSERT_TRUE(n);
    EXPECT_EQ(n->has_value(), k.reads);
    if (k.reads) EXPECT_EQ((*n)->regions, k.regions);
  }
}

TEST_F(GeoLoad, ANoticeIsWrittenInDeclarationOrder) {
  ASSERT_TRUE(load("test-1", kCountries, kPlaces));
  add_property("a", "Cotonou", nullptr, 101);
  // The data is the same as before; the new version alone triggers the load, and with it the
  // realignment that finds the missing region.
  ASSERT_TRUE(load("test-2", kCountries, kPlaces));
  EXPECT_EQ(setting(c(), "geo.realigned_notice"),
            std::optional<std::string>(R"({"count":1,"regions":1,"cities":0,"properties":["Bien a"],"dataset":"test-2"})"));
}

}  // namespace
}  // namespace qm
