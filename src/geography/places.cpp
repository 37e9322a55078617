#include "geography/places.h"

#include <date/tz.h>

#include <algorithm>
#include <mutex>

#include "base/text.h"
#include "domain/common.h"
#include "geography/fold.h"
#include "storage/query.h"

namespace qm {

namespace {

// Every zone name of the time-zone database, links and top-level names ("UTC", "GMT", "CET")
// included, in byte order: the names an organization's time zone may take. Only the system's
// "localtime" alias is left out, as the check of a stored zone refuses it too.
const std::vector<std::string>& selectable_zone_names() {
  static std::vector<std::string> names;
  static std::once_flag once;
  std::call_once(once, [] {
    try {
      const auto& db = date::get_tzdb();
      for (const auto& z : db.zones) names.push_back(z.name());
    } catch (const std::exception&) {
      names.clear();
    }
    std::erase_if(names, [](const std::string& n) { return !is_known_time_zone(n); });
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
  });
  return names;
}

City read_city(const sql::Statement& row) {
  return City{row.int64(0), row.text(1), row.text(2), row.opt_text(3), row.opt_text(4), row.int64(5), row.opt_text(6)};
}

constexpr const char* kCityColumns =
    "SELECT geonameid, country_code, name, admin1_name, admin1_name_fr, population, time_zone FROM geo_cities ";

}  // namespace

Result<std::vector<City>> search_cities(sqlite3* db, std::string_view country_code, std::string_view query,
                                        std::optional<int64_t> limit) {
  auto key = fold(trim_unicode(query));
  if (!key) return fail(key.error());
  const int64_t rows = limit ? std::clamp<int64_t>(*limit, 1, 100) : 20;

  // The key is compared as plain text (substr and instr), so "%" or "_" typed by the user are
  // letters like any other, never patterns. The stored keys are folded, hence lower case, as is
  // the folded query.
  std::string sql = kCityColumns;
  if (key->empty()) {
    sql += "WHERE country_code = ?1 ORDER BY population DESC LIMIT ?3";
  } else {
    // The matching reads only columns of the keys index, so one country is scanned in the index
    // alone; the table is visited for the rows returned.
    sql +=
        "INDEXED BY geo_cities_country_keys_idx WHERE country_code = ?1 AND (substr(search_key, 1, length(?2)) = ?2 OR instr(search_key, ' ' || ?2) > 0 "
        "OR instr(search_key, '-' || ?2) > 0 OR instr(alt_keys, '|' || ?2) > 0) "
        "ORDER BY search_key = ?2 DESC, substr(search_key, 1, length(?2)) = ?2 DESC, "
        "instr(alt_keys, '|' || ?2 || '|') > 0 DESC, population DESC LIMIT ?3";
  }
  auto st = sql::Statement::prepare(db, sql);
  if (!st) return fail(st.error());
  st->bind(1, country_code).bind(3, rows);
  if (!key->empty()) st->bind(2, *key);
  std::vector<City> out;
  auto read = st->each_row([&](const sql::Statement& row) { out.push_back(read_city(row)); });
  if (!read) return fail(read.error());
  return out;
}

Result<std::vector<Country>> list_countries(sqlite3* db) {
  std::vector<Country> out;
  auto read = sql::each(db,
                        "SELECT iso2, iso3, name_en, name_fr, continent, currency, currency_name, phone, capital "
                        "FROM geo_countries ORDER BY name_fr COLLATE BINARY",
                        [&](const sql::Statement& row) {
                          out.push_back(Country{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4),
                                                row.opt_text(5), row.opt_text(6), row.opt_text(7), row.opt_text(8)});
                        });
  if (!read) return fail(read.error());
  return out;
}

Result<TimeZoneList> list_time_zones(sqlite3* db, const std::optional<std::string>& country_code) {
  TimeZoneList out;
  // A country's zones are offered only when the full list offers them too, so that the two
  // lists never disagree about what can be chosen.
  const auto& names = selectable_zone_names();
  if (country_code) {
    std::string code = ascii_upper(*country_code);
    auto kept = sql::each(
        db,
        "SELECT time_zone FROM geo_cities WHERE country_code = ?1 AND time_zone IS NOT NULL GROUP BY time_zone "
        "ORDER BY sum(population) DESC",
        code, [&](const sql::Statement& row) {
          std::string zone = row.text(0);
          if (std::binary_search(names.begin(), names.end(), trim_unicode(zone))) out.country.push_back(std::move(zone));
        });
    if (!kept) return fail(kept.error());
  }
  out.all = names;
  return out;
}

}  // namespace qm

namespace qm::wire {

const std::vector<Field<City>>& Record<City>::fields() {
  using R = City;
  static const std::vector<Field<R>> f = {
      out("geonameid", &R::geonameid),     out("countryCode", &R::country_code),
      out("name", &R::name),               out("admin1Name", &R::admin1_name),
      out("admin1NameFr", &R::admin1_name_fr), out("population", &R::population),
      out("timeZone", &R::time_zone),
  };
  return f;
}

const std::vector<Field<Country>>& Record<Country>::fields() {
  using R = Country;
  static const std::vector<Field<R>> f = {
      out("iso2", &R::iso2),         out("iso3", &R::iso3),
      out("nameEn", &R::name_en),    out("nameFr", &R::name_fr),
      out("continent", &R::continent), out("currency", &R::currency),
      out("currencyName", &R::currency_name), out("phone", &R::phone),
      out("capital", &R::capital),
  };
  return f;
}

const std::vector<Field<TimeZoneList>>& Record<TimeZoneList>::fields() {
  using R = TimeZoneList;
  static const std::vector<Field<R>> f = {out("country", &R::country), out("all", &R::all)};
  return f;
}

}  // namespace qm::wire
