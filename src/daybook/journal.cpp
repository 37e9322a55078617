#include "daybook/journal.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>

#include "base/clock.h"
#include "base/text.h"
#include "daybook/balances.h"
#include "domain/common.h"
#include "domain/owners.h"
#include "domain/ownership.h"
#include "storage/query.h"
#include "storage/sqlite.h"
#include "wire/values.h"

namespace qm {

namespace {

// Lines inserted by one statement (9 parameters each, well under the engine's limit).
constexpr size_t kLinesPerInsert = 64;

std::string lines_insert_sql(size_t n) {
  std::string s =
      "INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor, unit_id, lease_id, "
      "memo) VALUES ";
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ", ";
    s += "(?, ?, ?, ?, ?, ?, ?, ?, ?)";
  }
  return s;
}

// The closing of `owner` (none: no guard) that holds `date` in `currency`, with its owner.
struct ClosedPeriod {
  std::string owner_id, start, end;
};

Result<std::optional<ClosedPeriod>> closed_period_of(sqlite3* db, const std::optional<std::string>& owner,
                                                     std::string_view currency, std::string_view date) {
  if (!owner) return std::optional<ClosedPeriod>{};
  return sql::first(db,
                    "SELECT period_start, period_end FROM owner_closings WHERE owner_id = ?1 AND currency = ?2 AND "
                    "cancelled_at IS NULL AND period_start <= ?3 AND period_end >= ?3 LIMIT 1",
                    *owner, currency, date, [&](const sql::Statement& st) {
                      return ClosedPeriod{*owner, st.text(0), st.text(1)};
                    });
}

// The roles whose lines a figure adds together: the treasury, the operating revenue, the expenses;
// every other role stands alone.
std::string_view sum_group(std::string_view role) {
  if (is_treasury_role(role)) return "treasury";
  if (role.ends_with("_revenue")) return "revenue";
  if (role.ends_with("_expense") || role.starts_with("expense_")) return "expense";
  return role;
}

// Whether the lines of `entry` keep the journal's totals in its currency, debit and credit apart
// for each group of roles, within the amounts the user interface holds exactly: every sum of lines
// that a figure adds (a month total, a lease's or an owner's balance) is then exact too.
Result<bool> within_exact_totals(sqlite3* db, const JournalEntryDraft& entry) {
  struct Sides {
    __int128 debit = 0, credit = 0;
  };
  std::map<std::string_view, Sides> groups;
  for (const auto& line : entry.lines) {
    auto& g = groups[sum_group(line.role)];
    g.debit += line.debit_minor;
    g.credit += line.credit_minor;
  }
  if (auto r = sql::each(db, "SELECT role, debit_minor, credit_minor FROM journal_role_totals WHERE currency = ?1",
                         entry.currency,
                         [&](const sql::Statement& row) {
                           const std::string role = row.text(0);
                           auto it = groups.find(sum_group(role));
                           if (it == groups.end()) return;
                           it->second.debit += row.int64(1);
                           it->second.credit += row.int64(2);
                         });
      !r)
    return fail(r.error());
  for (const auto& [group, sides] : groups)
    if (sides.debit > wire::kMaxAmountMinor || sides.credit > wire::kMaxAmountMinor) return false;
  return true;
}

}  // namespace

bool is_account_role(std::string_view role) {
  return std::find(kAccountRoles.begin(), kAccountRoles.end(), role) != kAccountRoles.end();
}

bool is_treasury_role(std::string_view role) { return role == "cash" || role == "bank" || role == "mobile_money"; }

Result<std::optional<std::string>> owner_of_property_on(sqlite3* db, std::string_view property_id,
                                                        std::string_view date) {
  auto row = sql::one<std::optional<std::string>>(db, "SELECT " + owner_at_date_sql("?1", "?2"), property_id, date);
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>{};
  return std::move(**row);
}

