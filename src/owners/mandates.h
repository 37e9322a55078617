// Management mandates: the dated agreements under which an owner's properties are managed.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "storage/sqlite.h"
#include "wire/records/owners.h"
#include "wire/wire.h"

namespace qm {

struct Mandate {
  std::string id;
  std::string owner_id;
  std::optional<std::string> reference;
  std::optional<std::string> signed_on;
  std::string starts_on;
  std::optional<std::string> ends_on;
  int64_t fee_basis_points = 0;
  std::string fee_base;
  std::string reporting_frequency;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
};

// A mandate read from a `management_mandates` row, columns by name.
Mandate read_mandate_row(const sql::Statement& row);

// The mandates of one owner (none: of every owner), latest start first, then latest created.
Result<std::vector<Mandate>> query_mandates(sqlite3* db, const std::optional<std::string>& owner_id);

// The earliest start of the owner's mandates on or after `starts_on`, or none.
Result<std::optional<std::string>> later_mandate_start(sqlite3* db, std::string_view owner_id,
                                                       std::string_view starts_on);

// The owner's mandate that starts before `date` and is still in force on it, or none.
Result<std::optional<std::string>> mandate_in_force_at(sqlite3* db, std::string_view owner_id, std::string_view date);

// Creates a mandate inside the caller's transaction: manager profile, owner, checks in order,
// the end of the mandate it supersedes (the day before its start), the row and its audit event.
Result<Mandate> create_mandate(sqlite3* db, const MandateInput& in);

// The mandate with that id, or none when no row has it.
Result<std::optional<Mandate>> find_mandate(sqlite3* db, std::string_view id);
// The mandate with that id; a missing row is the database layer's no-row error.
Result<Mandate> get_mandate(sqlite3* db, std::string_view id);
// Ends a mandate on `ends_on_text` (not before its start nor inside a closed period of its owner)
// in one transaction of its own, under the manager profile, with its "ended" audit event.
Result<Mandate> end_mandate(sqlite3* db, const std::string& id, const std::string& ends_on_text);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<Mandate> {
  static constexpr std::string_view name = "Mandate";
  static const std::vector<Field<Mandate>>& fields() {
    using R = Mandate;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("ownerId", &R::owner_id),
        opt("reference", &R::reference),
        opt("signedOn", &R::signed_on),
        out("startsOn", &R::starts_on),
        opt("endsOn", &R::ends_on),
        out("feeBasisPoints", &R::fee_basis_points),
        out("feeBase", &R::fee_base),
        out("reportingFrequency", &R::reporting_frequency),
        opt("notes", &R::notes),
        out("createdAt", &R::created_at),
        out("updatedAt", &R::updated_at),
    };
    return f;
  }
};

}  // namespace qm::wire
