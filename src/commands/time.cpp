// Today's date, the time zones offered for the organization, and the geographic notice.
#include <date/tz.h>

#include <algorithm>
#include <mutex>

#include "commands/builtin.h"
#include "domain/common.h"
#include "owners/owners.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

struct TimeZoneList {
  std::vector<std::string> country;
  std::vector<std::string> all;
};

namespace wire {
template <>
struct Record<TimeZoneList> {
  static constexpr std::string_view name = "TimeZoneList";
  static const std::vector<Field<TimeZoneList>>& fields() {
    using R = TimeZoneList;
    static const std::vector<Field<R>> f = {out("country", &R::country), out("all", &R::all)};
    return f;
  }
};
}  // namespace wire

namespace {

// Every zone name of the time-zone database (links included) that a user may choose, in byte order:
// the system's "localtime" alias, the "Factory" placeholder and the bare legacy names (no "/")
// are left out.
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
    std::erase_if(names, [](const std::string& n) {
      return n == "localtime" || n == "Factory" || n.find('/') == std::string::npos;
    });
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
  });
  return names;
}

Result<TimeZoneList> list_time_zones(sqlite3* db, const std::optional<std::string>& country_code) {
  TimeZoneList out;
  // A country's zones are offered only when the full list offers them too, so that the two
  // lists never disagree about what can be chosen.
  const auto& names = selectable_zone_names();
  if (country_code) {
    std::string code = *country_code;
    for (auto& c : code)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto st = sql::Statement::prepare(
        db,
        "SELECT time_zone FROM geo_cities WHERE country_code = ?1 AND time_zone IS NOT NULL GROUP BY time_zone "
        "ORDER BY sum(population) DESC");
    if (!st) return fail(st.error());
    st->bind(1, code);
    auto kept = st->each_row([&](const sql::Statement& row) {
      std::string zone = row.text(0);
      if (std::binary_search(names.begin(), names.end(), trim_unicode(zone))) out.country.push_back(std::move(zone));
    });
    if (!kept) return fail(kept.error());
  }
  out.all = names;
  return out;
}

}  // namespace

namespace commands {

Answer cmd_current_date(const Call& call) {
  QM_TRY(state, call.state());
  return answer(with_db(*state, [](sqlite3* db) -> Result<std::string> { return today_for_organization(db); }));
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

}  // namespace commands

}  // namespace qm