Result<std::string> post_journal_entry(sqlite3* db, std::string_view organization_id, const JournalEntryDraft& entry,
                                       std::optional<std::string_view> explicit_owner_id) {
  // 1 to 5: the entry itself, before anything is read or written.
  auto date = canonical_date_field(entry.entry_date, "entryDate");
  if (!date) return fail(date.error());
  if (auto c = check_currency_format(entry.currency); !c) return fail(c.error());
  if (entry.lines.size() < 2) return fail(invariant("a journal entry needs at least two lines"));
  int64_t debit = 0, credit = 0;
  for (const auto& line : entry.lines) {
    if (!is_account_role(line.role)) return fail(invariant("unknown account role '" + line.role + "'"));
    if (trim_unicode(line.account_code).empty()) return fail(invariant("account code required"));
    if (line.debit_minor < 0 || line.credit_minor < 0) return fail(invariant("negative journal amount"));
    if ((line.debit_minor != 0) == (line.credit_minor != 0))
      return fail(invariant("a line must be either debit or credit"));
    if (__builtin_add_overflow(debit, line.debit_minor, &debit) ||
        __builtin_add_overflow(credit, line.credit_minor, &credit))
      return fail(invariant("journal totals out of range"));
  }
  if (debit != credit || debit == 0)
    return fail(invariant("unbalanced entry: debit " + std::to_string(debit) + " \u2260 credit " +
                          std::to_string(credit)));

  // 6 and 7: the closed-period guard of the entry's owner.
  std::optional<std::string> owner;
  if (explicit_owner_id) {
    owner = std::string(*explicit_owner_id);
  } else if (entry.property_id) {
    auto found = owner_of_property_on(db, *entry.property_id, *date);
    if (!found) return fail(found.error());
    owner = std::move(*found);
  }
  auto closed = closed_period_of(db, owner, entry.currency, *date);
  if (!closed) return fail(closed.error());
  if (*closed) {
    const auto& c = **closed;
    auto o = get_owner(db, c.owner_id);
    std::string name = o ? o->display_name : c.owner_id;
    return fail(invariant("PERIOD_CLOSED:" + c.start + "|" + c.end + "|" + name));
  }
  auto exact = within_exact_totals(db, entry);
  if (!exact) return fail(exact.error());
  if (!*exact) return fail(invariant("AMOUNT_OUT_OF_RANGE:amountMinor"));

  // 8: the entry row.
  std::string id = new_id();
  if (auto r = sql::exec(db,
                         "INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, "
                         "source_type, source_id, currency, created_at, owner_id) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                         id, organization_id, entry.property_id, *date, entry.description, entry.source_type,
                         entry.source_id, entry.currency, now_timestamp(), explicit_owner_id);
      !r)
    return fail(r.error());

  // 9: the lines, in the record's order (several rows per statement keep that order).
  for (size_t first = 0; first < entry.lines.size(); first += kLinesPerInsert) {
    size_t n = std::min(kLinesPerInsert, entry.lines.size() - first);
    auto st = sql::Statement::prepare(db, lines_insert_sql(n));
    if (!st) return fail(st.error());
    int p = 1;
    for (size_t i = first; i < first + n; ++i) {
      const auto& line = entry.lines[i];
      st->bind(p, new_id())
          .bind(p + 1, id)
          .bind(p + 2, line.role)
          .bind(p + 3, line.account_code)
          .bind(p + 4, line.debit_minor)
          .bind(p + 5, line.credit_minor)
          .bind(p + 6, line.unit_id)
          .bind(p + 7, line.lease_id)
          .bind(p + 8, line.memo);
      p += 9;
    }
    if (auto r = st->run(); !r) return fail(r.error());
  }
  return id;
}

