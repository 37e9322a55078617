#include "daybook/balances.h"

#include <date/date.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "base/civil_date.h"
#include "daybook/journal.h"
#include "domain/ownership.h"
#include "storage/query.h"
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

// The number of months from `a` to `b` ("YYYY-MM", `a` first).
int months_between(std::string_view a, std::string_view b) {
  auto num = [](std::string_view m) { return std::stoi(std::string(m.substr(0, 4))) * 12 + std::stoi(std::string(m.substr(5, 2))); };
  return num(b) - num(a);
}

// The sums over every month up to `last_month` ("YYYY-MM") of the roles `in` (a quoted list) in
// `currency` that can be `owner_id`'s: those kept under its name, those of the properties it ever
// held (kept under no owner), and, when it is the organization's own owner, those of no property
// and no owner. One sum for each stored owner, property, role and lease, as the month totals
// would add them up, handed to `take` with the stored owner. Each property's sums come from its
// months up to `last_month`, or from its totals over every month less its months after, whichever
// reads fewer months.
Status owner_whole_month_sums(sqlite3* db, std::string_view currency, const std::string& in,
                              const std::string& owner_id, const std::string& last_month, JournalOwners& owners,
                              const std::function<Status(RoleBalance, const std::optional<std::string>&)>& take) {
  auto self = owners.of(std::nullopt, std::nullopt, std::string());
  if (!self) return fail(self.error());
  // (stored owner, property), '' for none.
  std::vector<std::pair<std::string, std::string>> groups;
  if (auto r = sql::each(db, "SELECT DISTINCT property_id FROM property_ownerships WHERE owner_id = ?1 ORDER BY 1",
                         owner_id, [&](const sql::Statement& r) { groups.emplace_back("", r.text(0)); });
      !r)
    return r;
  if (*self == owner_id) groups.emplace_back("", "");
  const std::string columns =
      "SELECT role, lease_id, sum(debit_minor), sum(credit_minor), min(first_key), "
      "min(typeof(debit_minor) = 'integer' AND typeof(credit_minor) = 'integer') ";
  const std::string from = "FROM journal_month_totals INDEXED BY journal_month_totals_property_month_idx "
                           "WHERE currency = ?1 AND owner_id = ?2 AND property_id = ?3 AND role IN (" + in + ") ";
  auto before = sql::Statement::prepare(db, columns + from + "AND month <= ?4 GROUP BY role, lease_id");
  auto after = sql::Statement::prepare(db, columns + from + "AND month > ?4 GROUP BY role, lease_id");
  auto whole = sql::Statement::prepare(
      db, "SELECT role, lease_id, debit_minor, credit_minor, first_key, "
          "typeof(debit_minor) = 'integer' AND typeof(credit_minor) = 'integer' FROM journal_key_totals "
          "WHERE currency = ?1 AND owner_id = ?2 AND property_id = ?3 AND role IN (" + in + ") "
          "AND substr(first_key, 1, 7) <= ?4");
  // The sums kept under the owner's name, of any property: few lines (an owner's own movements).
  auto stored = sql::Statement::prepare(
      db, "SELECT property_id, role, lease_id, sum(debit_minor), sum(credit_minor), min(first_key), "
          "min(typeof(debit_minor) = 'integer' AND typeof(credit_minor) = 'integer') FROM journal_month_totals "
          "INDEXED BY journal_month_totals_property_month_idx WHERE currency = ?1 AND owner_id = ?2 AND role IN (" +
              in + ") AND month <= ?3 GROUP BY property_id, role, lease_id");
  for (auto* st : {&before, &after, &whole, &stored})
    if (!*st) return fail(st->error());
  auto balance = [](std::string_view property, const sql::Statement& r, int c) {
    RoleBalance b;
    if (!property.empty()) b.property_id = std::string(property);
    b.role = r.text(c);
    if (auto lease = r.text(c + 1); !lease.empty()) b.lease_id = std::move(lease);
    b.debit_minor = r.int64(c + 2);
    b.credit_minor = r.int64(c + 3);
    b.first_key = r.text(c + 4);
    return b;
  };

  stored->bind(1, currency).bind(2, owner_id).bind(3, last_month);
  if (auto r = stored->each_row([&](const sql::Statement& r) -> Status {
        if (r.int64(6) == 0) return out_of_range();
        return take(balance(r.text(0), r, 1), owner_id);
      });
      !r)
    return r;

  // The first and last month of the journal in the currency, one seek each for every role: which
  // side of the span's end has fewer months.
  std::string first, last;
  auto ends = sql::Statement::prepare(
      db, "SELECT (SELECT min(month) FROM journal_month_totals WHERE currency = ?1 AND role = ?2), "
          "(SELECT max(month) FROM journal_month_totals WHERE currency = ?1 AND role = ?2)");
  if (!ends) return fail(ends.error());
  for (std::string_view role : kMonthTotalRoles) {
    if (in.find("'" + std::string(role) + "'") == std::string::npos) continue;
    ends->reset();
    ends->bind(1, currency).bind(2, role);
    auto row = ends->step();
    if (!row) return fail(row.error());
    if (!*row || ends->is_null(0)) continue;
    if (first.empty() || ends->text(0) < first) first = ends->text(0);
    if (last.empty() || ends->text(1) > last) last = ends->text(1);
  }
  if (first.empty() || first > last_month) return {};
  const bool all_before = last <= last_month;
  const bool forward = !all_before && months_between(first, last_month) < months_between(last_month, last);
  for (const auto& [owner, property] : groups) {
    const std::optional<std::string> none;
    if (forward) {
      before->reset();
      before->bind(1, currency).bind(2, owner).bind(3, property).bind(4, last_month);
      if (auto r = before->each_row([&](const sql::Statement& r) -> Status {
            if (r.int64(5) == 0) return out_of_range();
            return take(balance(property, r, 0), none);
          });
          !r)
        return r;
      continue;
    }
    // Every month (less those after the span, when there are any): (role, lease) → what the
    // months after add up to.
    std::map<std::pair<std::string, std::string>, std::pair<int64_t, int64_t>> later;
    if (!all_before) {
      after->reset();
      after->bind(1, currency).bind(2, owner).bind(3, property).bind(4, last_month);
      if (auto r = after->each_row([&](const sql::Statement& r) -> Status {
            if (r.int64(5) == 0) return out_of_range();
            later[{r.text(0), r.text(1)}] = {r.int64(2), r.int64(3)};
            return {};
          });
          !r)
        return r;
    }
    whole->reset();
    whole->bind(1, currency).bind(2, owner).bind(3, property).bind(4, last_month);
    if (auto r = whole->each_row([&](const sql::Statement& r) -> Status {
          if (r.int64(5) == 0) return out_of_range();
          RoleBalance b = balance(property, r, 0);
          if (auto it = later.find({r.text(0), r.text(1)}); it != later.end()) {
            // Parts of the same sums of amounts of 0 or more: the differences stay in range.
            b.debit_minor -= it->second.first;
            b.credit_minor -= it->second.second;
          }
          return take(std::move(b), none);
        });
        !r)
      return r;
  }
  return {};
}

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
    // One sum of the whole months, with the stored owner it was kept under.
    auto take = [&](RoleBalance b, const std::optional<std::string>& stored) -> Status {
      if (!by_owner) return emit(b, std::nullopt);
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
    };
    Status read;
    if (by_owner && !first_whole) {
      // Since the first line, for one owner: only the sums that can be theirs (those kept under
      // their name, those of the properties they ever held, and, for the organization's own owner,
      // those of no property), each from the months on the shorter side of the span's end.
      read = owner_whole_month_sums(db, currency, in, *owner_id, last_month, owners, take);
    } else {
      totals->bind(1, currency).bind(2, first_month).bind(3, last_month);
      read = totals->each_row([&](const sql::Statement& r) -> Status {
        // A total past the 64-bit range is no longer an integer.
        if (r.int64(8) == 0) return out_of_range();
        return take(read_balance(r), r.opt_text(0));
      });
    }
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
