// Civil dates as the wire writes them: the lenient reading of a received text and the one
// canonical form ("YYYY-MM-DD") that is stored and compared.
#pragma once
#include <date/date.h>

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A civil date of the proleptic Gregorian calendar: "%Y-%m-%d" with one to four year digits (or a "+" and digits), one or two month and day
// digits, white space allowed before each number and nothing after the day. The date must exist
// and its year lie in 1..9999, the years with a four-digit canonical form (year 0 and negative
// years are refused: stored dates compare as text).
std::optional<date::year_month_day> parse_civil_date(std::string_view s);
// The canonical text of a date, "YYYY-MM-DD".
std::string civil_date_text(const date::year_month_day& d);
// The canonical text of a received date, or none when it does not read as one.
std::optional<std::string> canonical_civil_date(std::string_view s);

}  // namespace qm
