// Owner movements: money paid out to an owner or brought in by one, outside any property. A
// movement is one journal entry that carries its owner; it has no table of its own.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "storage/sqlite.h"
#include "wire/records/journal.h"
#include "wire/records/owners.h"
#include "wire/wire.h"

namespace qm {

struct OwnerMovement {
  std::string entry_id;
  std::string kind;  // "contribution" or "payout"
  std::string on;
  std::string currency;
  int64_t amount_minor = 0;
  std::string description;
};

// Debits plus credits of the lines on `role`; a total beyond the signed 64-bit range comes out
// as the lowest value, which no positive amount equals.
int64_t role_total_minor(const std::vector<JournalLineDraft>& lines, std::string_view role);

// A row of the listing (entry id, source type, date, currency, description, amount).
OwnerMovement read_owner_movement_row(const sql::Statement& row);

// Checks the movement and its entry, posts the entry with the owner stored on it and writes the
// audit event, inside the caller's transaction.
Result<OwnerMovement> record_owner_movement(sqlite3* db, const OwnerMovementInput& in);

// The owner's movements in every currency, latest date first.
Result<std::vector<OwnerMovement>> list_owner_movements(sqlite3* db, std::string_view owner_id);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<OwnerMovement> {
  static constexpr std::string_view name = "OwnerMovement";
  static const std::vector<Field<OwnerMovement>>& fields() {
    using R = OwnerMovement;
    static const std::vector<Field<R>> f = {
        out("entryId", &R::entry_id),
        out("kind", &R::kind),
        out("on", &R::on),
        out("currency", &R::currency),
        out("amountMinor", &R::amount_minor),
        out("description", &R::description),
    };
    return f;
  }
};

}  // namespace qm::wire