int64_t treasury_outflow_minor(const std::vector<JournalLineDraft>& lines) {
  int64_t total = 0;
  for (const auto& line : lines) {
    if (!is_treasury_role(line.role)) continue;
    // credit − debit, then added, each step saturating at the bounds.
    int64_t delta = 0;
    if (__builtin_sub_overflow(line.credit_minor, line.debit_minor, &delta))
      delta = line.credit_minor > line.debit_minor ? std::numeric_limits<int64_t>::max()
                                                   : std::numeric_limits<int64_t>::min();
    if (__builtin_add_overflow(total, delta, &total))
      total = delta > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return total;
}

std::string journal_owner_sql() {
  return "coalesce(e.owner_id, " + owner_at_date_sql("e.property_id", "e.entry_date") +
         ", CASE WHEN e.property_id IS NULL THEN (SELECT w.id FROM owners w WHERE w.is_self = 1 "
         "ORDER BY w.created_at LIMIT 1) END)";
}

namespace {

// The listing's conditions on the entry aliased `e` for the keys `filter` gives, in the order of
// its keys, each bound to the next numbered placeholder; `values` receives what to bind.
std::string journal_conditions(const JournalFilter& filter, std::vector<const std::string*>& values) {
  std::string sql;
  auto clause = [&](const std::optional<std::string>& v, std::string_view text) {
    if (!v) return;
    values.push_back(&*v);
    sql += text;
    sql += std::to_string(values.size());
  };
  clause(filter.from, " AND e.entry_date >= ?");
  clause(filter.to, " AND e.entry_date <= ?");
  clause(filter.property_id, " AND e.property_id = ?");
  clause(filter.currency, " AND e.currency = ?");
  clause(filter.owner_id, " AND " + journal_owner_sql() + " = ?");
  return sql;
}

// The columns of a listed line; the owner of an entry without a stored one is resolved as the
// rows are read, once per property and date, rather than by a subquery on every line.
constexpr std::string_view kJournalColumns =
    "SELECT e.id AS entry_id, e.entry_date, e.property_id, l.unit_id, l.lease_id, e.currency, l.role, "
    "l.account_code, l.debit_minor, l.credit_minor, e.source_type, e.source_id, e.description, l.memo, "
    "e.owner_id";

// Entries are numbered in the order they were written, and so are their lines.
constexpr std::string_view kJournalOrder = " ORDER BY e.entry_date, e.created_at, e.rowid, l.rowid";

// Calls `each` with every row of `st`, a statement of `kJournalColumns`, with its owner.
Status read_journal_rows(sqlite3* db, sql::Statement& st, const std::function<void(const JournalRow&)>& each) {
  JournalOwners owners(db);
  // One row, refilled for each line: its texts keep their room from line to line.
  JournalRow row;
  std::string previous_entry;
  std::optional<std::string> previous_owner;
  auto text = [](const sql::Statement& r, int i, std::string& to) {
    const unsigned char* p = sqlite3_column_text(r.get(), i);
    if (p) to.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(r.get(), i)));
    else to.clear();
  };
  auto opt_text = [&](const sql::Statement& r, int i, std::optional<std::string>& to) {
    if (r.is_null(i)) {
      to.reset();
      return;
    }
    if (!to) to.emplace();
    text(r, i, *to);
  };
  return st.each_row([&](const sql::Statement& r) -> Status {
    text(r, 0, row.entry_id);
    text(r, 1, row.entry_date);
    opt_text(r, 2, row.property_id);
    opt_text(r, 3, row.unit_id);
    opt_text(r, 4, row.lease_id);
    text(r, 5, row.currency);
    text(r, 6, row.role);
    text(r, 7, row.account_code);
    row.debit_minor = r.int64(8);
    row.credit_minor = r.int64(9);
    text(r, 10, row.source_type);
    text(r, 11, row.source_id);
    text(r, 12, row.description);
    opt_text(r, 13, row.memo);
    opt_text(r, 14, row.owner_id);
    if (!row.owner_id) {
      // Lines of one entry follow each other: the previous line's owner is this one's.
      if (!previous_entry.empty() && previous_entry == row.entry_id) {
        row.owner_id = previous_owner;
      } else {
        auto owner = owners.of(std::nullopt, row.property_id, row.entry_date);
        if (!owner) return fail(owner.error());
        row.owner_id = std::move(*owner);
      }
    }
    previous_entry = row.entry_id;
    previous_owner = row.owner_id;
    each(row);
    return {};
  });
}

Result<sql::Statement> prepare_bound(sqlite3* db, const std::string& sql, const std::vector<const std::string*>& values) {
  auto st = sql::Statement::prepare(db, sql);
  if (!st) return fail(st.error());
  for (size_t i = 0; i < values.size(); ++i) st->bind(static_cast<int>(i + 1), *values[i]);
  return st;
}

}  // namespace

Status for_each_journal_row(sqlite3* db, const JournalFilter& filter, const std::function<void(size_t)>& expected,
                            const std::function<void(const JournalRow&)>& each) {
  std::vector<const std::string*> values;
  const std::string where = " WHERE 1 = 1" + journal_conditions(filter, values);
  const std::string from = " FROM journal_entries e JOIN journal_lines l ON l.entry_id = e.id" + where;
  if (expected && !filter.owner_id) {
    // The rows are counted first (the indexes alone answer): room for them all is made at once
    // rather than moving every row each time the list grows.
    auto count = prepare_bound(db, "SELECT count(*)" + from, values);
    if (!count) return fail(count.error());
    auto counted = count->step();
    if (!counted) return fail(counted.error());
    if (*counted) expected(static_cast<size_t>(std::max<int64_t>(0, count->int64(0))));
  }
  auto st = prepare_bound(db, std::string(kJournalColumns) + from + std::string(kJournalOrder), values);
  if (!st) return fail(st.error());
  return read_journal_rows(db, *st, each);
}

