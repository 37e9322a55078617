// Ownership periods of properties: who held a property and when.
#pragma once
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "storage/sqlite.h"
#include "wire/wire.h"

namespace qm {

struct PropertyOwnership {
  std::string id;
  std::string property_id;
  std::string owner_id;
  std::string owner_name;
  std::optional<std::string> starts_on;  // none: since the property's origin
  std::optional<std::string> ends_on;    // none: still held
};

// The periods of a property, the one from the origin first; an unknown id gives an empty list.
Result<std::vector<PropertyOwnership>> list_property_ownerships(sqlite3* db, std::string_view property_id);

// One period read from a row that names the period's columns and its owner's `kind`, `name`,
// `first_name` and `legal_form`.
PropertyOwnership read_ownership_row(const sql::Statement& row);

// The open period of a property.
struct CurrentOwnership {
  std::string id;
  std::string owner_id;
  std::optional<std::string> starts_on;
};
// "NOT_FOUND:ownership" when the property has no open period (or does not exist).
Result<CurrentOwnership> current_ownership(sqlite3* db, std::string_view property_id);

// The civil date before `date` ("YYYY-MM-DD"); INVALID_DATE:startsOn when it does not parse.
Result<std::string> day_before(std::string_view date);

// The latest period end among the owner's closings that are not cancelled, in any currency.
Result<std::optional<std::string>> closed_until(sqlite3* db, std::string_view owner_id);

// The properties `owner_id` held on at least one day from `start` to `end` (inclusive), each with
// the last of those days: `end`, or the day before the property passed to another owner. A
// property held twice in the span gives the later day. Ordered by property id.
Result<std::vector<std::pair<std::string, std::string>>> properties_held_until(sqlite3* db, std::string_view owner_id,
                                                                               std::string_view start,
                                                                               std::string_view end);

// A scalar subquery naming the owner of the property `property` on the date `date` (both SQL
// expressions): the covering period with the latest start, NULL when none covers the date.
std::string owner_at_date_sql(std::string_view property, std::string_view date);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<PropertyOwnership> {
  static constexpr std::string_view name = "PropertyOwnership";
  static const std::vector<Field<PropertyOwnership>>& fields() {
    using R = PropertyOwnership;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("propertyId", &R::property_id),
        out("ownerId", &R::owner_id),
        out("ownerName", &R::owner_name),
        opt("startsOn", &R::starts_on),
        opt("endsOn", &R::ends_on),
    };
    return f;
  }
};

}  // namespace qm::wire
