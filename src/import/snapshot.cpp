#include "import/snapshot.h"

#include <algorithm>
#include <charconv>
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

void append_int(int64_t v, std::string& out) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void append_text(sqlite3_stmt* st, int i, std::string& out) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  wire::append_string(std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i))), out);
}

// Appends the JSON value of column `i` as its kind reads it, or answers the mismatch of a value
// of another type.
Status append_value(sqlite3_stmt* st, int i, const Column& c, std::string& out) {
  const int type = sqlite3_column_type(st, i);
  switch (c.kind) {
    case Kind::Text:
      if (type != SQLITE_TEXT) return fail(mismatch(i, c.key, "text"));
      append_text(st, i, out);
      return {};
    case Kind::OptText:
      if (type == SQLITE_NULL) {
        out += "null";
        return {};
      }
      if (type != SQLITE_TEXT) return fail(mismatch(i, c.key, "text or null"));
      append_text(st, i, out);
      return {};
    case Kind::Int:
      if (type != SQLITE_INTEGER) return fail(mismatch(i, c.key, "an integer"));
      append_int(sqlite3_column_int64(st, i), out);
      return {};
    case Kind::Flag: {
      const int64_t v = type == SQLITE_INTEGER ? sqlite3_column_int64(st, i) : -1;
      if (v != 0 && v != 1) return fail(mismatch(i, c.key, "a flag"));
      out += v == 1 ? "true" : "false";
      return {};
    }
  }
  return fail(mismatch(i, c.key, "readable"));
}

// The columns of a statement as a record writes them: in ascending byte order of their keys, each
// with its `"key":` prefix and its column in the statement.
struct Layout {
  struct Member {
    std::string_view key;
    std::string prefix;
    int col;
  };
  std::vector<Member> members;
  explicit Layout(const std::vector<Column>& columns, int first = 0) {
    for (int i = first; i < static_cast<int>(columns.size()); ++i) {
      std::string prefix;
      wire::append_string(columns[static_cast<size_t>(i)].key, prefix);
      prefix += ':';
      members.push_back({columns[static_cast<size_t>(i)].key, std::move(prefix), i});
    }
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
  }
};

// Appends the record of the current row: its members, then what `tail` adds (the keys that sort
// after every column's), inside one pair of braces.
template <class Tail>
Status append_record(sqlite3_stmt* st, const std::vector<Column>& columns, const Layout& layout, std::string& out,
                     Tail&& tail) {
  out += '{';
  bool first = true;
  for (const auto& m : layout.members) {
    if (!first) out += ',';
    first = false;
    out += m.prefix;
    if (auto s = append_value(st, m.col, columns[static_cast<size_t>(m.col)], out); !s) return s;
  }
  tail(out);
  out += '}';
  return {};
}

// Appends to `out` the records of every row of `statement`, comma-separated, in the statement's
// order.
Status append_records(sqlite3* db, const char* statement, const std::vector<Column>& columns, std::string& out) {
  const Layout layout(columns);
  bool first = true;
  return sql::each(db, statement, [&](const sql::Statement& r) -> Status {
    if (!first) out += ',';
    first = false;
    return append_record(r.get(), columns, layout, out, [](std::string&) {});
  });
}

