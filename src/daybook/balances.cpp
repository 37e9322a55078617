#include "daybook/balances.h"

#include <date/date.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "base/civil_date.h"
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

std::string first_day(date::year_month m) { return civil_date_text(m / date::day{1}); }
std::string last_day(date::year_month m) { return civil_date_text(date::year_month_day{m / date::last}); }
// "YYYY-MM", as the month totals key their months.
std::string month_key(date::year_month m) { return first_day(m).substr(0, 7); }

// A sum of lines read from a row of either statement below, whose first columns are the stored
// owner, the property, a date (the entry's, or the month's first day), the role, the lease, the
// debit and credit sums and the earliest key.
RoleBalance read_balance(const sql::Statement& r) {
  RoleBalance b;
  b.property_id = r.opt_text(1);
  b.role = r.text(3);
  b.lease_id = r.opt_text(4);
  b.debit_minor = r.int64(5);
  b.credit_minor = r.int64(6);
  b.first_key = r.text(7);
  return b;
}

Status out_of_range() { return fail(AppError::sqlite("integer overflow", SQLITE_ERROR)); }

}  // namespace

Status add_checked(int64_t& total, int64_t v) {
  if (__builtin_add_overflow(total, v, &total)) return out_of_range();
  return {};
}

Status for_each_role_sum(sqlite3* db, std::string_view currency, const std::vector<std::string_view>& roles,
                         const std::optional<std::string>& from, const std::string& through,
                         const std::optional<std::string>& owner_id,
                         const std::function<Status(const RoleBalance&)>& each) {
  const std::string in = role_list(roles);
  auto to = parse_civil_date(through);
  if (in.empty() || !to) return {};
  std::optional<date::year_month_day> start;
  if (from) {
    start = parse_civil_date(*from);
    if (!start || *start > *to) return {};
  }
  // The whole months of the span: from `first_whole` (none: from the first) to `last_whole`.
  const date::year_month through_month = to->year() / to->month();
  const date::year_month last_whole =
      *to == date::year_month_day{through_month / date::last} ? through_month : through_month - date::months{1};
  std::optional<date::year_month> first_whole;
  if (start) {
    first_whole = start->year() / start->month();
    if (start->day() != date::day{1}) *first_whole += date::months{1};
  }
  const bool whole_months = !first_whole || *first_whole <= last_whole;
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
  auto read_lines = [&](const std::string& first, const std::string& last,
                        const std::optional<std::string>& property) -> Status {
    lines->reset();
    lines->bind(1, currency).bind(2, first).bind(3, last).bind(4, property);
    return lines->each_row([&](const sql::Statement& r) -> Status {
      RoleBalance b = read_balance(r);
      std::optional<std::string> owner;
      if (by_owner) {
        auto o = owners.of(r.opt_text(0), b.property_id, r.text(2));
        if (!o) return fail(o.error());
        owner = std::move(*o);
      }
      return emit(b, owner);
    });
  };

  if (whole_months) {
    const std::string first_month = first_whole ? month_key(*first_whole) : std::string();
    const std::string last_month = month_key(last_whole);
    const std::string span_end = last_day(last_whole);
    // The owner of a property over a span of days, when the same from its first day to its last:
    // no period of the property starts after the first day or ends before the last.
    auto stable = sql::Statement::prepare(
        db, "SELECT " + owner_at_date_sql("?1", "?2") +
                ", EXISTS (SELECT 1 FROM property_ownerships po WHERE po.property_id = ?1 AND ((po.starts_on > ?2 "
                "AND po.starts_on <= ?3) OR (po.ends_on >= ?2 AND po.ends_on < ?3)))");
    if (!stable) return fail(stable.error());
    // Its owner over [first, last]; none inside when it changes hands.
    auto owner_over = [&](const std::string& property, const std::string& first,
                          const std::string& last) -> Result<std::optional<std::optional<std::string>>> {
      stable->reset();
      stable->bind(1, property).bind(2, first).bind(3, last);
      auto row = stable->step();
      if (!row) return fail(row.error());
      std::optional<std::optional<std::string>> found;
      if (*row && stable->int64(1) == 0) found = stable->opt_text(0);
      return found;
    };
    // The whole months summed over the span, one row for each stored owner, property, role and
    // lease, in the columns of the lines' statement ('' read as none; no date). The index is in
    // the order of the grouping, so the engine adds them as it reads them.
    auto totals = sql::Statement::prepare(
        db,
        "SELECT nullif(owner_id, ''), nullif(property_id, ''), NULL, role, nullif(lease_id, ''), sum(debit_minor), "
        "sum(credit_minor), min(first_key), min(typeof(debit_minor) = 'integer' AND typeof(credit_minor) = 'integer') "
        "FROM journal_month_totals INDEXED BY journal_month_totals_owner_idx WHERE currency = ?1 AND role IN (" + in +
            ") AND month BETWEEN ?2 AND ?3 GROUP BY role, owner_id, property_id, lease_id");
    if (!totals) return fail(totals.error());
    // The sums of a property whose lines name no owner, kept until its owner over their months is
    // known, with the first of those months.
    struct Held {
      std::string first;
      std::vector<RoleBalance> sums;
    };
    std::map<std::string, Held> held;
    totals->bind(1, currency).bind(2, first_month).bind(3, last_month);
    auto read = totals->each_row([&](const sql::Statement& r) -> Status {
      // A total past the 64-bit range is no longer an integer.
      if (r.int64(8) == 0) return out_of_range();
      RoleBalance b = read_balance(r);
      if (!by_owner) return emit(b, std::nullopt);
      auto stored = r.opt_text(0);
      if (stored || !b.property_id) {
        // A stored owner, or the organization's own for lines of no property, whatever the date.
        auto o = owners.of(stored, std::nullopt, std::string());
        if (!o) return fail(o.error());
        return emit(b, *o);
      }
      Held& h = held[*b.property_id];
      std::string first = b.first_key.substr(0, 7) + "-01";
      if (h.first.empty() || first < h.first) h.first = std::move(first);
      h.sums.push_back(std::move(b));
      return {};
    });
    if (!read) return read;

    // A property that changed hands within the span is read again month by month: the months it
    // kept one owner from their sums, the others day by day from the lines.
    auto months = sql::Statement::prepare(
        db,
        "SELECT NULL, property_id, month || '-01', role, nullif(lease_id, ''), debit_minor, credit_minor, first_key, "
        "typeof(debit_minor) = 'integer' AND typeof(credit_minor) = 'integer' "
        "FROM journal_month_totals INDEXED BY journal_month_totals_owner_idx WHERE currency = ?1 AND role IN (" + in +
            ") AND owner_id = '' AND property_id = ?4 AND month BETWEEN ?2 AND ?3");
    if (!months) return fail(months.error());
    for (auto& [property, h] : held) {
      auto over = owner_over(property, h.first, span_end);
      if (!over) return fail(over.error());
      if (*over) {
        for (auto& b : h.sums)
          if (auto r = emit(b, **over); !r) return r;
        continue;
      }
      std::vector<std::string> changing;
      months->reset();
      months->bind(1, currency).bind(2, first_month).bind(3, last_month).bind(4, property);
      // (month's first day) → the owner all month long; none inside when it changes hands.
      std::map<std::string, std::optional<std::optional<std::string>>> month_owner;
      auto each_month = months->each_row([&](const sql::Statement& r) -> Status {
        if (r.int64(8) == 0) return out_of_range();
        RoleBalance b = read_balance(r);
        const std::string first = r.text(2);
        auto it = month_owner.find(first);
        if (it == month_owner.end()) {
          auto day = parse_civil_date(first);
          auto o = owner_over(property, first, last_day(day->year() / day->month()));
          if (!o) return fail(o.error());
          it = month_owner.emplace(first, std::move(*o)).first;
          if (!it->second) changing.push_back(first);
        }
        if (!it->second) return {};
        return emit(b, *it->second);
      });
      if (!each_month) return each_month;
      for (const auto& first : changing) {
        auto day = parse_civil_date(first);
        if (auto r = read_lines(first, last_day(day->year() / day->month()), property); !r) return r;
      }
    }
  }
  // The days of the months covered in part.
  if (!whole_months) return read_lines(*from, through, std::nullopt);
  if (start && start->day() != date::day{1})
    if (auto r = read_lines(*from, last_day(start->year() / start->month()), std::nullopt); !r) return r;
  if (through_month != last_whole) return read_lines(first_day(through_month), through, std::nullopt);
  return {};
}

}  // namespace qm
