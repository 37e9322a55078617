// Helpers every domain uses inside its commands: civil dates received on the wire, currency
// codes, the scope of a unit and a lease named with a property, today's date in the
// organization's time zone, and the organization itself.
#pragma once
#include <sqlite3.h>

#include <date/date.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "domain/organization.h"

namespace date {
class time_zone;
}

namespace qm {

// A civil date of the proleptic Gregorian calendar, years 1 to 9999 (`parse_civil_date`).
using CivilDate = date::year_month_day;

// Parses a civil date received on the wire: "%Y-%m-%d" with one to four year digits (or a sign
// and digits), one or two month and day digits, white space allowed before each number and
// nothing after the day. The date must exist, its year 1 to 9999. Failure: INVALID_DATE:<field>.
Result<CivilDate> parse_date_field(std::string_view value, std::string_view field);
// The canonical text of a date, "YYYY-MM-DD": the only form that is compared or stored.
std::string date_text(const CivilDate& d);
// parse_date_field followed by date_text.
Result<std::string> canonical_date_field(std::string_view value, std::string_view field);

// Exactly three upper-case ASCII letters, else "invalid currency code '<code>'".
Status check_currency_format(std::string_view code);
// The format, then membership of the ISO 4217 list: CURRENCY_NOT_ISO:<code>.
Status validate_currency(std::string_view code);
// The 155 ISO 4217 codes, read once from the user interface's list module.
const std::vector<std::string>& iso_4217_codes();
// The codes quoted in the ISO_4217_CODES block of a list module's text; an error text (the
// program stops on it at first use) when a marker is missing.
std::expected<std::vector<std::string>, std::string> parse_iso_4217_codes(std::string_view source);

// A unit and a lease named together with a property must exist and belong to it, and the lease
// to the unit: NOT_FOUND:unit / NOT_FOUND:lease, UNIT_NOT_IN_PROPERTY, LEASE_NOT_IN_PROPERTY,
// LEASE_NOT_ON_UNIT, the unit checked first.
Status check_scope(sqlite3* db, std::string_view property_id, std::optional<std::string_view> unit_id,
                   std::optional<std::string_view> lease_id);

// The time zone of the organization (the oldest row); none without a row or on any failure.
std::optional<std::string> organization_time_zone(sqlite3* db);
// Today's date ("YYYY-MM-DD") in the named zone (trimmed, exact name), else the machine's own.
std::string today_in_time_zone(const std::optional<std::string>& zone);
// Today's date in the organization's time zone. Never fails.
std::string today_for_organization(sqlite3* db);
// True when `name` is exactly a zone name of the time-zone database the program carries.
bool is_known_time_zone(std::string_view name);
// The zone of that exact name in the time-zone database, or null.
const date::time_zone* find_time_zone(std::string_view name);
// Starts reading the time-zone database on a thread of its own (once per process; later calls do
// nothing). The first lookup of a zone reads the whole zone folder, a few milliseconds; a start
// calls this first, so that the page's first command does not wait for that read, or waits
// only for what is left of it. Every lookup gives what it gave before: the database is built once,
// under the library's own one-time initialization, and a lookup that comes while it is being
// built waits for it. The thread is joined at the end of the process.
void start_loading_time_zones();

// The organization (the row with the earliest created_at), or none when there is no row.
Result<std::optional<Organization>> load_organization(sqlite3* db);
// load_organization, with NOT_FOUND:organization when there is none.
Result<Organization> require_organization(sqlite3* db);
// Succeeds only for the usage profile "manager": PROFILE_MANAGER_REQUIRED otherwise.
Status require_manager_profile(std::string_view usage_profile);

}  // namespace qm
