#include "import/snapshot.h"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/owners.h"
#include "storage/query.h"
#include "storage/sqlite.h"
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

// The most bytes a text of `n` bytes takes once quoted: a control character becomes "\u00XX",
// an invalid byte the three bytes of U+FFFD.
constexpr size_t quoted_bound(size_t n) { return 6 * n + 2; }

// Writes the quoted text at `p` and answers the end. Most texts (identifiers, dates, codes)
// need no escape and are copied as they are; the others take the wire layer's own rules.
char* put_text(char* p, const char* s, size_t n) {
  bool plain = true;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
      plain = false;
      break;
    }
  }
  if (!plain) {
    std::string t;
    wire::append_string(std::string_view(s, n), t);
    std::memcpy(p, t.data(), t.size());
    return p + t.size();
  }
  *p++ = '"';
  if (n) std::memcpy(p, s, n);
  p += n;
  *p++ = '"';
  return p;
}

char* put(char* p, std::string_view s) {
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

constexpr size_t kMaxColumns = 16;  // the widest record here, a charge, has 12

// The columns of a statement as a record writes them: in ascending byte order of their keys, each
// with the text before its value ("{" for the first, "," for the others, then the quoted key and
// ":") and its column in the statement.
struct Layout {
  struct Member {
    const char* key;
    Kind kind;
    int col;
    std::string prefix;
  };
  std::vector<Member> members;
  size_t fixed = 0;  // the prefixes, the closing brace and a comma before the record

  explicit Layout(std::initializer_list<Column> columns, int first = 0) {
    int col = 0;
    for (const Column& c : columns) {
      if (col >= first && members.size() < kMaxColumns) members.push_back({c.key, c.kind, col, {}});
      ++col;
    }
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return std::string_view(a.key) < std::string_view(b.key); });
    for (size_t i = 0; i < members.size(); ++i) {
      std::string& prefix = members[i].prefix;
      prefix = i == 0 ? "{" : ",";
      wire::append_string(members[i].key, prefix);
      prefix += ':';
      fixed += prefix.size();
    }
    fixed += 2;
  }
};