Result<int64_t> for_each_journal_page_row(sqlite3* db, const JournalFilter& filter, const JournalPage& page,
                                          const std::function<void(const JournalRow&)>& each) {
  const int64_t offset = std::max<int64_t>(0, page.offset.value_or(0));
  const int64_t limit = std::clamp<int64_t>(page.limit.value_or(100), 1, 10'000);
  std::vector<const std::string*> values;
  const std::string where = " WHERE 1 = 1" + journal_conditions(filter, values);
  auto count = prepare_bound(db, "SELECT count(*) FROM journal_entries e" + where, values);
  if (!count) return fail(count.error());
  auto counted = count->step();
  if (!counted) return fail(counted.error());
  const int64_t total = *counted ? count->int64(0) : 0;
  if (offset >= total) return total;
  // The page's entries first, by the listing's order (which the date order index gives), then
  // their lines.
  auto st = prepare_bound(db,
                          std::string(kJournalColumns) + " FROM (SELECT e.rowid AS r FROM journal_entries e" + where +
                              " ORDER BY e.entry_date, e.created_at, e.rowid LIMIT ?" + std::to_string(values.size() + 1) +
                              " OFFSET ?" + std::to_string(values.size() + 2) +
                              ") AS p JOIN journal_entries e ON e.rowid = p.r JOIN journal_lines l ON l.entry_id = e.id" +
                              std::string(kJournalOrder),
                          values);
  if (!st) return fail(st.error());
  st->bind(static_cast<int>(values.size() + 1), limit).bind(static_cast<int>(values.size() + 2), offset);
  if (auto r = read_journal_rows(db, *st, each); !r) return fail(r.error());
  return total;
}

Result<std::vector<JournalRow>> journal_rows_query(sqlite3* db, const JournalFilter& filter) {
  std::vector<JournalRow> out;
  // Room for every row is made at once: a listing holds tens of thousands of rows.
  auto read = for_each_journal_row(
      db, filter, [&](size_t n) { out.reserve(n); }, [&](const JournalRow& row) { out.push_back(row); });
  if (!read) return fail(read.error());
  return out;
}

Result<std::vector<JournalSum>> journal_sums(sqlite3* db, const PeriodInput& period) {
  auto start = canonical_date_field(period.start, "start");
  if (!start) return fail(start.error());
  auto end = canonical_date_field(period.end, "end");
  if (!end) return fail(end.error());

  // The owner of every property on every date of its entries without a stored owner, by the
  // listing's expression, in one statement rather than one per property and date; keyed by the
  // property, a NUL and the date.
  std::unordered_map<std::string, std::optional<std::string>> owner_on;
  if (auto r = sql::each(db,
                         "SELECT k.p, k.d, " + owner_at_date_sql("k.p", "k.d") +
                             " FROM (SELECT DISTINCT e.property_id AS p, e.entry_date AS d FROM journal_entries e "
                             "WHERE e.owner_id IS NULL AND e.property_id IS NOT NULL) AS k",
                         [&](const sql::Statement& row) {
                           owner_on.emplace(row.text(0) + '\0' + row.text(1), row.opt_text(2));
                         });
      !r)
    return fail(r.error());

  // The lines in no order (sorting them costs more than the rest): each sum keeps the place of
  // its first line in the listing's order (entry date, posting time, entry, line), and the sums
  // are put in that order at the end.
  auto st = sql::Statement::prepare(
      db,
      "SELECT e.rowid, l.rowid, e.entry_date, e.created_at, e.property_id, e.currency, l.role, e.source_type, "
      "e.owner_id, l.debit_minor, l.credit_minor FROM journal_entries e JOIN journal_lines l ON l.entry_id = e.id");
  if (!st) return fail(st.error());

  struct First {
    std::string date, created_at;
    int64_t entry = 0, line = 0;
  };
  auto before = [](std::string_view date_a, std::string_view posted_a, int64_t entry_a, int64_t line_a,
                   const First& b) {
    if (date_a != b.date) return date_a < b.date;
    if (posted_a != b.created_at) return posted_a < b.created_at;
    if (entry_a != b.entry) return entry_a < b.entry;
    return line_a < b.line;
  };
  std::vector<JournalSum> out;
  std::vector<First> firsts;
  // A sum's place in `out` by its key: the part of the calendar, the side and each grouped text
  // with its length (a none apart from an empty text).
  std::unordered_map<std::string, size_t> places;
  std::string key;
  using Column = std::pair<const char*, int>;
  auto put = [&](Column c) {
    uint32_t len = c.first ? static_cast<uint32_t>(c.second) : UINT32_MAX;
    key.append(reinterpret_cast<const char*>(&len), sizeof len);
    if (c.first) key.append(c.first, static_cast<size_t>(c.second));
  };
  auto column = [](const sql::Statement& r, int i) -> Column {
    return {reinterpret_cast<const char*>(sqlite3_column_text(r.get(), i)), sqlite3_column_bytes(r.get(), i)};
  };
  auto view = [](Column c) { return std::string_view(c.first ? c.first : "", static_cast<size_t>(c.second)); };
  auto opt_text = [](Column c) {
    return c.first ? std::optional<std::string>(std::in_place, c.first, static_cast<size_t>(c.second)) : std::nullopt;
  };

  JournalOwners owners(db);
  auto self = owners.of(std::nullopt, std::nullopt, std::string());
  if (!self) return fail(self.error());
  const std::optional<std::string> self_owner = std::move(*self);
  auto as_column = [](const std::optional<std::string>& o) {
    return o ? Column{o->data(), static_cast<int>(o->size())} : Column{nullptr, 0};
  };

  std::string on;
  auto read = st->each_row([&](const sql::Statement& r) -> Status {
    const int64_t entry = r.int64(0), line = r.int64(1);
    const Column date = column(r, 2), created_at = column(r, 3), property = column(r, 4), currency = column(r, 5),
                 role = column(r, 6), source = column(r, 7), stored = column(r, 8);
    const int64_t debit = r.int64(9), credit = r.int64(10);
    // The entry's owner as the listing gives it: its stored one, else its property's on its date,
    // else (without a property) the self owner.
    Column owner = stored;
    if (!stored.first && !property.first) {
      owner = as_column(self_owner);
    } else if (!stored.first) {
      on.assign(view(property));
      on += '\0';
      on += view(date);
      auto it = owner_on.find(on);
      if (it == owner_on.end()) {
        // A line the first statement did not see: its owner is looked up alone.
        auto found = owners.of(std::nullopt, opt_text(property), std::string(view(date)));
        if (!found) return fail(found.error());
        it = owner_on.emplace(on, std::move(*found)).first;
      }
      owner = as_column(it->second);
    }
    const std::string_view day = view(date);
    key.clear();
    // Before the start, and up to the end: each statement of the period reads a line by these two
    // alone, so that they hold for every line of a sum even when the end comes before the start.
    key += static_cast<char>('a' + (day < *start ? 1 : 0) + (day <= *end ? 2 : 0));
    key += debit >= credit ? 'd' : 'c';
    put(currency);
    put(property);
    put(owner);
    put(role);
    put(source);
    auto [it, added] = places.try_emplace(key, out.size());
    if (added) {
      JournalSum& sum = out.emplace_back();
      sum.currency = std::string(view(currency));
      sum.property_id = opt_text(property);
      sum.owner_id = opt_text(owner);
      sum.role = std::string(view(role));
      sum.source_type = std::string(view(source));
      firsts.push_back({std::string(day), std::string(view(created_at)), entry, line});
    } else {
      First& first = firsts[it->second];
      const std::string_view posted = view(created_at);
      if (before(day, posted, entry, line, first)) {
        first.date.assign(day);
        first.created_at.assign(posted);
        first.entry = entry;
        first.line = line;
      }
    }
    JournalSum& sum = out[it->second];
    if (auto d = add_checked(sum.debit_minor, debit); !d) return d;
    if (auto c = add_checked(sum.credit_minor, credit); !c) return c;
    ++sum.lines;
    return {};
  });
  if (!read) return fail(read.error());

  std::vector<size_t> order(out.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const First& x = firsts[a];
    return before(x.date, x.created_at, x.entry, x.line, firsts[b]);
  });
  std::vector<JournalSum> sorted;
  sorted.reserve(out.size());
  for (size_t i : order) {
    sorted.push_back(std::move(out[i]));
    sorted.back().first_date = std::move(firsts[i].date);
  }
  return sorted;
}

