/*
 * Builds the application state on temporary data directories and checks what the database slot
 * holds afterwards: the file, the in-memory fallback with a notice, or nothing when a key file
 * lies beside the database. The slot cases then close, reopen and use the database through
 * with_db, down to the poisoned state left by an exception. Some cases change things the whole
 * process shares (the working directory, environment variables, the registered state), so the
 * order of their set-up and clean-up steps matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "app/startup.h"
#include "security/keyfile.h"
#include "app/opening.h"
#include "test_support.h"

using namespace qm;
using qm::testing::TempDir;

namespace {

// A failed start is recorded as a non-fatal failure and answered as null, since ASSERT macros
// cannot be used in a function that returns a value. Callers therefore assert the pointer before
// using it.
std::unique_ptr<AppState> build(const StartupEnv& env) {
  auto st = build_app_state(env);
  EXPECT_TRUE(st.has_value()) << (st ? "" : app_error_to_wire(st.error()));
  return st ? std::move(*st) : nullptr;
}

}  // namespace

TEST(Startup, DataDirThatDoesNotExistIsCreatedWithTheDatabase) {
  TempDir tmp;
  // Two missing levels, so the start has to create the parent folder as well as the data
  // directory.
  auto dir = tmp / "nested/data";
  auto st = build(qm::testing::env_with_data_dir(dir));
  ASSERT_TRUE(st);
  EXPECT_EQ(st->data_dir, dir);
  EXPECT_EQ(st->db_path, dir / "quillmere.db");
  EXPECT_FALSE(st->startup_notice.has_value());
  ASSERT_TRUE(st->db);
  EXPECT_EQ(st->db->path, (dir / "quillmere.db").string());
  EXPECT_TRUE(std::filesystem::exists(dir / "quillmere.db"));
  EXPECT_EQ(to_json(st->startup_notice).dump(), "null");
}

TEST(Startup, ExistingDatabaseOpensAgainWithoutNotice) {
  TempDir tmp;
  { auto first = build(qm::testing::env_with_data_dir(tmp.path())); }
  // The first state died with its block, so this start meets a file that nothing else in the
  // process holds open.
  auto again = build(qm::testing::env_with_data_dir(tmp.path()));
  ASSERT_TRUE(again && again->db);
  EXPECT_FALSE(again->startup_notice.has_value());
}

TEST(Startup, UnopenableDatabaseFallsBackToMemoryWithOpenFailedNotice) {
  // The prepare steps are plain function pointers: their lambdas capture nothing and get the
  // database path as an argument.
  struct Case {
    const char* name;
    void (*prepare)(const std::filesystem::path& db);
    const char* error_prefix;
  } cases[] = {
      // Not a database at all: refused as a damaged file, with what to do.
      {"garbage bytes", [](const std::filesystem::path& db) { qm::testing::write_file(db, std::string(4096, 'x')); },
       "DATABASE_DAMAGED|the database file is damaged (file is not a database)"},
      {"a folder in its place", [](const std::filesystem::path& db) { std::filesystem::create_directories(db); },
       "SQLITE|"},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case, because the database path is the same and one case puts a
    // file there, the other a folder.
    TempDir tmp;
    c.prepare(tmp / "quillmere.db");
    auto st = build(qm::testing::env_with_data_dir(tmp.path()));
    ASSERT_TRUE(st && st->db) << c.name;
    EXPECT_EQ(st->db->path, ":memory:") << c.name;
    ASSERT_TRUE(st->startup_notice) << c.name;
    auto j = to_json(st->startup_notice);
    // The notice keeps its keys in the order they were written: sorted by name, "error" would come
    // before "kind".
    EXPECT_EQ(j.begin().key(), "kind");
    EXPECT_EQ(j["kind"], "open_failed") << c.name;
    EXPECT_EQ(j["path"], (tmp / "quillmere.db").string()) << c.name;
    // rfind with position 0 tests for a prefix, so the engine's wording after it may vary.
    EXPECT_EQ(j["error"].get<std::string>().rfind(c.error_prefix, 0), 0u) << c.name << ": " << j["error"];
  }
}

TEST(Startup, KeyFileBesideTheDatabaseLeavesTheSlotEmpty) {
  TempDir tmp;
  { auto first = build(qm::testing::env_with_data_dir(tmp.path())); }
  // The content is an empty object, no usable key: the file's presence alone is enough to make the
  // start leave the database closed.
  qm::testing::write_file(key_file_path(tmp / "quillmere.db"), "{}");
  auto st = build(qm::testing::env_with_data_dir(tmp.path()));
  ASSERT_TRUE(st);
  EXPECT_FALSE(st->db);
  EXPECT_FALSE(st->startup_notice);
  // The callback would succeed if it ran, so the error can come only from the empty slot.
  auto locked = with_db(*st, [](sqlite3*) -> Result<int> { return 1; });
  ASSERT_FALSE(locked);
  EXPECT_EQ(app_error_to_wire(locked.error()), "LOCKED");
}

TEST(Startup, EmptyDataDirVariableMeansTheWorkingDirectory) {
  TempDir tmp;
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  StartupEnv env = qm::testing::env_with_data_dir("");
  auto st = build(env);
  // Put back before the first assertion: a failed ASSERT returns at once and would leave later
  // tests in a directory that is about to be deleted.
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(st && st->db);
  // The path stays relative to the working directory, while the next check uses the absolute path
  // because the directory has been changed back.
  EXPECT_EQ(st->db_path, std::filesystem::path("quillmere.db"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "quillmere.db"));
}

TEST(Startup, ProcessEnvironmentChoosesTheDataDirectory) {
  TempDir tmp;
  // Copied into a string, because the pointer from getenv may no longer hold the old value once
  // setenv has run.
  auto saved_home = std::getenv("HOME") ? std::string(std::getenv("HOME")) : std::string();
  setenv("QUILLMERE_DATA_DIR", (tmp / "custom").c_str(), 1);
  auto env = StartupEnv::from_process();
  ASSERT_TRUE(env.data_dir_override);
  EXPECT_EQ(*env.data_dir_override, (tmp / "custom").string());
  unsetenv("QUILLMERE_DATA_DIR");

  // With the override gone, the per-user folder is next: XDG_DATA_HOME is used as it is, and HOME
  // gets ".local/share" added only when the former is unset.
  setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
  env = StartupEnv::from_process();
  EXPECT_FALSE(env.data_dir_override);
  EXPECT_EQ(*env.user_data_dir(), tmp / "xdg" / "com.vorta.quillmere");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", tmp.path().c_str(), 1);
  env = StartupEnv::from_process();
  EXPECT_EQ(*env.user_data_dir(), tmp / ".local/share/com.vorta.quillmere");
  setenv("HOME", saved_home.c_str(), 1);
}

TEST(Startup, MissingPerUserFolderStopsStartUp) {
  StartupEnv env;
  // No override is set, so the start has to ask for this folder. Without one there is no path to
  // try, and the start fails instead of falling back to memory.
  env.user_data_dir = []() -> Result<std::filesystem::path> { return fail(AppError::io("no home")); };
  auto st = build_app_state(env);
  ASSERT_FALSE(st);
  EXPECT_EQ(app_error_text(st.error()), "IO: no home");
}

TEST(Startup, FirstRegisteredStateWins) {
  TempDir a, b;
  // The registered state outlives a test, so it is cleared first for this test's sake and again at
  // the end for the next ones.
  reset_app_state_for_tests();
  ASSERT_TRUE(setup_app(qm::testing::env_with_data_dir(a.path())));
  // The second set-up reports success too, though its state is not the one kept.
  ASSERT_TRUE(setup_app(qm::testing::env_with_data_dir(b.path())));
  EXPECT_EQ(registered_state()->data_dir, a.path());
  reset_app_state_for_tests();
}

TEST(DatabaseSlot, OpenCloseAndTheAccessRule) {
  TempDir tmp;
  auto st = build(qm::testing::env_with_data_dir(tmp.path()));
  ASSERT_TRUE(st && st->db);
  EXPECT_TRUE(close_database(*st));
  EXPECT_FALSE(st->db);
  EXPECT_TRUE(close_database(*st));  // an empty slot stays empty
  auto r = with_db(*st, [](sqlite3*) -> Result<int> { return 1; });
  EXPECT_EQ(app_error_to_wire(r.error()), "LOCKED");

  // A password on a plain database is refused and the slot is left as it was.
  auto keyed = open_database(*st, std::string("secret-password"));
  // The wrong kind of opening must not leave the slot half filled: the plain opening below still
  // works on the same state.
  ASSERT_FALSE(keyed);
  EXPECT_EQ(app_error_to_wire(keyed.error()), "INVARIANT:NOT_ENCRYPTED");
  EXPECT_FALSE(st->db);

  ASSERT_TRUE(open_database(*st, std::nullopt));
  ASSERT_TRUE(st->db);
  auto one = with_db(*st, [](sqlite3* db) -> Result<std::optional<int64_t>> { return sql::query_int(db, "SELECT 1"); });
  ASSERT_TRUE(one);
  // The first star takes the value out of the Result, the second out of the optional, which is
  // empty when a query gives no row.
  EXPECT_EQ(**one, 1);
}

TEST(DatabaseSlot, PlainOpenRefusesWhenTheKeyFileExists) {
  TempDir tmp;
  qm::testing::write_file(key_file_path(tmp / "quillmere.db"), "{}");
  auto db = open_plain_database(tmp / "quillmere.db");
  ASSERT_FALSE(db);
  EXPECT_EQ(app_error_to_wire(db.error()), "LOCKED");
  // The refusal comes before SQLite opens the path, which would have left a new plain file beside
  // the key file.
  EXPECT_FALSE(std::filesystem::exists(tmp / "quillmere.db"));
}

TEST(DatabaseSlot, PragmasAreAppliedToFileAndMemoryDatabases) {
  TempDir tmp;
  auto file = open_plain_database(tmp / "a/b/quillmere.db");
  ASSERT_TRUE(file);
  auto conn = lock_connection(**file);
  ASSERT_TRUE(conn);
  auto mode = sql::Statement::prepare(conn->get(), "PRAGMA journal_mode");
  // prepare and step can each fail; the dereferenced step is true when there is a row to read.
  ASSERT_TRUE(mode && *mode->step());
  EXPECT_EQ(mode->text(0), "wal");
  EXPECT_EQ(**sql::query_int(conn->get(), "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(**sql::query_int(conn->get(), "PRAGMA busy_timeout"), 5000);

  auto mem = open_memory_database();
  ASSERT_TRUE(mem);
  EXPECT_EQ((*mem)->path, ":memory:");
  auto mconn = lock_connection(**mem);
  // The journal mode is not checked here: SQLite does not use a write-ahead log for an in-memory
  // database.
  EXPECT_EQ(**sql::query_int(mconn->get(), "PRAGMA foreign_keys"), 1);
}

TEST(DatabaseSlot, AnExceptionWhileHoldingTheConnectionPoisonsIt) {
  TempDir tmp;
  auto st = build(qm::testing::env_with_data_dir(tmp.path()));
  ASSERT_TRUE(st && st->db);
  // The exception must reach the caller unchanged; with_db marks the lock as poisoned on the way
  // but does not swallow it.
  EXPECT_THROW(
      {
        auto r = with_db(*st, [](sqlite3*) -> Result<int> { throw std::runtime_error("boom"); });
        (void)r;
      },
      std::runtime_error);
  // The callback would answer 1, so the error shows that it is not run once the lock is poisoned.
  auto after = with_db(*st, [](sqlite3*) -> Result<int> { return 1; });
  ASSERT_FALSE(after);
  EXPECT_EQ(app_error_to_wire(after.error()), "INTERNAL:lock");
  // The slot's own lock was held too: it is poisoned for the write lock as well.
  EXPECT_EQ(app_error_to_wire(close_database(*st).error()), "INTERNAL:lock");
}
