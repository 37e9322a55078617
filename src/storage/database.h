// Opening, preparing, replacing and closing the one database connection.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/error.h"
#include "app/state.h"

namespace qm {

Result<std::unique_ptr<Db>> open_plain_database(const std::filesystem::path& path);
// Pragmas, migrations, geographic reference; takes ownership of `conn` (closed on failure).
Result<std::unique_ptr<Db>> prepare_connection(sql::Connection conn, const std::filesystem::path& path);
Result<std::unique_ptr<Db>> open_memory_database();

// Opens the database at the state's path (keyed when a password is given) and swaps it in.
Status open_database(AppState& st, const std::optional<std::string>& password);
Status close_database(AppState& st);

// The same result with the error replaced by its error string.
template <class T>
std::expected<T, std::string> map_db_result(Result<T> r) {
  if (r) return std::move(*r);
  return std::unexpected(app_error_to_wire(r.error()));
}
inline std::expected<void, std::string> map_db_result(Status r) {
  if (r) return {};
  return std::unexpected(app_error_to_wire(r.error()));
}

}  // namespace qm