// Asks that the untouched pages of a large buffer be given as huge pages, where the system gives
// them on request: tens of thousands of page faults fewer for an answer of tens of megabytes.
void huge_pages(char* buf, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const auto from = (reinterpret_cast<uintptr_t>(buf) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<uintptr_t>(buf) + size) & ~(kHuge - 1);
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Text written in pieces that are never moved once written: a long list grows by new pieces,
// each twice as large as the one before up to 8 MiB, and is copied once into the answer.
class Pieces {
 public:
  // Writes at most `bound` bytes through `write(char*) -> char* end`.
  template <class F>
  void write(size_t bound, F&& write) {
    if (parts_.empty() || parts_.back().capacity() - parts_.back().size() < bound) {
      const size_t last = parts_.empty() ? 128 : parts_.back().capacity();
      parts_.emplace_back();
      parts_.back().reserve(std::max(bound, std::min(2 * last, size_t{8} << 20)));
      huge_pages(parts_.back().data(), parts_.back().capacity());
    }
    std::string& s = parts_.back();
    const size_t at = s.size();
    s.resize_and_overwrite(at + bound, [&](char* buf, size_t) { return static_cast<size_t>(write(buf + at) - buf); });
    size_ += s.size() - at;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char* copy_to(char* p) const {
    for (const auto& s : parts_) p = put(p, s);
    return p;
  }

 private:
  std::vector<std::string> parts_;
  size_t size_ = 0;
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
Status append_record(sqlite3_stmt* st, const Layout& layout, Pieces& out, bool first,
                     std::string_view tail = {}, const Pieces* list = nullptr) {
  Cell cells[kMaxColumns];
  size_t bound = layout.fixed + tail.size() + (list ? list->size() + 1 : 0);
  for (size_t k = 0; k < layout.members.size(); ++k) {
    const Layout::Member& m = layout.members[k];
    Cell& c = cells[k];
    const int type = sqlite3_column_type(st, m.col);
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
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, m.col));
        c.bytes = static_cast<size_t>(sqlite3_column_bytes(st, m.col));
        c.text = p ? p : "";
        bound += quoted_bound(c.bytes);
        break;
      }
      case Kind::Int:
        if (type != SQLITE_INTEGER) return fail(mismatch(m.col, m.key, "an integer"));
        c.value = sqlite3_column_int64(st, m.col);
        bound += 20;
        break;
      case Kind::Flag:
        c.value = type == SQLITE_INTEGER ? sqlite3_column_int64(st, m.col) : -1;
        if (c.value != 0 && c.value != 1) return fail(mismatch(m.col, m.key, "a flag"));
        bound += 5;
        break;
    }
  }
  out.write(bound, [&](char* p) {
    if (!first) *p++ = ',';
    for (size_t k = 0; k < layout.members.size(); ++k) {
      const Layout::Member& m = layout.members[k];
      const Cell& c = cells[k];
      p = put(p, m.prefix);
      switch (m.kind) {
        case Kind::Text:
        case Kind::OptText:
          p = c.text ? put_text(p, c.text, c.bytes) : put(p, "null");
          break;
        case Kind::Int:
          p = std::to_chars(p, p + 20, c.value).ptr;
          break;
        case Kind::Flag:
          p = put(p, c.value == 1 ? "true" : "false");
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
// order.
Status append_records(sqlite3* db, const char* statement, const Layout& layout, Pieces& out) {
  bool first = true;
  return sql::each(db, statement, [&](const sql::Statement& r) -> Status {
    auto s = append_record(r.get(), layout, out, first);
    first = false;
    return s;
  });
}

Result<Pieces> records(sqlite3* db, const char* statement, const Layout& layout) {
  Pieces out;
  if (auto s = append_records(db, statement, layout, out); !s) return fail(s.error());
  return out;
}

Pieces text_pieces(std::string_view text) {
  Pieces p;
  p.write(text.size(), [&](char* at) { return put(at, text); });
  return p;
}

void append_opt(const std::optional<std::string>& v, std::string& out) {
  if (v) wire::append_string(*v, out);
  else out += "null";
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
  // The charges, the longest list and the first key, are written straight into the answer.
  Pieces charges;
  if (history) {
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
                            charges);
    if (!s) return fail(s.error());
  }
  auto payments = !history ? Result<Pieces>() : records(db,
      "SELECT id, lease_id, unit_id, property_id, amount_minor, received_on, reference, status FROM payments",
      Layout({{"id", Kind::Text},
              {"leaseId", Kind::OptText},
              {"unitId", Kind::OptText},
              {"propertyId", Kind::Text},
              {"amountMinor", Kind::Int},
              {"receivedOn", Kind::Text},
              {"reference", Kind::OptText},
              {"status", Kind::Text}}));
  if (!payments) return fail(payments.error());
  auto expenses = !expense_rows ? Result<Pieces>() : records(db,
      "SELECT id, property_id, incurred_on, amount_minor, description, voided_at IS NOT NULL FROM expenses",
      Layout({{"id", Kind::Text},
              {"propertyId", Kind::Text},
              {"incurredOn", Kind::Text},
              {"amountMinor", Kind::Int},
              {"description", Kind::Text},
              {"voided", Kind::Flag}}));
  if (!expenses) return fail(expenses.error());

  auto owner_list = query_owners(db, true);
  if (!owner_list) return fail(owner_list.error());
  std::string owners;
  for (const auto& o : *owner_list) {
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
  auto ownerships = records(db, "SELECT property_id, owner_id, starts_on, ends_on FROM property_ownerships",
                            Layout({{"propertyId", Kind::Text},
                                    {"ownerId", Kind::Text},
                                    {"startsOn", Kind::OptText},
                                    {"endsOn", Kind::OptText}}));
  if (!ownerships) return fail(ownerships.error());
  auto closings = records(db,
                          "SELECT c.owner_id, coalesce(trim(coalesce(o.first_name, '') || ' ' || o.name), o.name), "
                          "c.currency, c.period_start, c.period_end "
                          "FROM owner_closings c JOIN owners o ON o.id = c.owner_id WHERE c.cancelled_at IS NULL",
                          Layout({{"ownerId", Kind::Text},
                                  {"ownerName", Kind::Text},
                                  {"currency", Kind::Text},
                                  {"periodStart", Kind::Text},
                                  {"periodEnd", Kind::Text}}));
  if (!closings) return fail(closings.error());
  std::string countries;
  {
    auto s = sql::each(db, "SELECT iso2 FROM geo_countries ORDER BY iso2", [&](const sql::Statement& r) -> Status {
      sqlite3_stmt* st = r.get();
      if (sqlite3_column_type(st, 0) != SQLITE_TEXT) return fail(mismatch(0, "iso2", "text"));
      if (!countries.empty()) countries += ',';
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      wire::append_string(std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, 0))), countries);
      return {};
    });
    if (!s) return fail(s.error());
  }

  // The ten lists under their keys, in ascending byte order, copied once into the answer.
  const Pieces owner_text = text_pieces(owners), country_text = text_pieces(countries);
  const std::pair<const char*, const Pieces*> lists[] = {
      {"charges", &charges},        {"closings", &*closings},   {"countries", &country_text},
      {"expenses", &*expenses},     {"leases", &*leases},       {"owners", &owner_text},
      {"ownerships", &*ownerships}, {"payments", &*payments},   {"properties", &properties},
      {"tenants", &*tenants}};
  size_t size = 2;
  for (const auto& [key, list] : lists) size += std::strlen(key) + 6 + list->size();
  std::string out;
  out.resize_and_overwrite(size, [&](char* buf, size_t) {
    huge_pages(buf, size);
    char* p = buf;
    *p++ = '{';
    for (const auto& [key, list] : lists) {
      if (p != buf + 1) *p++ = ',';
      *p++ = '"';
      p = put(p, key);
      p = put(p, "\":[");
      p = list->copy_to(p);
      *p++ = ']';
    }
    *p++ = '}';
    return static_cast<size_t>(p - buf);
  });
  return out;
}

}  // namespace qm
