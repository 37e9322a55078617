#include "storage/migrations.h"

#include <charconv>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/embedded.h"
#include "storage/query.h"

namespace qm {

namespace {

constexpr std::string_view kPrefix = "migrations/";

// "migrations/0007_form_drafts.sql" -> version 7, name "form_drafts"; false for any other shape.
bool parse_path(std::string_view path, int& version, std::string_view& name) {
  if (!path.starts_with(kPrefix) || !path.ends_with(".sql")) return false;
  std::string_view file = path.substr(kPrefix.size());
  file.remove_suffix(4);
  auto underscore = file.find('_');
  if (underscore != 4 || file.find('/') != std::string_view::npos) return false;
  auto [end, ec] = std::from_chars(file.data(), file.data() + underscore, version);
  if (ec != std::errc() || end != file.data() + underscore || version <= 0) return false;
  name = file.substr(underscore + 1);
  return !name.empty();
}

std::vector<Migration> load_embedded() {
  std::vector<Migration> list;
  for (const auto* file : embedded::text_resources_under(kPrefix)) {
    int version = 0;
    std::string_view name;
    if (!parse_path(file->path, version, name)) continue;
    list.push_back({version, name, std::string_view(reinterpret_cast<const char*>(file->data), file->size)});
  }
  return list;
}

// The embedded list must be exactly versions 1..kSchemaVersion; anything else is a broken build.
Status check_list(const std::vector<Migration>& list) {
  bool complete = list.size() == static_cast<size_t>(kSchemaVersion);
  for (size_t i = 0; complete && i < list.size(); ++i) complete = list[i].version == static_cast<int>(i) + 1;
  if (!complete) return fail(invariant("embedded schema migrations are incomplete"));
  return {};
}

// Steps 4 to 6 of one version: its SQL, its record, then the foreign-key check over the whole
// database. Answers the number of dangling references.
Result<int64_t> apply_body(sqlite3* db, const Migration& m) {
  if (auto r = sql::exec(db, m.sql); !r) return fail(r.error());
  {
    if (auto r = sql::exec(db, "INSERT INTO schema_migrations (version, applied_at) VALUES (?1, ?2)", m.version,
                           now_timestamp());
        !r)
      return fail(r.error());
  }
  int64_t n = 0;
  if (auto r = sql::each(db, "PRAGMA foreign_key_check", [&](const sql::Statement&) { ++n; }); !r)
    return fail(r.error());
  return n;
}

// Applies one version in its own transaction with foreign keys off; foreign keys are switched
// on again on every path once the transaction is over.
Status apply_version(sqlite3* db, const Migration& m) {
  if (auto r = sql::exec(db, "PRAGMA foreign_keys = OFF;"); !r) return fail(r.error());
  std::optional<AppError> kept;
  {
    // Ends before foreign keys go back on: a transaction still open (a failed body, or a commit
    // that failed and left it open) is rolled back here, so nothing of the version stays and the
    // connection is usable (the foreign-key switch has no effect inside a transaction).
    auto tx = sql::Transaction::begin(db, /*immediate=*/false);
    if (!tx) {
      (void)sql::exec(db, "PRAGMA foreign_keys = ON;");
      return fail(tx.error());
    }
    if (auto body = apply_body(db, m); !body) {
      kept = body.error();
    } else if (*body != 0) {
      kept = invariant("migration " + std::to_string(m.version) + " leaves " + std::to_string(*body) +
                       " foreign key violation(s)");
    } else if (auto r = tx->commit(); !r) {
      kept = r.error();
    }
  }
  if (auto r = sql::exec(db, "PRAGMA foreign_keys = ON;"); !r) return fail(r.error());
  if (kept) return fail(std::move(*kept));
  return {};
}

}  // namespace

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = load_embedded();
  return list;
}

Status run_migration_list(sqlite3* db, std::span<const Migration> list) {
  if (auto r = sql::exec(db,
                             "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
                             "applied_at TEXT NOT NULL);");
      !r)
    return fail(r.error());
  auto applied = sql::Statement::prepare(db, "SELECT version FROM schema_migrations WHERE version = ?1");
  if (!applied) return fail(applied.error());
  for (const Migration& m : list) {
    applied->reset();
    applied->bind(1, m.version);
    auto row = applied->step();
    if (!row) return fail(row.error());
    if (*row) continue;
    applied->reset();
    if (auto r = apply_version(db, m); !r) return fail(r.error());
  }
  return {};
}

namespace {
// Whether every version of this program is recorded as applied: one query at an ordinary start,
// in place of one per version.
bool all_applied(sqlite3* db) {
  auto has_table = sql::query_int(
      db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'");
  if (!has_table || has_table->value_or(0) == 0) return false;
  auto st = sql::Statement::prepare(db, "SELECT count(*) FROM schema_migrations WHERE version BETWEEN 1 AND ?1");
  if (!st) return false;
  st->bind(1, kSchemaVersion);
  auto row = st->step();
  return row && *row && st->int64(0) == kSchemaVersion;
}
}  // namespace

Status run_migrations(sqlite3* db) {
  const auto& list = migrations();
  if (auto r = check_list(list); !r) return fail(r.error());
  if (all_applied(db)) return {};
  return run_migration_list(db, list);
}

}  // namespace qm
