// Opening, preparing, replacing and closing the one database connection.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "storage/state.h"

namespace qm {

Result<std::unique_ptr<Db>> open_plain_database(const std::filesystem::path& path);
// Pragmas, migrations, geographic reference; takes ownership of `conn` (closed on failure).
Result<std::unique_ptr<Db>> prepare_connection(sql::Connection conn, const std::filesystem::path& path);
Result<std::unique_ptr<Db>> open_memory_database();

// Opens the database at the state's path (keyed when a password is given) and swaps it in.
Status open_database(AppState& st, const std::optional<std::string>& password);
Status close_database(AppState& st);

}  // namespace qm
