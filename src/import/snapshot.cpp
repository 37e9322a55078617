#include "import/snapshot.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "domain/owners.h"
#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

using nlohmann::json;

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

// The value of column `i` as its kind reads it, or the mismatch of a value of another type.
Result<json> read_value(const sql::Statement& r, int i, const Column& c) {
  const int type = sqlite3_column_type(r.get(), i);
  switch (c.kind) {
    case Kind::Text:
      if (type != SQLITE_TEXT) return fail(mismatch(i, c.key, "text"));
      return json(r.text(i));
    case Kind::OptText:
      if (type == SQLITE_NULL) return json(nullptr);
      if (type != SQLITE_TEXT) return fail(mismatch(i, c.key, "text or null"));
      return json(r.text(i));
    case Kind::Int:
      if (type != SQLITE_INTEGER) return fail(mismatch(i, c.key, "an integer"));
      return json(r.int64(i));
    case Kind::Flag: {
      const int64_t v = type == SQLITE_INTEGER ? r.int64(i) : -1;
      if (v != 0 && v != 1) return fail(mismatch(i, c.key, "a flag"));
      return json(v == 1);
    }
  }
  return fail(mismatch(i, c.key, "readable"));
}

// Every row of `statement` as one object whose keys are the columns', in the statement's order.
Result<json> read_list(sqlite3* db, const char* statement, const std::vector<Column>& columns) {
  json list = json::array();
  if (auto s = sql::each(db, statement, [&](const sql::Statement& r) -> Status {
        json record = json::object();
        for (size_t i = 0; i < columns.size(); ++i) {
          auto v = read_value(r, static_cast<int>(i), columns[i]);
          if (!v) return fail(v.error());
          record[columns[i].key] = std::move(*v);
        }
        list.push_back(std::move(record));
        return {};
      });
      !s)
    return fail(s.error());
  return list;
}

}  // namespace

