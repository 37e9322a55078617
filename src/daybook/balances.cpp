#include "daybook/balances.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "daybook/journal.h"
#include "domain/ownership.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// The quoted list of the balance roles among `roles`, for an IN (…): the texts come from the
// fixed list, never from the caller.
std::string role_list(const std::vector<std::string_view>& roles) {
  std::string out;
  for (std::string_view known : kMonthTotalRoles) {
    if (std::find(roles.begin(), roles.end(), known) == roles.end()) continue;
    if (!out.empty()) out += ", ";
    out += "'" + std::string(known) + "'";
  }
  return out;
}

// The last day of the month "YYYY-MM".
std::string last_day_of(const std::string& month) {
  int y = std::stoi(month.substr(0, 4)), m = std::stoi(month.substr(5, 2));
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDays[m - 1];
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) days = 29;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s-%02d", month.c_str(), days);
  return buf;
}

// The month after, and the month before, "YYYY-MM".
std::string month_after(const std::string& month, int step) {
  int y = std::stoi(month.substr(0, 4)), m = std::stoi(month.substr(5, 2)) + step;
  if (m > 12) m = 1, ++y;
  if (m < 1) m = 12, --y;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
  return buf;
}

std::optional<std::string> none_if_empty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

Status out_of_range() { return fail(AppError::sqlite("integer overflow", SQLITE_ERROR)); }

}  // namespace

