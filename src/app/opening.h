// Opening, preparing, replacing and closing the one database connection.
#pragma once
#include <cstdint>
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
// Unwraps the data key with `password`, proves it on the existing database file and prepares
// the keyed connection: "NOT_ENCRYPTED" without a key file, "DATABASE_MISSING" without the
// database file (never created), "WRONG_PASSWORD" when the wrap or the file does not open.
Result<std::unique_ptr<Db>> open_encrypted_database(const std::filesystem::path& db_path, const std::string& password);

// The checks an opening makes before it writes anything, in this order: the file can be written
// ("DATABASE_READ_ONLY"), `PRAGMA quick_check` answers "ok" ("DATABASE_DAMAGED"), and the schema
// is not newer than this program's ("DATABASE_TOO_NEW"). Each refusal is a code error whose text
// after "|" says what to do.
Status check_before_writing(sqlite3* db);
// `PRAGMA quick_check` alone (the costly part of the checks above).
Status quick_check_database(sqlite3* db);
// How many openings in this process have run `PRAGMA quick_check` (the others found the file
// as it was when last checked); for the tests and the benchmark.
uint64_t opening_damage_checks();
// Forgets the record of checked files kept in the process, as a new start does; the record
// files beside encrypted databases stay. For the tests and the benchmark.
void forget_checked_files_for_tests();

// Opens the database at the state's path (keyed when a password is given) and swaps it in.
Status open_database(AppState& st, const std::optional<std::string>& password);
// The same, keyed with `password`, which is only read (the caller wipes it).
Status open_encrypted(AppState& st, const std::string& password);
Status close_database(AppState& st);

// A whole-file change that needs the open connection itself: the database leaves the slot under
// the write lock (every command in flight has finished; the next ones answer "LOCKED") without
// being closed. None when no database is open.
Result<std::unique_ptr<Db>> take_database(AppState& st);
// Puts a database taken out back into the slot (closed instead when another one is open now).
Status put_back_database(AppState& st, std::unique_ptr<Db> db);
// Closes a database taken out of the slot, as `close_database` would have.
void close_taken_database(std::unique_ptr<Db> db);

}  // namespace qm
