// Reading the geographic reference: the city search of one country, the list of countries, and
// the time zones offered for a country.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "wire/wire.h"

namespace qm {

struct City {
  int64_t geonameid = 0;
  std::string country_code;
  std::string name;
  std::optional<std::string> admin1_name;
  std::optional<std::string> admin1_name_fr;
  int64_t population = 0;
  std::optional<std::string> time_zone;
  bool operator==(const City&) const = default;
};

struct Country {
  std::string iso2, iso3, name_en, name_fr, continent;
  std::optional<std::string> currency, currency_name, phone, capital;
  bool operator==(const Country&) const = default;
};

struct TimeZoneList {
  std::vector<std::string> country;  // the country's zones, the most populated first
  std::vector<std::string> all;      // every zone name of the time-zone database, in byte order
};

// The places of `country_code` (compared exactly) matching the folded, trimmed query: a name
// beginning with it, a word of the name (after a space or a hyphen) beginning with it, or an
// alternative name beginning with it. The typed text is matched literally. Exact names first,
// then names beginning with the query, then exact alternative names, then by population; at
// most `limit` rows (20 when absent, else clamped to 1..100). An empty query lists the most
// populated places.
Result<std::vector<City>> search_cities(sqlite3* db, std::string_view country_code, std::string_view query,
                                        std::optional<int64_t> limit);

// Every country, ordered by French name in byte order.
Result<std::vector<Country>> list_countries(sqlite3* db);

// The zones of a country (upper-cased) by the population of its places, keeping only zones the
// time-zone database knows; with no country, `country` is empty.
Result<TimeZoneList> list_time_zones(sqlite3* db, const std::optional<std::string>& country_code);

}  // namespace qm

namespace qm::wire {
template <>
struct Record<City> {
  static constexpr std::string_view name = "City";
  static const std::vector<Field<City>>& fields();
};
template <>
struct Record<Country> {
  static constexpr std::string_view name = "Country";
  static const std::vector<Field<Country>>& fields();
};
template <>
struct Record<TimeZoneList> {
  static constexpr std::string_view name = "TimeZoneList";
  static const std::vector<Field<TimeZoneList>>& fields();
};
}  // namespace qm::wire
