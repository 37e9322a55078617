/*
 * Turns a leniently written date into a checked calendar date and back into fixed-width text. The
 * reader moves one shared position from left to right through year, month and day, and answers
 * none at the first mismatch. The canonical form is the reader followed by the writer, so
 * "2026-3-7" becomes "2026-03-07".
 */
#include "base/civil_date.h"

#include <cstdio>

namespace qm {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads up to `max_digits` digits (at least one) at `pos`; the value saturates past 10^9.
bool read_number(std::string_view s, size_t& pos, size_t max_digits, long long& out) {
  size_t start = pos;
  long long v = 0;
  while (pos < s.size() && is_digit(s[pos]) && pos - start < max_digits) {
    // Later digits are still consumed but no longer added, so the value stays below 10^10 and a
    // long run cannot overflow.
    if (v < 1000000000LL) v = v * 10 + (s[pos] - '0');
    ++pos;
  }
  if (pos == start) return false;
  out = v;
  return true;
}

void skip_blanks(std::string_view s, size_t& pos) {
  while (pos < s.size() && is_blank(s[pos])) ++pos;
}

}  // namespace

std::optional<date::year_month_day> parse_civil_date(std::string_view s) {
  size_t pos = 0;
  long long year = 0, month = 0, day = 0;
  skip_blanks(s, pos);
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    // A negative year has no four-digit form; "-0" is year 0, refused below.
    const bool negative = s[pos] == '-';
    ++pos;
    // A signed year may have any number of digits: "+002026" reads as 2026, while "+12026" fails
    // the range check.
    if (!read_number(s, pos, std::string_view::npos, year)) return std::nullopt;
    if (negative) return std::nullopt;
  } else if (!read_number(s, pos, 4, year)) {
    return std::nullopt;
  }
  if (pos >= s.size() || s[pos] != '-') return std::nullopt;
  ++pos;
  skip_blanks(s, pos);
  if (!read_number(s, pos, 2, month)) return std::nullopt;
  if (pos >= s.size() || s[pos] != '-') return std::nullopt;
  ++pos;
  skip_blanks(s, pos);
  if (!read_number(s, pos, 2, day)) return std::nullopt;
  if (pos != s.size()) return std::nullopt;
  // This must come before the casts, as a saturated year would not fit an int.
  if (year < 1 || year > 9999) return std::nullopt;
  date::year_month_day d{date::year{static_cast<int>(year)}, date::month{static_cast<unsigned>(month)},
              date::day{static_cast<unsigned>(day)}};
  // Refuses month 13 or 2026-02-30, which pass the digit checks.
  if (!d.ok()) return std::nullopt;
  return d;
}

std::string civil_date_text(const date::year_month_day& d) {
  char out[48];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return out;
}

std::optional<std::string> canonical_civil_date(std::string_view s) {
  auto d = parse_civil_date(s);
  if (!d) return std::nullopt;
  return civil_date_text(*d);
}

}  // namespace qm
