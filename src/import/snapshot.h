// The existing records against which the rows of an import file are matched, read in one go.
#pragma once
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qm {

// The JSON text of the ten lists (charges, closings, countries, expenses, leases, owners,
// ownerships, payments, properties with their units, tenants); every object with its keys in byte
// order. Written straight from the rows as they are stepped, the charges and the payments into the
// answer itself: at tens of thousands of charges, a value tree or a second copy costs several
// times the statements. Reads only, outside any transaction; a failure answers that of the first
// list, in the order units, properties, tenants, leases, charges, payments, expenses, owners,
// ownerships, closings, countries, whose statement fails. With the kind of import (`entity`, one of the import entities), the
// lists of the whole history that its checks do not read are answered empty: charges and payments
// are read for "history" only, expenses for "expenses" only.
Result<std::string> import_snapshot(sqlite3* db, std::optional<std::string_view> entity = std::nullopt);

}  // namespace qm
