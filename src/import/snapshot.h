// The existing records against which the rows of an import file are matched, read in one go.
#pragma once
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace qm {

// The ten lists (charges, closings, countries, expenses, leases, owners, ownerships, payments,
// properties with their units, tenants); every object with its keys in byte order. Reads only,
// outside any transaction; the first failing statement ends it.
Result<nlohmann::json> import_snapshot(sqlite3* db);

}  // namespace qm