Status for_each_role_sum(sqlite3* db, std::string_view currency, const std::vector<std::string_view>& roles,
                         const std::optional<std::string>& from, const std::string& through,
                         const std::optional<std::string>& owner_id,
                         const std::function<Status(const RoleBalance&)>& each) {
  const std::string in = role_list(roles);
  if (in.empty() || through.size() != 10 || (from && (from->size() != 10 || *from > through))) return {};
  // The whole months of the span, from `first_whole` to `last_whole` ("" : from the first).
  const std::string through_month = through.substr(0, 7);
  const std::string last_whole =
      through == last_day_of(through_month) ? through_month : month_after(through_month, -1);
  std::string first_whole;
  if (from) first_whole = from->ends_with("-01") ? from->substr(0, 7) : month_after(from->substr(0, 7), 1);
  const bool whole_months = first_whole <= last_whole;
  const bool by_owner = owner_id.has_value();
  JournalOwners owners(db);

  auto emit = [&](RoleBalance& b, const std::optional<std::string>& owner) -> Status {
    if (by_owner) {
      if (owner != owner_id) return {};
      b.owner_id = owner;
    }
    return each(b);
  };

  // The lines of the entries of the currency between two dates, summed by stored owner, property,
  // date, role and lease; with a property, only its entries that name no owner.
  auto lines = sql::Statement::prepare(
      db,
      "SELECT e.owner_id, e.property_id, e.entry_date, l.role, CASE WHEN l.role = 'tenant_receivable' THEN l.lease_id "
      "END AS lease, sum(l.debit_minor), sum(l.credit_minor), "
      "min(e.entry_date || e.created_at || printf('%020d', e.rowid)) "
      "FROM journal_entries e INDEXED BY journal_entries_currency_date_idx JOIN journal_lines l ON l.entry_id = e.id "
      "WHERE e.currency = ?1 AND e.entry_date BETWEEN ?2 AND ?3 AND (?4 IS NULL OR (e.property_id = ?4 AND "
      "e.owner_id IS NULL)) AND +l.role IN (" + in + ") "
      "GROUP BY e.owner_id, e.property_id, e.entry_date, l.role, lease");
  if (!lines) return fail(lines.error());
  auto read_lines = [&](const std::string& from, const std::string& to,
                        const std::optional<std::string>& property) -> Status {
    lines->reset();
    lines->bind(1, currency).bind(2, from).bind(3, to).bind(4, property);
    return lines->each_row([&](const sql::Statement& r) -> Status {
      RoleBalance b;
      b.property_id = r.opt_text(1);
      b.role = r.text(3);
      b.lease_id = r.opt_text(4);
      b.debit_minor = r.int64(5);
      b.credit_minor = r.int64(6);
      b.first_key = r.text(7);
      std::optional<std::string> owner;
      if (by_owner) {
        auto o = owners.of(r.opt_text(0), b.property_id, r.text(2));
        if (!o) return fail(o.error());
        owner = std::move(*o);
      }
      return emit(b, owner);
    });
  };

  // The owner of a property over a whole month, when the same from its first day to its last:
  // no period of the property starts after the first day or ends before the last.
  auto stable = sql::Statement::prepare(
      db, "SELECT " + owner_at_date_sql("?1", "?2") +
              ", EXISTS (SELECT 1 FROM property_ownerships po WHERE po.property_id = ?1 AND ((po.starts_on > ?2 AND "
              "po.starts_on <= ?3) OR (po.ends_on >= ?2 AND po.ends_on < ?3)))");
  if (!stable) return fail(stable.error());
  // (property, month) → the owner all month long; none inside when the owner changes in it.
  std::map<std::pair<std::string, std::string>, std::optional<std::optional<std::string>>> month_owner;
  std::set<std::pair<std::string, std::string>> changing;

  // The whole months.
  auto totals = sql::Statement::prepare(
      db,
      "SELECT owner_id, property_id, role, lease_id, month, debit_minor, credit_minor, first_key, "
      "typeof(debit_minor) = 'integer' AND typeof(credit_minor) = 'integer' "
      "FROM journal_month_totals WHERE currency = ?1 AND role IN (" + in + ") AND month BETWEEN ?2 AND ?3");
  if (!totals) return fail(totals.error());
  totals->bind(1, currency).bind(2, first_whole).bind(3, whole_months ? last_whole : std::string());
  auto read = totals->each_row([&](const sql::Statement& r) -> Status {
    // A total past the 64-bit range is no longer an integer.
    if (r.int64(8) == 0) return out_of_range();
    RoleBalance b;
    std::string stored = r.text(0), property = r.text(1), m = r.text(4);
    b.property_id = none_if_empty(property);
    b.role = r.text(2);
    b.lease_id = none_if_empty(r.text(3));
    b.debit_minor = r.int64(5);
    b.credit_minor = r.int64(6);
    b.first_key = r.text(7);
    std::optional<std::string> owner;
    if (by_owner) {
      if (!stored.empty() || property.empty()) {
        auto o = owners.of(none_if_empty(stored), std::nullopt, m + "-01");
        if (!o) return fail(o.error());
        owner = std::move(*o);
      } else {
        auto key = std::make_pair(property, m);
        auto it = month_owner.find(key);
        if (it == month_owner.end()) {
          stable->reset();
          stable->bind(1, property).bind(2, m + "-01").bind(3, last_day_of(m));
          auto row = stable->step();
          if (!row) return fail(row.error());
          std::optional<std::optional<std::string>> found;
          if (*row && stable->int64(1) == 0) found = stable->opt_text(0);
          it = month_owner.emplace(key, found).first;
        }
        if (!it->second) {
          changing.insert(key);
          return {};
        }
        owner = *it->second;
      }
    }
    return emit(b, owner);
  });
  if (!read) return read;
  // The months in which a property changed hands, day by day.
  for (const auto& [property, m] : changing)
    if (auto r = read_lines(m + "-01", last_day_of(m), property); !r) return r;
  // The days of the months covered in part.
  if (!whole_months) return read_lines(from.value_or(""), through, std::nullopt);
  if (from && *from < first_whole + "-01")
    if (auto r = read_lines(*from, last_day_of(from->substr(0, 7)), std::nullopt); !r) return r;
  if (through > last_day_of(last_whole)) return read_lines(through_month + "-01", through, std::nullopt);
  return {};
}

}  // namespace qm
