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
// order. Written straight from the rows as they are stepped: at tens of thousands of charges, a
// value tree costs several times the statements. Reads only, outside any transaction; the first
// failing statement ends it. With the kind of import (`entity`, one of the import entities), the
// lists of the whole history that its checks do not read are answered empty: charges and payments
// are read for "history" only, expenses for "expenses" only.
Result<std::string> import_snapshot(sqlite3* db, std::optional<std::string_view> entity = std::nullopt);

}  // namespace qm
