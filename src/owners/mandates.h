// Management mandates: the dated agreements under which an owner's properties are managed.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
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

// The mandate with that id, or none when no row has it.
Result<std::optional<Mandate>> find_mandate(sqlite3* db, std::string_view id);
// The mandate with that id; a missing row is the database layer's no-row error.
Result<Mandate> get_mandate(sqlite3* db, std::string_view id);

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
