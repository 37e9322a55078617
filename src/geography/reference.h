// The embedded geographic reference (countries, cities) kept in the database.
#pragma once
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "app/error.h"

namespace qm {

// Loads the embedded reference into the database when its stored version differs; with a
// country list, only the cities of those countries. Answers whether anything was reloaded.
Result<bool> refresh_geo_reference(sqlite3* db, const std::optional<std::vector<std::string>>& countries);

}  // namespace qm
