/*
 * Reads the audit log one page at a time, with a readable name and a currency looked up for each
 * event. The filter's civil days are turned into UTC instants in the organization's time zone and
 * compared as text with occurred_at, so both sides must have the same fixed-width form. One WHERE
 * clause and one parameter list serve both the count and the page, which keeps the total in step
 * with the events. The list of entity types is read separately and ignores the filter.
 */
#include "domain/audit.h"

#include <date/tz.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// Page size when the filter gives no limit; a given one is kept between 1 and kMaxLimit.
constexpr int64_t kDefaultLimit = 100;
constexpr int64_t kMaxLimit = 100'000;
// The last instant of the last civil day: the upper bound when the day after `to` has no
// four-digit year.
constexpr const char* kLastInstant = "9999-12-31T23:59:59.999Z";

// Currency and readable name of the thing an event is about, from the current rows: null for
// a thing deleted since and for any other entity type.
constexpr const char* kLookups =
    "CASE a.entity_type"
    " WHEN 'payment' THEN (SELECT currency FROM payments WHERE id = a.entity_id)"
    " WHEN 'expense' THEN (SELECT currency FROM expenses WHERE id = a.entity_id)"
    " WHEN 'charge' THEN (SELECT currency FROM charges WHERE id = a.entity_id)"
    " WHEN 'property' THEN (SELECT currency FROM properties WHERE id = a.entity_id)"
    " WHEN 'unit' THEN (SELECT p.currency FROM property_units u JOIN properties p ON p.id = u.property_id"
    " WHERE u.id = a.entity_id)"
    " WHEN 'lease' THEN (SELECT p.currency FROM leases l JOIN property_units u ON u.id = l.unit_id"
    " JOIN properties p ON p.id = u.property_id WHERE l.id = a.entity_id)"
    " WHEN 'document' THEN (SELECT p.currency FROM documents d JOIN properties p ON p.id = d.property_id"
    " WHERE d.id = a.entity_id)"
    " END AS entity_currency,"
    " CASE a.entity_type"
    " WHEN 'payment' THEN (SELECT receipt_number FROM payments WHERE id = a.entity_id)"
    " WHEN 'expense' THEN (SELECT description FROM expenses WHERE id = a.entity_id)"
    " WHEN 'charge' THEN (SELECT description FROM charges WHERE id = a.entity_id)"
    " WHEN 'property' THEN (SELECT name FROM properties WHERE id = a.entity_id)"
    " WHEN 'unit' THEN (SELECT p.name || ' \xC2\xB7 ' || u.label FROM property_units u"
    " JOIN properties p ON p.id = u.property_id WHERE u.id = a.entity_id)"
    " WHEN 'lease' THEN (SELECT coalesce(l.contract_reference || ' \xC2\xB7 ', '') || t.first_name || ' ' ||"
    " t.last_name FROM leases l JOIN tenants t ON t.id = l.tenant_id WHERE l.id = a.entity_id)"
    " WHEN 'document' THEN (SELECT label FROM documents WHERE id = a.entity_id)"
    " WHEN 'tenant' THEN (SELECT first_name || ' ' || last_name FROM tenants WHERE id = a.entity_id)"
    " WHEN 'organization' THEN (SELECT name FROM organizations WHERE id = a.entity_id)"
    " END AS entity_label";

// An instant at a whole second as `occurred_at` is written. Not through the system clock, whose
// range ends in 2262.
std::string instant_text(date::sys_seconds t) {
  // Rounds down, also before 1970, so the time of day left over is not negative: one hour before
  // the epoch is 1969-12-31 at 23:00.
  const auto day = date::floor<date::days>(t);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss time{t - day};
  char out[48];
  // Zero padding gives every field a fixed width, so for four-digit years the order of the texts
  // is the order of the instants.
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.000Z", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return out;
}

}  // namespace

std::string day_start_instant(const CivilDate& d, const date::time_zone* zone) {
  using namespace std::chrono;
  // The day read as UTC: the answer without a zone, and the fallback when the zone gives none.
  const date::sys_seconds as_utc{date::sys_days{d}.time_since_epoch()};
  if (!zone) return instant_text(as_utc);
  const date::local_seconds midnight{date::local_days{d}.time_since_epoch()};
  try {
    // 01:00 is tried only when midnight does not exist, as on a day when the clock jumps from
    // 00:00 to 01:00.
    for (auto local : {midnight, midnight + hours(1)}) {
      auto info = zone->get_info(local);
      if (info.result == date::local_info::nonexistent) continue;
      // UTC is local time minus the offset: midnight on 2024-07-01 at +02:00 is
      // 2024-06-30T22:00:00.000Z.
      date::sys_seconds earliest{local.time_since_epoch() - info.first.offset};
      // When the clock is set back over midnight, that local time happens twice. With offsets
      // -04:00 and -05:00 it is 04:00 and 05:00 UTC, and the earlier one is taken so that the day
      // loses no events.
      if (info.result == date::local_info::ambiguous)
        earliest = std::min(earliest, date::sys_seconds{local.time_since_epoch() - info.second.offset});
      return instant_text(earliest);
    }
  } catch (...) {
    // A zone whose rules cannot be read: the day as UTC.
  }
  // Also reached when neither hour exists, as when a zone skips a whole calendar day.
  return instant_text(as_utc);
}

