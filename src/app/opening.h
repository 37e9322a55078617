// Opening, preparing, replacing and closing the one database connection.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "storage/state.h"

namespace qm {

Result<std::unique_ptr<Db>> open_plain_database(const std::filesystem::path& path);
// Tests only: every file opening of this process loads the geographic reference of `countries`
// alone (as the in-memory database does); none: of every country, as the programs do.
void limit_file_geo_reference_for_tests(std::optional<std::vector<std::string>> countries);

// A plain file opened for the start whose damage check is still to run: the connection, past the
// check that the file can be written, and nothing written to the file yet.
struct PendingCheck {
  sql::Connection conn;
  std::string path;
  // What follows once the check has passed and the database is in the slot (none: nothing).
  std::function<void(AppState&)> then;
};
using DeferredOpening = std::variant<std::unique_ptr<Db>, PendingCheck>;
// The start's opening of the plain file: the prepared database when the file needs no damage
// check (unchanged since checked, or with no page yet), else the connection waiting for it.
Result<DeferredOpening> open_plain_database_deferring_check(const std::filesystem::path& path);
// Runs the damage check of `pending` on a thread of its own. Meanwhile the slot is empty, the
// start-up notice says "checking" and every command that needs the database (every write among
// them) answers "DATABASE_CHECKING". Once it has passed, the rest of the opening runs and the
// database goes into the slot; a refusal ("DATABASE_DAMAGED", "DATABASE_TOO_NEW") becomes the
// "open_failed" notice over the in-memory database, and the file is never written to.
void start_database_check(AppState& st, PendingCheck pending);
// Waits until no check of the start runs.
void wait_for_database_check(AppState& st);
// Ends a check still running (interrupted: its outcome is dropped, the file left as it was) and
// waits for its thread; called at the end of the program.
void stop_database_check(AppState& st);
// While held, a check started waits before it reads the file (tests only).
void hold_database_checks_for_tests(bool held);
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
// The same for an unlock, then `then`: once the password has opened the file, a file that needs
// its damage check (not unchanged since it was checked) is checked as a start checks it, on a
// thread of its own (`start_database_check`), and `then` runs once the check has passed; without
// a check (or in a state that checks before answering), `then` runs before this answers.
Status open_encrypted_deferring_check(AppState& st, const std::string& password,
                                      std::function<void(AppState&)> then);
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
