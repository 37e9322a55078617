// The numbered schema migrations built into the program and their runner.
#pragma once
#include <sqlite3.h>

#include <string_view>
#include <vector>

#include "app/error.h"

namespace qm {

struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;
};

// The embedded migrations in version order.
const std::vector<Migration>& migrations();
// Brings the schema of `db` up to the newest version; each version runs in its own transaction.
Status run_migrations(sqlite3* db);

}  // namespace qm