Result<AuditPage> list_audit_events(sqlite3* db, const AuditFilter& filter) {
  const int64_t limit = filter.limit ? std::min(std::max(*filter.limit, int64_t{1}), kMaxLimit) : kDefaultLimit;
  // A missing or negative offset starts at the newest event.
  const int64_t offset = filter.offset && *filter.offset > 0 ? *filter.offset : 0;

  std::string where = " WHERE 1 = 1";
  std::vector<std::string> params;
  // Stores the value and returns its placeholder, numbered by its place in the list, so values
  // must be bound in the order they were added.
  auto param = [&](std::string value) {
    params.push_back(std::move(value));
    return "?" + std::to_string(params.size());
  };
  // An empty type means no type filter, the same as an absent one.
  if (filter.entity_type && !filter.entity_type->empty()) where += " AND a.entity_type = " + param(*filter.entity_type);
  // One given bound is enough to apply both, the other taking its default. A start later than the
  // end is not an error; it matches nothing.
  if (filter.from || filter.to) {
    const date::time_zone* zone = nullptr;
    // With no zone set, or a name that is not known, the pointer stays null and days are read as
    // UTC.
    if (auto name = organization_time_zone(db)) zone = find_time_zone(*name);
    auto from = parse_date_field(filter.from.value_or("1970-01-01"), "from");
    if (!from) return fail(from.error());
    // The default is one day short of the last four-digit date, so the day after it can still be
    // written as an ordinary bound.
    auto to = parse_date_field(filter.to.value_or("9999-12-30"), "to");
    if (!to) return fail(to.error());
    where += " AND a.occurred_at >= " + param(day_start_instant(*from, zone));
    // The end day is included by stopping before the start of the next one: an end of 2024-03-31
    // gives events before the start of 2024-04-01. This also holds for days of 23 or 25 hours.
    const CivilDate after = CivilDate{date::sys_days{*to} + date::days{1}};
    // A five-digit year would break the text comparison, since "10000" sorts before "2024".
    if (static_cast<int>(after.year()) > 9999)
      where += " AND a.occurred_at <= " + param(kLastInstant);
    else
      where += " AND a.occurred_at < " + param(day_start_instant(after, zone));
  }

  AuditPage page;
  {
    // Counts all matches without limit or offset, so a page past the end has no events but still
    // reports the full total.
    auto total = sql::one<int64_t>(db, "SELECT count(*) FROM audit_events a" + where, sql::spread(params));
    if (!total) return fail(total.error());
    page.total = total->value_or(0);
  }
  {
    if (auto r = sql::each(
            db,
            "SELECT a.id, a.entity_type, a.entity_id, a.action, a.actor, a.occurred_at, a.details_json, " +
                std::string(kLookups) + " FROM audit_events a" + where + " ORDER BY a.id DESC LIMIT " +
                std::to_string(limit) + " OFFSET " + std::to_string(offset),
            sql::spread(params),
            [&](const sql::Statement& row) {
              // Fields are filled by position and must follow the SELECT list: 7 is the currency
              // and 8 the label from kLookups, both empty when the lookup finds nothing.
              page.events.push_back(AuditEvent{row.int64(0), row.text(1), row.opt_text(2), row.text(3), row.text(4),
                                               row.text(5), row.text(6), row.opt_text(7), row.opt_text(8)});
            });
        !r)
      return fail(r.error());
  }
  {
    // The types present, each found by one seek of the type index (a DISTINCT would read every
    // event of the log).
    if (auto r = sql::each(db,
                           "WITH RECURSIVE types(t) AS (SELECT min(entity_type) FROM audit_events UNION ALL "
                           "SELECT (SELECT min(entity_type) FROM audit_events WHERE entity_type > types.t) FROM types "
                           "WHERE types.t IS NOT NULL) SELECT t FROM types WHERE t IS NOT NULL",
                           [&](const sql::Statement& row) { page.entity_types.push_back(row.text(0)); });
        !r)
      return fail(r.error());
  }
  return page;
}

}  // namespace qm