Result<std::string> records(sqlite3* db, const char* statement, const std::vector<Column>& columns) {
  std::string out;
  if (auto s = append_records(db, statement, columns, out); !s) return fail(s.error());
  return out;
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
  const std::vector<Column> unit_columns = {{"propertyId", Kind::Text},      {"id", Kind::Text},
                                            {"label", Kind::Text},           {"unitType", Kind::Text},
                                            {"occupancyStatus", Kind::Text}, {"archived", Kind::Flag}};
  std::unordered_map<std::string, std::string> units;
  {
    const Layout layout(unit_columns, 1);
    auto s = sql::each(db,
                       "SELECT property_id, id, label, unit_type, occupancy_status, archived_at IS NOT NULL "
                       "FROM property_units ORDER BY property_id, label",
                       [&](const sql::Statement& r) -> Status {
                         if (sqlite3_column_type(r.get(), 0) != SQLITE_TEXT)
                           return fail(mismatch(0, "propertyId", "text"));
                         std::string& list = units[r.text(0)];
                         if (!list.empty()) list += ',';
                         return append_record(r.get(), unit_columns, layout, list, [](std::string&) {});
                       });
    if (!s) return fail(s.error());
  }

  // Properties, each with its units under "units", the key that sorts after every column's.
  std::string properties;
  {
    const std::vector<Column> columns = {{"id", Kind::Text},       {"name", Kind::Text},
                                         {"category", Kind::Text}, {"propertyType", Kind::Text},
                                         {"currency", Kind::Text}, {"countryCode", Kind::Text},
                                         {"archived", Kind::Flag}, {"ownerId", Kind::OptText}};
    const Layout layout(columns);
    auto s = sql::each(
        db,
        "SELECT p.id, p.name, p.category, p.property_type, p.currency, p.country_code, p.archived_at IS NOT NULL, "
        "(SELECT po.owner_id FROM property_ownerships po WHERE po.property_id = p.id AND po.ends_on IS NULL "
        "ORDER BY po.starts_on DESC LIMIT 1) "
        "FROM properties p ORDER BY p.name",
        [&](const sql::Statement& r) -> Status {
          if (!properties.empty()) properties += ',';
          sqlite3_stmt* st = r.get();
          return append_record(st, columns, layout, properties, [&](std::string& o) {
            o += ",\"units\":[";
            // Property ids are unique: each list of units is handed to its one property.
            if (auto it = units.find(r.text(0)); it != units.end()) {
              o += it->second;
              units.erase(it);
            }
            o += ']';
          });
        });
    if (!s) return fail(s.error());
  }

  auto tenants = records(db, "SELECT id, last_name, first_name, email, phone_e164, archived_at IS NOT NULL FROM tenants",
                         {{"id", Kind::Text},
                          {"lastName", Kind::Text},
                          {"firstName", Kind::Text},
                          {"email", Kind::OptText},
                          {"phoneE164", Kind::OptText},
                          {"archived", Kind::Flag}});
  if (!tenants) return fail(tenants.error());
  auto leases = records(db,
                        "SELECT l.id, l.unit_id, l.tenant_id, u.property_id, l.status, l.starts_on, "
                        "coalesce(l.ends_on, substr(l.ended_at, 1, 10)), p.currency, l.contract_reference "
                        "FROM leases l JOIN property_units u ON u.id = l.unit_id "
                        "JOIN properties p ON p.id = u.property_id",
                        {{"id", Kind::Text},
                         {"unitId", Kind::Text},
                         {"tenantId", Kind::Text},
                         {"propertyId", Kind::Text},
                         {"status", Kind::Text},
                         {"startsOn", Kind::Text},
                         {"endsOn", Kind::OptText},
                         {"currency", Kind::Text},
                         {"contractReference", Kind::OptText}});
  if (!leases) return fail(leases.error());
  // The charges, the longest list and the first key, are written straight into the answer.
  std::string out = "{\"charges\":[";
  if (history) {
    auto s = append_records(db,
                            "SELECT id, lease_id, unit_id, property_id, category, description, due_date, period_start, "
                            "amount_minor, amount_paid_minor, status, currency FROM charges",
                            {{"id", Kind::Text},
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
                             {"currency", Kind::Text}},
                            out);
    if (!s) return fail(s.error());
  }
  out += ']';
  auto payments = !history ? Result<std::string>() : records(db,
      "SELECT id, lease_id, unit_id, property_id, amount_minor, received_on, reference, status FROM payments",
      {{"id", Kind::Text},
       {"leaseId", Kind::OptText},
       {"unitId", Kind::OptText},
       {"propertyId", Kind::Text},
       {"amountMinor", Kind::Int},
       {"receivedOn", Kind::Text},
       {"reference", Kind::OptText},
       {"status", Kind::Text}});
  if (!payments) return fail(payments.error());
  auto expenses = !expense_rows ? Result<std::string>() : records(db,
      "SELECT id, property_id, incurred_on, amount_minor, description, voided_at IS NOT NULL FROM expenses",
      {{"id", Kind::Text},
       {"propertyId", Kind::Text},
       {"incurredOn", Kind::Text},
       {"amountMinor", Kind::Int},
       {"description", Kind::Text},
       {"voided", Kind::Flag}});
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
                            {{"propertyId", Kind::Text},
                             {"ownerId", Kind::Text},
                             {"startsOn", Kind::OptText},
                             {"endsOn", Kind::OptText}});
  if (!ownerships) return fail(ownerships.error());
  auto closings = records(db,
                          "SELECT c.owner_id, coalesce(trim(coalesce(o.first_name, '') || ' ' || o.name), o.name), "
                          "c.currency, c.period_start, c.period_end "
                          "FROM owner_closings c JOIN owners o ON o.id = c.owner_id WHERE c.cancelled_at IS NULL",
                          {{"ownerId", Kind::Text},
                           {"ownerName", Kind::Text},
                           {"currency", Kind::Text},
                           {"periodStart", Kind::Text},
                           {"periodEnd", Kind::Text}});
  if (!closings) return fail(closings.error());
  std::string countries;
  {
    const Column iso2{"iso2", Kind::Text};
    auto s = sql::each(db, "SELECT iso2 FROM geo_countries ORDER BY iso2", [&](const sql::Statement& r) -> Status {
      if (!countries.empty()) countries += ',';
      return append_value(r.get(), 0, iso2, countries);
    });
    if (!s) return fail(s.error());
  }

  // The other nine lists under their keys, in ascending byte order after "charges".
  const std::pair<const char*, const std::string*> lists[] = {
      {"closings", &*closings},     {"countries", &countries}, {"expenses", &*expenses},
      {"leases", &*leases},         {"owners", &owners},       {"ownerships", &*ownerships},
      {"payments", &*payments},     {"properties", &properties}, {"tenants", &*tenants}};
  size_t size = out.size() + 2;
  for (const auto& [key, text] : lists) size += text->size() + 16;
  out.reserve(size);
  for (const auto& [key, text] : lists) {
    out += ',';
    wire::append_string(key, out);
    out += ":[";
    out += *text;
    out += ']';
  }
  out += '}';
  return out;
}

}  // namespace qm
