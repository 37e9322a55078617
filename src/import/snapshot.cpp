#include "import/snapshot.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/owners.h"
#include "storage/query.h"
#include "storage/sqlite.h"
#include "wire/json_text.h"
#include "wire/wire.h"

namespace qm {

namespace {

// How a column becomes a value: text, text or null, a signed integer, or a 0/1 flag.
enum class Kind { Text, OptText, Int, Flag };

struct Column {
  const char* key;
  Kind kind;
};

AppError mismatch(int col, const char* key, const char* expected) {
  return AppError::sqlite("datatype mismatch: column " + std::to_string(col) + " (" + key + ") is not " + expected,
                          SQLITE_MISMATCH);
}

using wire::Pieces;

char* put(char* p, std::string_view s) {
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// "],\"", the key and "\":[" (or "{\"" for the first) around each list of the answer.
constexpr size_t kSeparator = 6;
// The answer's room before it is sized, and the room it is given beyond its estimate.
constexpr size_t kFirstRoom = size_t{64} << 10;
// The records of the long lists whose mean length sizes the answer.
constexpr size_t kSampleRows = 64;
constexpr size_t kMaxColumns = 16;  // the widest record here, a charge, has 12
// The text before a value ("{" or ",", the quoted key and ":") is copied as this many bytes
// whatever its length: a record asks for this much room beyond its longest form.
constexpr size_t kPrefixRoom = 32;

// The columns of a statement as a record writes them: in ascending byte order of their keys, each
// with the text before its value and its column in the statement.
struct Layout {
  struct Member {
    const char* key;
    Kind kind;
    int col;
    char prefix[kPrefixRoom];  // its first kPrefixRoom bytes
    size_t prefix_size;
    std::string long_prefix;  // the whole of a longer one
  };
  std::vector<Member> members;
  size_t fixed = 0;  // the prefixes, the closing brace, a comma before the record and the slack

  explicit Layout(std::initializer_list<Column> columns, int first = 0) {
    int col = 0;
    for (const Column& c : columns) {
      if (col >= first && members.size() < kMaxColumns) members.push_back({c.key, c.kind, col, {}, 0, {}});
      ++col;
    }
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return std::string_view(a.key) < std::string_view(b.key); });
    for (size_t i = 0; i < members.size(); ++i) {
      std::string prefix = i == 0 ? "{" : ",";
      wire::append_string(members[i].key, prefix);
      prefix += ':';
      members[i].prefix_size = prefix.size();
      std::memcpy(members[i].prefix, prefix.data(), std::min(prefix.size(), kPrefixRoom));
      if (prefix.size() > kPrefixRoom) members[i].long_prefix = prefix;
      fixed += prefix.size();
    }
    fixed += 2 + kPrefixRoom;
  }
};

// A column of the current row as its kind read it.
struct Cell {
  const char* text;  // null for a NULL
  size_t bytes;
  int64_t value;
};

// Appends the record of the current row (after a comma unless `first`): its members, then `tail`
// (members whose keys sort after every column's) followed by the records of `list` and "]" when
// there is one, inside one pair of braces; or answers the mismatch of the first member, in key
// order, whose value is of another type. The row's values are read first, so that the record is
// written at once into room enough for its longest form.
template <class Sink>
Status append_record(sqlite3_stmt* st, const Layout& layout, Sink& out, bool first, std::string_view tail = {},
                     const Pieces* list = nullptr) {
  Cell cells[kMaxColumns];
  size_t bound = layout.fixed + tail.size() + (list ? list->size() + 1 : 0);
  const size_t count = layout.members.size();
  for (size_t k = 0; k < count; ++k) {
    const Layout::Member& m = layout.members[k];
    Cell& c = cells[k];
    // One look at the column; its type, bytes and value are then read from the value itself.
    sqlite3_value* v = sqlite3_column_value(st, m.col);
    const int type = sqlite3_value_type(v);
    switch (m.kind) {
      case Kind::OptText:
        if (type == SQLITE_NULL) {
          c.text = nullptr;
          bound += 4;
          break;
        }
        [[fallthrough]];
      case Kind::Text: {
        if (type != SQLITE_TEXT)
          return fail(mismatch(m.col, m.key, m.kind == Kind::Text ? "text" : "text or null"));
        // The bytes as stored (the book is UTF-8): read as a blob, a text is not copied to be
        // given a terminating zero.
        const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
        c.bytes = static_cast<size_t>(sqlite3_value_bytes(v));
        c.text = p ? p : "";
        bound += wire::quoted_bound(c.bytes);
        break;
      }
      case Kind::Int:
        if (type != SQLITE_INTEGER) return fail(mismatch(m.col, m.key, "an integer"));
        c.value = sqlite3_value_int64(v);
        bound += 20;
        break;
      case Kind::Flag:
        c.value = type == SQLITE_INTEGER ? sqlite3_value_int64(v) : -1;
        if (c.value != 0 && c.value != 1) return fail(mismatch(m.col, m.key, "a flag"));
        bound += 5;
        break;
    }
  }
  out.write(bound, [&](char* p) {
    if (!first) *p++ = ',';
    for (size_t k = 0; k < count; ++k) {
      const Layout::Member& m = layout.members[k];
      const Cell& c = cells[k];
      if (m.prefix_size <= kPrefixRoom) [[likely]] {
        std::memcpy(p, m.prefix, kPrefixRoom);
        p += m.prefix_size;
      } else {
        p = put(p, m.long_prefix);
      }
      switch (m.kind) {
        case Kind::Text:
        case Kind::OptText:
          if (c.text) {
            p = wire::put_quoted(p, c.text, c.bytes);
          } else {
            std::memcpy(p, "null", 4);
            p += 4;
          }
          break;
        case Kind::Int:
          p = std::to_chars(p, p + 20, c.value).ptr;
          break;
        case Kind::Flag:
          if (c.value == 1) {
            std::memcpy(p, "true", 4);
            p += 4;
          } else {
            std::memcpy(p, "false", 5);
            p += 5;
          }
          break;
      }
    }
    p = put(p, tail);
    if (list) {
      p = list->copy_to(p);
      *p++ = ']';
    }
    *p++ = '}';
    return p;
  });
  return {};
}

// Appends to `out` the records of every row of `statement`, comma-separated, in the statement's
// order; `after_row(rows)` is called after each.
template <class Sink, class After>
Status append_records(sqlite3* db, const char* statement, const Layout& layout, Sink& out, After&& after_row) {
  size_t rows = 0;
  return sql::each(db, statement, [&](const sql::Statement& r) -> Status {
    auto s = append_record(r.get(), layout, out, rows == 0);
    if (s) after_row(++rows);
    return s;
  });
}

Result<Pieces> records(sqlite3* db, const char* statement, const Layout& layout) {
  Pieces out;
  if (auto s = append_records(db, statement, layout, out, [](size_t) {}); !s) return fail(s.error());
  return out;
}

Pieces text_pieces(std::string_view text) {
  Pieces p;
  p.append(text);
  return p;
}

// The highest row number of a table (`statement` reads it from the table's end alone), at least
// its number of rows: row numbers are distinct, and positive as no statement of ours gives one.
// It only sizes memory: 0 when it cannot be read.
size_t row_count_bound(sqlite3* db, const char* statement) {
  auto n = sql::one<std::optional<int64_t>>(db, statement);
  if (!n || !*n || !**n || ***n < 0) return 0;
  return static_cast<size_t>(***n);
}

void append_opt(const std::optional<std::string>& v, std::string& out) {
  if (v) wire::append_string(*v, out);
  else out += "null";
}

// The owners' records, comma-separated.
Pieces owner_records(const std::vector<Owner>& list) {
  std::string owners;
  for (const auto& o : list) {
    if (!owners.empty()) owners += ',';
    owners += "{\"archived\":";
    owners += o.archived_at ? "true" : "false";
    owners += ",\"displayName\":";
    wire::append_string(o.display_name, owners);
    owners += ",\"email\":";
    append_opt(o.email, owners);
    owners += ",\"firstName\":";
    append_opt(o.first_name, owners);
    owners += ",\"id\":";
    wire::append_string(o.id, owners);
    owners += ",\"kind\":";
    wire::append_string(o.kind, owners);
    owners += ",\"name\":";
    wire::append_string(o.name, owners);
    owners += '}';
  }
  return text_pieces(owners);
}

}  // namespace

