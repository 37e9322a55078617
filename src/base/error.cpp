/*
 * Renders an error in three forms: the string for the user interface, the start-up text and a
 * diagnostic form. Only the first one interprets the message: a SQLite error is matched by its
 * text against known constraint failures and gets a stable code, a "|" and the original message.
 * For check and not-null failures the column name is also read from the message and put into the
 * code.
 */
#include "base/error.h"

#include "base/text.h"

#include <array>
#include <cctype>

namespace qm {

AppError invariant(std::string_view code) { return {AppError::Kind::Invariant, std::string(code), 0}; }

namespace {

bool contains(std::string_view m, std::string_view s) { return m.find(s) != std::string_view::npos; }

// Words that can precede the column in a check expression; in "length(trim(name)) > 0" the first
// two are passed over and "name" is taken.
constexpr std::array<std::string_view, 15> kSqlWords = {"length", "trim", "lower", "upper", "abs",
                                                          "coalesce", "is", "not", "null", "and",
                                                          "or", "in", "between", "like", "glob"};

bool is_token_char(unsigned char c) { return std::isalnum(c) || c == '.' || c == '_'; }

std::string ascii_lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// The camelCase column named by a check or not-null message, or empty.
std::string column_of(std::string_view m) {
  // The constraint's text starts after this marker, which is 7 characters long; without it no
  // column is named.
  auto at = m.find("failed:");
  if (at == std::string_view::npos) return {};
  std::string_view rest = m.substr(at + 7);
  // Where the marker occurs twice, only the text between the two is read.
  auto next = rest.find("failed:");
  if (next != std::string_view::npos) rest = rest.substr(0, next);
  rest = trim_unicode(rest);
  std::string_view candidate;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && !is_token_char(static_cast<unsigned char>(rest[i]))) ++i;
    size_t start = i;
    while (i < rest.size() && is_token_char(static_cast<unsigned char>(rest[i]))) ++i;
    // The end was reached without finding another token, so no candidate remains.
    if (i == start) break;
    std::string_view token = rest.substr(start, i - start);
    std::string lower = ascii_lower(token);
    bool skipped = false;
    // The whole lower-cased token is compared, so "NOT" is skipped but "notes" is not.
    for (auto w : kSqlWords) skipped = skipped || lower == w;
    if (!skipped) {
      candidate = token;
      break;
    }
  }
  if (candidate.empty()) return {};
  // Drops the table: "tenants.full_name" leaves "full_name", which the loop below turns into
  // "fullName".
  auto dot = candidate.rfind('.');
  std::string_view segment = dot == std::string_view::npos ? candidate : candidate.substr(dot + 1);
  // Numbers and capitalised names are not taken as columns; "0 < amount" stops at the token "0"
  // and yields none.
  if (segment.empty() || segment[0] < 'a' || segment[0] > 'z') return {};
  std::string out;
  bool upper_next = false;
  for (char c : segment) {
    if (c == '_') {
      upper_next = true;
      continue;
    }
    // Only a letter right after underscores changes: "line_2" becomes "line2".
    if (upper_next && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper_next = false;
    out += c;
  }
  return out;
}

std::string classify_sqlite(std::string_view m) {
  struct Rule {
    std::string_view a, b, code;
  };
  // The order matters, as the first match wins: the general UNIQUE rule must stay last or it would
  // hide the specific codes above it. "UNIQUE constraint failed: payments.receipt_number" thus
  // gives "CONFLICT:RECEIPT_NUMBER|" and the message.
  static constexpr Rule rules[] = {
      {"property_units.property_id, property_units.label", {}, "CONFLICT:UNIT_LABEL"},
      {"leases.unit_id", {}, "CONFLICT:ACTIVE_LEASE"},
      {"tenants_email_unique", "tenants.email", "CONFLICT:TENANT_EMAIL"},
      {"tenants_phone_unique", "tenants.phone_e164", "CONFLICT:TENANT_PHONE"},
      {"charges.lease_id, charges.category, charges.period_start", {}, "CONFLICT:CHARGE_PERIOD"},
      {"charges.parent_charge_id", {}, "CONFLICT:LATE_FEE"},
      {"payments.idempotency_key", {}, "CONFLICT:PAYMENT_DUPLICATE"},
      {"payments.receipt_number", {}, "CONFLICT:RECEIPT_NUMBER"},
      {"fx_rates", {}, "CONFLICT:FX_RATE"},
      {"UNIQUE constraint failed", {}, "CONFLICT:UNIQUE"},
  };
  // Either pattern is enough. A rule without a second one must skip that test, since searching for
  // an empty text succeeds in any message.
  for (const auto& r : rules)
    if (contains(m, r.a) || (!r.b.empty() && contains(m, r.b))) return std::string(r.code) + "|" + std::string(m);
  if (contains(m, "CHECK constraint failed")) return constraint_error_with_column("INVALID:CHECK", m);
  if (contains(m, "NOT NULL constraint failed")) return constraint_error_with_column("INVALID:REQUIRED", m);
  if (contains(m, "FOREIGN KEY constraint failed")) return "INVALID:REFERENCE|" + std::string(m);
  if (contains(m, "append-only") || contains(m, "immutable") || contains(m, "never deleted"))
    return "APPEND_ONLY|" + std::string(m);
  // An unrecognised message still reaches the interface, under the general code.
  return "SQLITE|" + std::string(m);
}

}  // namespace

// With "INVALID:CHECK" and "CHECK constraint failed: length(full_name) > 0" the result starts with
// "INVALID:CHECK:fullName|"; when no column is found the code is followed directly by "|".
std::string constraint_error_with_column(std::string_view code, std::string_view message) {
  std::string column = column_of(message);
  std::string out(code);
  if (!column.empty()) out += ":" + column;
  out += "|";
  out += message;
  return out;
}

// Code errors already hold the complete string and pass unchanged, whereas the other kinds get a
// prefix without a space after the colon. The switch has no default, so compilers can warn about a
// kind that is not handled.
std::string app_error_to_wire(const AppError& e) {
  switch (e.kind) {
    case AppError::Kind::Sqlite: return classify_sqlite(e.text);
    case AppError::Kind::Io: return "IO:" + e.text;
    case AppError::Kind::Json: return "INTERNAL:json " + e.text;
    case AppError::Kind::Invariant: return "INVARIANT:" + e.text;
    case AppError::Kind::NotFound: return "NOT_FOUND:" + e.text;
    case AppError::Kind::Code: return e.text;
    case AppError::Kind::Poisoned: return "INTERNAL:lock";
  }
  return e.text;
}

std::string app_error_text(const AppError& e) {
  switch (e.kind) {
    case AppError::Kind::Sqlite: return "SQLITE: " + e.text;
    case AppError::Kind::Io: return "IO: " + e.text;
    case AppError::Kind::Json: return "JSON: " + e.text;
    case AppError::Kind::Invariant: return "INVARIANT: " + e.text;
    case AppError::Kind::NotFound: return "NOT_FOUND: " + e.text;
    case AppError::Kind::Code: return "CODE: " + e.text;
    case AppError::Kind::Poisoned: return "LOCK_POISONED";
  }
  return e.text;
}

std::string app_error_debug(const AppError& e) {
  // Indexed by the value of the kind, so the names must stay in the order of the enum; a kind
  // added there needs its name at the same place here.
  static constexpr std::string_view names[] = {"Sqlite", "Io", "Json", "Invariant", "NotFound", "Code", "Poisoned"};
  std::string name(names[static_cast<int>(e.kind)]);
  if (e.kind == AppError::Kind::Poisoned) return name;
  return name + "(\"" + e.text + "\")";
}

}  // namespace qm
