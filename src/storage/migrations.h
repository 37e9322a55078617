// The numbered schema migrations built into the program and their runner.
#pragma once
#include <sqlite3.h>

#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qm {

struct Migration {
  int version;
  std::string_view name;  // "initial_schema" for migrations/0001_initial_schema.sql
  std::string_view sql;   // a batch of statements, executed in order
};

// The number of the newest schema version this program knows.
inline constexpr int kSchemaVersion = 32;

// The embedded migrations in version order (migrations/NNNN_<name>.sql).
const std::vector<Migration>& migrations();
// Brings the schema of `db` up to the newest version; each version runs in its own transaction
// with foreign keys off and is committed only when the whole database has no dangling
// reference. `db` must be open and outside any transaction; it is never closed here.
Status run_migrations(sqlite3* db);
// The same runner over an explicit, ascending list of migrations (used by tests).
Status run_migration_list(sqlite3* db, std::span<const Migration> list);

}  // namespace qm
