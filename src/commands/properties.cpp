// The patrimony figures of a property: acquisition, works, current value and their dates.
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "commands/properties.h"
#include "domain/common.h"
#include "domain/properties.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

// The six figures as entered; an absent or null key clears the stored figure.
struct PatrimonyInput {
  std::optional<std::string> acquisition_date;
  std::optional<int64_t> acquisition_cost_minor;
  std::optional<int64_t> acquisition_fees_minor;
  std::optional<int64_t> works_minor;
  std::optional<int64_t> current_value_minor;
  std::optional<std::string> valuation_date;
};

namespace wire {
template <>
struct Record<PatrimonyInput> {
  static constexpr std::string_view name = "PatrimonyInput";
  static const std::vector<Field<PatrimonyInput>>& fields() {
    using R = PatrimonyInput;
    static const std::vector<Field<R>> f = {
        opt("acquisitionDate", &R::acquisition_date),
        opt("acquisitionCostMinor", &R::acquisition_cost_minor),
        opt("acquisitionFeesMinor", &R::acquisition_fees_minor),
        opt("worksMinor", &R::works_minor),
        opt("currentValueMinor", &R::current_value_minor),
        opt("valuationDate", &R::valuation_date),
    };
    return f;
  }
};
}  // namespace wire

namespace {

using nlohmann::json;

// A present date in canonical form, not after today.
Result<std::optional<std::string>> checked_date(const std::optional<std::string>& value, std::string_view field,
                                                const std::string& today) {
  if (!value) return std::optional<std::string>{};
  auto d = canonical_date_field(*value, field);
  if (!d) return fail(d.error());
  if (*d > today) return fail(invariant("PATRIMONY_DATE_FUTURE:" + std::string(field)));
  return std::optional<std::string>(std::move(*d));
}

Result<Property> update_patrimony(sqlite3* db, const std::string& property_id, const PatrimonyInput& in) {
  auto property = find_property(db, property_id);
  if (!property) return fail(property.error());
  std::string today = today_for_organization(db);
  auto acquisition_date = checked_date(in.acquisition_date, "acquisitionDate", today);
  if (!acquisition_date) return fail(acquisition_date.error());
  auto valuation_date = checked_date(in.valuation_date, "valuationDate", today);
  if (!valuation_date) return fail(valuation_date.error());
  const std::pair<const char*, const std::optional<int64_t>*> amounts[] = {
      {"acquisitionCostMinor", &in.acquisition_cost_minor},
      {"acquisitionFeesMinor", &in.acquisition_fees_minor},
      {"worksMinor", &in.works_minor},
      {"currentValueMinor", &in.current_value_minor},
  };
  for (const auto& [field, v] : amounts)
    if (*v && **v < 0) return fail(invariant(std::string("PATRIMONY_NEGATIVE:") + field));

  const Property& p = *property;
  json changes = json::array();
  push_field_change(changes, "acquisitionDate", json_or_null(p.acquisition_date), json_or_null(*acquisition_date));
  push_field_change(changes, "acquisitionCostMinor", json_or_null(p.acquisition_cost_minor), json_or_null(in.acquisition_cost_minor));
  push_field_change(changes, "acquisitionFeesMinor", json_or_null(p.acquisition_fees_minor), json_or_null(in.acquisition_fees_minor));
  push_field_change(changes, "worksMinor", json_or_null(p.works_minor), json_or_null(in.works_minor));
  push_field_change(changes, "currentValueMinor", json_or_null(p.current_value_minor), json_or_null(in.current_value_minor));
  push_field_change(changes, "valuationDate", json_or_null(p.valuation_date), json_or_null(*valuation_date));
  if (changes.empty()) return property;

  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto st = sql::Statement::prepare(
      db,
      "UPDATE properties SET acquisition_date = ?2, acquisition_cost_minor = ?3, acquisition_fees_minor = ?4, "
      "works_minor = ?5, current_value_minor = ?6, valuation_date = ?7, updated_at = ?8 WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, property_id)
      .bind(2, *acquisition_date)
      .bind(3, in.acquisition_cost_minor)
      .bind(4, in.acquisition_fees_minor)
      .bind(5, in.works_minor)
      .bind(6, in.current_value_minor)
      .bind(7, *valuation_date)
      .bind(8, now_timestamp());
  if (auto r = st->run(); !r) return fail(r.error());
  json details = {{"changes", changes}, {"currency", p.currency}, {"name", p.name}};
  if (auto r = insert_audit_event(db, "property", property_id, "patrimony_updated", details); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return find_property(db, property_id);
}

}  // namespace

namespace commands {

Answer cmd_update_property_patrimony(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  QM_TRY(input, call.required<PatrimonyInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return update_patrimony(db, property_id, input); }));
}

}  // namespace commands

}  // namespace qm