Result<std::string> import_snapshot(sqlite3* db, std::optional<std::string_view> entity) {
  const bool history = !entity || *entity == "history";
  const bool expense_rows = !entity || *entity == "expenses";

  // Each property's units, in the statement's order, each record without its propertyId.
  std::unordered_map<std::string, Pieces> units;
  {
    const Layout layout({{"propertyId", Kind::Text},
                         {"id", Kind::Text},
                         {"label", Kind::Text},
                         {"unitType", Kind::Text},
                         {"occupancyStatus", Kind::Text},
                         {"archived", Kind::Flag}},
                        1);
    auto s = sql::each(db,
                       "SELECT property_id, id, label, unit_type, occupancy_status, archived_at IS NOT NULL "
                       "FROM property_units ORDER BY property_id, label",
                       [&](const sql::Statement& r) -> Status {
                         if (sqlite3_column_type(r.get(), 0) != SQLITE_TEXT)
                           return fail(mismatch(0, "propertyId", "text"));
                         Pieces& list = units[r.text(0)];
                         return append_record(r.get(), layout, list, list.empty());
                       });
    if (!s) return fail(s.error());
  }

  // Properties, each with its units under "units", the key that sorts after every column's.
  Pieces properties;
  {
    const Layout layout({{"id", Kind::Text},
                         {"name", Kind::Text},
                         {"category", Kind::Text},
                         {"propertyType", Kind::Text},
                         {"currency", Kind::Text},
                         {"countryCode", Kind::Text},
                         {"archived", Kind::Flag},
                         {"ownerId", Kind::OptText}});
    const Pieces none;
    auto s = sql::each(
        db,
        "SELECT p.id, p.name, p.category, p.property_type, p.currency, p.country_code, p.archived_at IS NOT NULL, "
        "(SELECT po.owner_id FROM property_ownerships po WHERE po.property_id = p.id AND po.ends_on IS NULL "
        "ORDER BY po.starts_on DESC LIMIT 1) "
        "FROM properties p ORDER BY p.name",
        [&](const sql::Statement& r) -> Status {
          // Property ids are unique: each list of units is handed to its one property.
          auto it = units.find(r.text(0));
          auto s = append_record(r.get(), layout, properties, properties.empty(), ",\"units\":[",
                                 it != units.end() ? &it->second : &none);
          if (it != units.end()) units.erase(it);
          return s;
        });
    if (!s) return fail(s.error());
  }

  auto tenants = records(db, "SELECT id, last_name, first_name, email, phone_e164, archived_at IS NOT NULL FROM tenants",
                         Layout({{"id", Kind::Text},
                                 {"lastName", Kind::Text},
                                 {"firstName", Kind::Text},
                                 {"email", Kind::OptText},
                                 {"phoneE164", Kind::OptText},
                                 {"archived", Kind::Flag}}));
  if (!tenants) return fail(tenants.error());
  auto leases = records(db,
                        "SELECT l.id, l.unit_id, l.tenant_id, u.property_id, l.status, l.starts_on, "
                        "coalesce(l.ends_on, substr(l.ended_at, 1, 10)), p.currency, l.contract_reference "
                        "FROM leases l JOIN property_units u ON u.id = l.unit_id "
                        "JOIN properties p ON p.id = u.property_id",
                        Layout({{"id", Kind::Text},
                                {"unitId", Kind::Text},
                                {"tenantId", Kind::Text},
                                {"propertyId", Kind::Text},
                                {"status", Kind::Text},
                                {"startsOn", Kind::Text},
                                {"endsOn", Kind::OptText},
                                {"currency", Kind::Text},
                                {"contractReference", Kind::OptText}}));
  if (!leases) return fail(leases.error());
  // The lists that come after the charges and the payments in the statements' order but between
  // them in the answer are read first, so that the two long lists can be written straight into
  // the answer, each where it belongs. Only reads happen and the connection is held throughout,
  // so the order changes no row; the answer to a failure stays that of the first statement, in
  // the order above, that fails: a failure here waits until the charges and payments have run.
  Status later = {};
  // Keeps the list that `r` read, or the failure.
  auto keep = [&](Result<Pieces> r, Pieces& list) {
    if (r) list = std::move(*r);
    else later = fail(r.error());
  };
  Pieces expenses, owners, ownerships, closings;
  if (expense_rows)
    keep(records(db, "SELECT id, property_id, incurred_on, amount_minor, description, voided_at IS NOT NULL FROM expenses",
                 Layout({{"id", Kind::Text},
                         {"propertyId", Kind::Text},
                         {"incurredOn", Kind::Text},
                         {"amountMinor", Kind::Int},
                         {"description", Kind::Text},
                         {"voided", Kind::Flag}})),
         expenses);
  if (later) {
    auto owner_list = query_owners(db, true);
    if (!owner_list) later = fail(owner_list.error());
    else owners = owner_records(*owner_list);
  }
  if (later)
    keep(records(db, "SELECT property_id, owner_id, starts_on, ends_on FROM property_ownerships",
                 Layout({{"propertyId", Kind::Text},
                         {"ownerId", Kind::Text},
                         {"startsOn", Kind::OptText},
                         {"endsOn", Kind::OptText}})),
         ownerships);
  if (later)
    keep(records(db,
                 "SELECT c.owner_id, coalesce(trim(coalesce(o.first_name, '') || ' ' || o.name), o.name), "
                 "c.currency, c.period_start, c.period_end "
                 "FROM owner_closings c JOIN owners o ON o.id = c.owner_id WHERE c.cancelled_at IS NULL",
                 Layout({{"ownerId", Kind::Text},
                         {"ownerName", Kind::Text},
                         {"currency", Kind::Text},
                         {"periodStart", Kind::Text},
                         {"periodEnd", Kind::Text}})),
         closings);
  Pieces countries;
  if (later) {
    auto s = sql::each(db, "SELECT iso2 FROM geo_countries ORDER BY iso2", [&](const sql::Statement& r) -> Status {
      sqlite3_stmt* st = r.get();
      if (sqlite3_column_type(st, 0) != SQLITE_TEXT) return fail(mismatch(0, "iso2", "text"));
      const auto* p = static_cast<const char*>(sqlite3_column_blob(st, 0));
      const auto n = static_cast<size_t>(sqlite3_column_bytes(st, 0));
      const bool first = countries.empty();
      countries.write(wire::quoted_bound(n) + 1, [&](char* at) {
        if (!first) *at++ = ',';
        return wire::put_quoted(at, p ? p : "", n);
      });
      return {};
    });
    if (!s) later = fail(s.error());
  }

  // The answer, in ascending byte order of its keys: the charges, the lists read above, the
  // payments, then the properties and the tenants.
  const std::pair<const char*, const Pieces*> between[] = {
      {"closings", &closings}, {"countries", &countries}, {"expenses", &expenses},
      {"leases", &*leases},    {"owners", &owners},       {"ownerships", &ownerships}};
  const std::pair<const char*, const Pieces*> after[] = {{"properties", &properties}, {"tenants", &*tenants}};
  size_t known = 2 + kSeparator + std::strlen("charges") + kSeparator + std::strlen("payments");
  if (later) {
    for (const auto& [key, list] : between) known += kSeparator + std::strlen(key) + list->size();
    for (const auto& [key, list] : after) known += kSeparator + std::strlen(key) + list->size();
  }
  std::string out;
  wire::GrowingText answer(out);
  auto put_key = [](char* p, const char* key) {
    p = put(p, "],\"");
    p = put(p, key);
    return put(p, "\":[");
  };
  auto put_lists = [&](std::span<const std::pair<const char*, const Pieces*>> lists) {
    size_t bound = 0;
    for (const auto& [key, list] : lists) bound += kSeparator + std::strlen(key) + list->size();
    answer.write(bound, [&](char* p) {
      for (const auto& [key, list] : lists) p = list->copy_to(put_key(p, key));
      return p;
    });
  };

  // Room for the whole answer, asked for once the first records of the two long lists tell their
  // length: the rows the two tables can hold at most, at half as much again as the mean record
  // so far, besides the lists already read. Too little room costs a copy, never an answer.
  answer.reserve(known + kFirstRoom);
  answer.write(kSeparator + std::strlen("charges"), [](char* p) { return put(p, "{\"charges\":["); });
  const size_t rows_bound = !history ? 0
                                     : row_count_bound(db, "SELECT max(rowid) FROM charges") +
                                           row_count_bound(db, "SELECT max(rowid) FROM payments");
  size_t long_rows = 0, long_bytes = 0;
  bool sized = !history;
  auto size_answer = [&] {
    if (sized || long_rows == 0) return;
    sized = true;
    const size_t mean = long_bytes / long_rows + 1;
    const size_t rest = rows_bound > long_rows ? rows_bound - long_rows : 0;
    answer.reserve(answer.size() + known + rest / 2 * 3 * mean + kFirstRoom);
  };
  // A long list's rows, its records starting at `from`: the answer is sized after the first few,
  // or at the list's end when it has fewer.
  struct Sample {
    size_t from, rows = 0;
  };
  auto sample_row = [&](Sample& list) {
    ++long_rows;
    if (++list.rows == kSampleRows) {
      long_bytes += answer.size() - list.from;
      size_answer();
    }
  };
  auto end_sample = [&](const Sample& list) {
    if (list.rows < kSampleRows) long_bytes += answer.size() - list.from;
    size_answer();
  };

  if (history) {
    Sample charges{answer.size()};
    auto s = append_records(db,
                            "SELECT id, lease_id, unit_id, property_id, category, description, due_date, period_start, "
                            "amount_minor, amount_paid_minor, status, currency FROM charges",
                            Layout({{"id", Kind::Text},
                                    {"leaseId", Kind::OptText},
                                    {"unitId", Kind::OptText},
                                    {"propertyId", Kind::Text},
                                    {"category", Kind::Text},
                                    {"description", Kind::Text},
                                    {"dueDate", Kind::Text},
                                    {"periodStart", Kind::OptText},
                                    {"amountMinor", Kind::Int},
                                    {"amountPaidMinor", Kind::Int},
                                    {"status", Kind::Text},
                                    {"currency", Kind::Text}}),
                            answer, [&](size_t) { sample_row(charges); });
    if (!s) return fail(s.error());
    end_sample(charges);
  }
  if (later) put_lists(between);
  answer.write(kSeparator + std::strlen("payments"), [&](char* p) { return put_key(p, "payments"); });
  if (history) {
    Sample payments{answer.size()};
    auto s = append_records(
        db, "SELECT id, lease_id, unit_id, property_id, amount_minor, received_on, reference, status FROM payments",
        Layout({{"id", Kind::Text},
                {"leaseId", Kind::OptText},
                {"unitId", Kind::OptText},
                {"propertyId", Kind::Text},
                {"amountMinor", Kind::Int},
                {"receivedOn", Kind::Text},
                {"reference", Kind::OptText},
                {"status", Kind::Text}}),
        answer, [&](size_t) { sample_row(payments); });
    if (!s) return fail(s.error());
  }
  if (!later) return fail(later.error());
  put_lists(after);
  answer.write(2, [](char* p) {
    *p++ = ']';
    *p++ = '}';
    return p;
  });
  return out;
}

}  // namespace qm
