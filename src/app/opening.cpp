#include "app/opening.h"

#include <system_error>

#include "geography/reference.h"
#include "security/keyfile.h"
#include "storage/migrations.h"

namespace qm {

namespace {
const std::vector<std::string> kMemoryCountries = {"BJ", "FR", "TG", "CI", "SN"};

// The common end of every opening: `pragmas`, the migrations, the geographic reference (every
// country, or only `countries`), then the Db holding `conn` under `path`.
Result<std::unique_ptr<Db>> finish_opening(sql::Connection conn, std::string_view pragmas,
                                           const std::optional<std::vector<std::string>>& countries,
                                           std::string path) {
  if (auto r = conn.exec(pragmas); !r) return fail(r.error());
  if (auto r = run_migrations(conn.get()); !r) return fail(r.error());
  if (auto r = refresh_geo_reference(conn.get(), countries); !r) return fail(r.error());
  auto db = std::make_unique<Db>();
  db->path = std::move(path);
  db->conn = std::move(conn);
  return db;
}
}  // namespace

Result<std::unique_ptr<Db>> open_plain_database(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(AppError::io(ec.message()));
  }
  if (is_database_encrypted(path)) return fail(AppError::code("LOCKED"));
  auto conn = sql::Connection::open(path.string(), sql::kOpenFlags);
  if (!conn) return fail(conn.error());
  return prepare_connection(std::move(*conn), path);
}

Result<std::unique_ptr<Db>> prepare_connection(sql::Connection conn, const std::filesystem::path& path) {
  return finish_opening(std::move(conn),
                        "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000;",
                        std::nullopt, path_text(path));
}

Result<std::unique_ptr<Db>> open_memory_database() {
  auto conn = sql::Connection::open(":memory:", sql::kOpenFlags);
  if (!conn) return fail(conn.error());
  return finish_opening(std::move(*conn), "PRAGMA foreign_keys = ON;", kMemoryCountries, ":memory:");
}

Status open_database(AppState& st, const std::optional<std::string>& password) {
  auto fresh = password ? open_encrypted_database(st.db_path, *password) : open_plain_database(st.db_path);
  if (!fresh) return fail(fresh.error());
  std::unique_lock lock(st.db_lock);
  if (st.db_poisoned) return fail(AppError::poisoned());
  std::unique_ptr<Db> old = std::exchange(st.db, std::move(*fresh));
  old.reset();
  return {};
}

Status close_database(AppState& st) {
  std::unique_lock lock(st.db_lock);
  if (st.db_poisoned) return fail(AppError::poisoned());
  st.db.reset();
  return {};
}

}  // namespace qm
