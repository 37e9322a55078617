// The geographic reference as the interface reads it: city search, countries, time zones, and
// the dismissal of the notice of corrected locations.
#include "commands/geography.h"
#include "geography/places.h"
#include "storage/records.h"

namespace qm::commands {

Answer cmd_search_cities(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(country, call.required<std::string>("countryCode"));
  QM_TRY(query, call.required<std::string>("query"));
  QM_TRY(limit, call.optional<int64_t>("limit"));
  return answer(with_db(*state, [&](sqlite3* db) { return search_cities(db, country, query, limit); }));
}

Answer cmd_list_countries(const Call& call) {
  QM_TRY(state, call.state());
  return answer(with_db(*state, [](sqlite3* db) { return list_countries(db); }));
}

Answer cmd_list_time_zones(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(country, call.optional<std::string>("countryCode"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_time_zones(db, country); }));
}

Answer cmd_dismiss_geo_notice(const Call& call) {
  QM_TRY(state, call.state());
  return answer(with_db(*state, [](sqlite3* db) { return delete_setting(db, "geo.realigned_notice"); }));
}

}  // namespace qm::commands