Result<json> import_snapshot(sqlite3* db, std::optional<std::string_view> entity) {
  const bool history = !entity || *entity == "history";
  const bool expense_rows = !entity || *entity == "expenses";
  auto units = read_list(db,
                         "SELECT property_id, id, label, unit_type, occupancy_status, archived_at IS NOT NULL "
                         "FROM property_units ORDER BY property_id, label",
                         {{"propertyId", Kind::Text},
                          {"id", Kind::Text},
                          {"label", Kind::Text},
                          {"unitType", Kind::Text},
                          {"occupancyStatus", Kind::Text},
                          {"archived", Kind::Flag}});
  if (!units) return fail(units.error());
  auto properties = read_list(
      db,
      "SELECT p.id, p.name, p.category, p.property_type, p.currency, p.country_code, p.archived_at IS NOT NULL, "
      "(SELECT po.owner_id FROM property_ownerships po WHERE po.property_id = p.id AND po.ends_on IS NULL "
      "ORDER BY po.starts_on DESC LIMIT 1) "
      "FROM properties p ORDER BY p.name",
      {{"id", Kind::Text},
       {"name", Kind::Text},
       {"category", Kind::Text},
       {"propertyType", Kind::Text},
       {"currency", Kind::Text},
       {"countryCode", Kind::Text},
       {"archived", Kind::Flag},
       {"ownerId", Kind::OptText}});
  if (!properties) return fail(properties.error());

  // Each property's units, in the statement's order, without their propertyId.
  std::unordered_map<std::string, json> by_property;
  for (auto& u : *units) {
    std::string property_id = u["propertyId"].get<std::string>();
    u.erase("propertyId");
    auto [it, _] = by_property.try_emplace(std::move(property_id), json::array());
    it->second.push_back(std::move(u));
  }
  // Property ids are unique: each list of units is handed to its one property.
  for (auto& p : *properties) {
    auto it = by_property.find(p["id"].get_ref<const std::string&>());
    p["units"] = it == by_property.end() ? json::array() : std::move(it->second);
  }

  auto tenants = read_list(db, "SELECT id, last_name, first_name, email, phone_e164, archived_at IS NOT NULL FROM tenants",
                           {{"id", Kind::Text},
                            {"lastName", Kind::Text},
                            {"firstName", Kind::Text},
                            {"email", Kind::OptText},
                            {"phoneE164", Kind::OptText},
                            {"archived", Kind::Flag}});
  if (!tenants) return fail(tenants.error());
  auto leases = read_list(
      db,
      "SELECT l.id, l.unit_id, l.tenant_id, u.property_id, l.status, l.starts_on, "
      "coalesce(l.ends_on, substr(l.ended_at, 1, 10)), p.currency, l.contract_reference "
      "FROM leases l JOIN property_units u ON u.id = l.unit_id JOIN properties p ON p.id = u.property_id",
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
  auto charges = !history ? Result<json>(json::array()) : read_list(db,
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
                            {"currency", Kind::Text}});
  if (!charges) return fail(charges.error());
  auto payments = !history ? Result<json>(json::array()) : read_list(
      db, "SELECT id, lease_id, unit_id, property_id, amount_minor, received_on, reference, status FROM payments",
      {{"id", Kind::Text},
       {"leaseId", Kind::OptText},
       {"unitId", Kind::OptText},
       {"propertyId", Kind::Text},
       {"amountMinor", Kind::Int},
       {"receivedOn", Kind::Text},
       {"reference", Kind::OptText},
       {"status", Kind::Text}});
  if (!payments) return fail(payments.error());
  auto expenses = !expense_rows ? Result<json>(json::array()) : read_list(
      db, "SELECT id, property_id, incurred_on, amount_minor, description, voided_at IS NOT NULL FROM expenses",
      {{"id", Kind::Text},
       {"propertyId", Kind::Text},
       {"incurredOn", Kind::Text},
       {"amountMinor", Kind::Int},
       {"description", Kind::Text},
       {"voided", Kind::Flag}});
  if (!expenses) return fail(expenses.error());

  auto owner_list = query_owners(db, true);
  if (!owner_list) return fail(owner_list.error());
  json owners = json::array();
  for (const auto& o : *owner_list) {
    owners.push_back(json{{"archived", o.archived_at.has_value()},
                          {"displayName", o.display_name},
                          {"email", o.email ? json(*o.email) : json(nullptr)},
                          {"firstName", o.first_name ? json(*o.first_name) : json(nullptr)},
                          {"id", o.id},
                          {"kind", o.kind},
                          {"name", o.name}});
  }
  auto ownerships = read_list(db, "SELECT property_id, owner_id, starts_on, ends_on FROM property_ownerships",
                              {{"propertyId", Kind::Text},
                               {"ownerId", Kind::Text},
                               {"startsOn", Kind::OptText},
                               {"endsOn", Kind::OptText}});
  if (!ownerships) return fail(ownerships.error());
  auto closings = read_list(
      db,
      "SELECT c.owner_id, coalesce(trim(coalesce(o.first_name, '') || ' ' || o.name), o.name), c.currency, "
      "c.period_start, c.period_end "
      "FROM owner_closings c JOIN owners o ON o.id = c.owner_id WHERE c.cancelled_at IS NULL",
      {{"ownerId", Kind::Text},
       {"ownerName", Kind::Text},
       {"currency", Kind::Text},
       {"periodStart", Kind::Text},
       {"periodEnd", Kind::Text}});
  if (!closings) return fail(closings.error());

  json countries = json::array();
  {
    if (auto s = sql::each(db, "SELECT iso2 FROM geo_countries ORDER BY iso2", [&](const sql::Statement& r) -> Status {
          auto v = read_value(r, 0, {"iso2", Kind::Text});
          if (!v) return fail(v.error());
          countries.push_back(std::move(*v));
          return {};
        });
        !s)
      return fail(s.error());
  }

  return json{{"charges", std::move(*charges)},     {"closings", std::move(*closings)},
              {"countries", std::move(countries)},  {"expenses", std::move(*expenses)},
              {"leases", std::move(*leases)},       {"owners", std::move(owners)},
              {"ownerships", std::move(*ownerships)}, {"payments", std::move(*payments)},
              {"properties", std::move(*properties)}, {"tenants", std::move(*tenants)}};
}

}  // namespace qm