Result<std::optional<std::string>> JournalOwners::of(const std::optional<std::string>& stored,
                                                     const std::optional<std::string>& property,
                                                     const std::string& date) {
  if (stored) return stored;
  if (!property) {
    if (!self_) {
      auto q = sql::one<std::optional<std::string>>(
          db_, "SELECT id FROM owners WHERE is_self = 1 ORDER BY created_at LIMIT 1");
      if (!q) return fail(q.error());
      self_ = q->value_or(std::nullopt);
    }
    return *self_;
  }
  auto key = std::make_pair(*property, date);
  auto it = by_property_.find(key);
  if (it == by_property_.end()) {
    auto found = owner_of_property_on(db_, *property, date);
    if (!found) return fail(found.error());
    it = by_property_.emplace(std::move(key), std::move(*found)).first;
  }
  return it->second;
}

// ---- CSV ------------------------------------------------------------------------------------

namespace {

// Unicode white space as a spreadsheet's number reading skips it, with the no-break spaces and
// the apostrophe used as group separators: the length of the one at `i`, or 0.
size_t skippable_at(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\'') return 1;
  size_t len = utf8_sequence_length(s, i);
  if (len < 2) return 0;
  uint32_t cp = 0;
  if (len == 2) cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
  else if (len == 3) cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
  else return 0;
  bool space = cp == 0x00A0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
               cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
  return space ? len : 0;
}

// A text a spreadsheet reads as a plain, possibly negative number: "-12", "1 234,5", "-3%".
bool is_numeric_text(std::string_view cell) {
  std::string t;
  for (size_t i = 0; i < cell.size();) {
    if (size_t n = skippable_at(cell, i)) {
      i += n;
      continue;
    }
    t += cell[i++];
  }
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (!digits()) return false;
  while (i < t.size() && (t[i] == '.' || t[i] == ',')) {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && t[i] == '%') ++i;
  return i == t.size();
}

void put_cell(std::string& out, std::string_view text) {
  std::string cell = protect_csv_cell(text);
  if (cell.find_first_of(";,\"\n\r") == std::string::npos) {
    out += cell;
    return;
  }
  out += '"';
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string protect_csv_cell(std::string_view cell) {
  if (cell.empty()) return std::string();
  char first = cell[0];
  if (first == '=' || first == '+' || first == '@' || first == '\t' || first == '\r' ||
      (first == '-' && !is_numeric_text(cell)))
    return "'" + std::string(cell);
  return std::string(cell);
}

std::string journal_csv(const std::vector<JournalRow>& rows, const std::map<std::string, std::string>* account_codes) {
  std::string out = "\xEF\xBB\xBF";
  out +=
      "entry_id;entry_date;property_id;unit_id;lease_id;currency;role;account_code;debit_minor;credit_minor;"
      "source_type;source_id;description;memo;posted_account_code\n";
  out.reserve(out.size() + rows.size() * 200);
  static const std::string empty;
  for (const auto& r : rows) {
    const std::string* code = &r.account_code;
    if (account_codes) {
      auto it = account_codes->find(r.role);
      if (it != account_codes->end()) code = &it->second;
    }
    put_cell(out, r.entry_id);
    out += ';';
    put_cell(out, r.entry_date);
    out += ';';
    put_cell(out, r.property_id.value_or(empty));
    out += ';';
    put_cell(out, r.unit_id.value_or(empty));
    out += ';';
    put_cell(out, r.lease_id.value_or(empty));
    out += ';';
    put_cell(out, r.currency);
    out += ';';
    put_cell(out, r.role);
    out += ';';
    put_cell(out, *code);
    out += ';';
    out += std::to_string(r.debit_minor);
    out += ';';
    out += std::to_string(r.credit_minor);
    out += ';';
    put_cell(out, r.source_type);
    out += ';';
    put_cell(out, r.source_id);
    out += ';';
    put_cell(out, r.description);
    out += ';';
    put_cell(out, r.memo.value_or(empty));
    out += ';';
    put_cell(out, r.account_code);
    out += '\n';
  }
  return out;
}

}  // namespace qm
