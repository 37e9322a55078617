// Start-up with a former installation beside the per-user folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup.h"
#include "storage/carry_over.h"
#include "app/opening.h"
#include "storage/records.h"
#include "storage/sqlite.h"
#include "test_support.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using qm::testing::TempDir;

// Places the per-user folder and the former one side by side in a temporary tree. Neither is
// created here, so each test decides what the start finds; without `make_former` there is no
// former database.
class StartupCarry : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir_ = tmp_ / "com.vorta.quillmere";
    legacy_db_ = tmp_ / "com.wrenfold.vodedud" / "wrenfold-vodedud.db";
  }
  // The hook outlives a single test, so it is cleared here, which also covers a test that an
  // ASSERT ended early.
  void TearDown() override { set_carry_over_fault_hook(nullptr); }

  // Makes the former database with the program's own opening function, so it has the tables a
  // carry-over needs, and adds one organization to recognize it by. A failed ASSERT leaves only
  // this function, not the test that called it.
  void make_former() {
    auto db = open_plain_database(legacy_db_);
    ASSERT_TRUE(db) << app_error_debug(db.error());
    ASSERT_TRUE((*db)->conn.exec(
        "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
        "VALUES ('org', 'Ancienne agence', 'BJ', 'XOF', '2023-01-01T00:00:00.000Z', '2023-01-01T00:00:00.000Z')"));
  }

  // The per-user folder resolved into the temporary tree, no QUILLMERE_DATA_DIR.
  StartupEnv env() const {
    StartupEnv e;
    // A local copy for the lambda to capture by value, so the returned environment does not refer
    // back to the fixture.
    fs::path dir = data_dir_;
    e.user_data_dir = [dir]() -> Result<fs::path> { return dir; };
    return e;
  }

  TempDir tmp_;
  fs::path data_dir_, legacy_db_;
};

TEST_F(StartupCarry, AFormerInstallationIsCarriedOver) {
  make_former();
  auto st = build_app_state(env());
  ASSERT_TRUE(st) << app_error_debug(st.error());
  AppState& s = **st;
  ASSERT_TRUE(s.startup_notice);
  EXPECT_EQ(s.startup_notice->kind, StartupNotice::Kind::Migrated);
  const MigrationReport& r = s.startup_notice->report;
  EXPECT_EQ(r.from, legacy_db_.string());
  EXPECT_EQ(r.to, (data_dir_ / "quillmere.db").string());

  auto wire = to_json(s.startup_notice);
  // The first key is checked as well as the values: `kind` has to come first on the wire.
  EXPECT_EQ(wire.begin().key(), "kind");
  EXPECT_EQ(wire["kind"], "migrated");
  EXPECT_EQ(wire["from"], r.from);
  EXPECT_EQ(wire["bytes"], r.bytes);

  ASSERT_TRUE(s.db);
  EXPECT_EQ(s.db->path, (data_dir_ / "quillmere.db").string());
  sqlite3* db = s.db->conn.get();
  auto from = get_setting(db, "migrated_from");
  ASSERT_TRUE(from);
  // `get_setting` answers a result around an optional, so a missing setting is a success without a
  // value; comparing with a filled optional catches that case.
  EXPECT_EQ(*from, std::optional<std::string>(r.from));

  auto ev = sql::Statement::prepare(
      db, "SELECT entity_type, entity_id, action, actor, details_json FROM audit_events "
          "WHERE action = 'migrated_from_wrenfold_vodedud'");
  ASSERT_TRUE(ev);
  // The star takes the row flag out of the result: true means a row was read. The second `step`
  // further down must give false, so the event was written exactly once.
  ASSERT_TRUE(*ev->step());
  EXPECT_EQ(ev->text(0), "database");
  EXPECT_TRUE(ev->is_null(1));
  EXPECT_EQ(ev->text(3), "local_user");
  auto details = nlohmann::json::parse(ev->text(4));
  EXPECT_EQ(details["from"], r.from);
  EXPECT_EQ(details["sha256"], r.sha256);
  EXPECT_EQ(details["legacyRenamedTo"], r.legacy_renamed_to);
  // Keys in byte order, written compactly.
  EXPECT_EQ(ev->text(4).rfind("{\"backupPath\":", 0), 0u) << ev->text(4);
  EXPECT_FALSE(*ev->step());

  // The carried organization is in the database the program now works on.
  auto n = sql::query_int(db, "SELECT count(*) FROM organizations WHERE id = 'org'");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->value_or(0), 1);
  // The former file is renamed, not deleted: it is gone from its old path and found under the name
  // in the report.
  EXPECT_FALSE(fs::exists(legacy_db_));
  EXPECT_TRUE(fs::exists(r.legacy_renamed_to));
}

TEST_F(StartupCarry, TheNextStartCarriesNothingOver) {
  make_former();
  { auto first = build_app_state(env()); ASSERT_TRUE(first); }
  // The first start has renamed the former file and created the new database, and its state is
  // released at the end of the braces above.
  auto again = build_app_state(env());
  ASSERT_TRUE(again);
  EXPECT_FALSE((*again)->startup_notice);
  sqlite3* db = (*again)->db->conn.get();
  auto n = sql::query_int(db, "SELECT count(*) FROM audit_events WHERE action = 'migrated_from_wrenfold_vodedud'");
  ASSERT_TRUE(n);
  // The one event is from the first start; a second carry-over would make it 2.
  EXPECT_EQ(n->value_or(0), 1);
}

TEST_F(StartupCarry, AFailedCarryOverRunsOnMemory) {
  make_former();
  // Taken before the start, to show further down that the failed attempt left the former file at
  // the same size.
  const auto former_size = fs::file_size(legacy_db_);
  // Fails only the creation of the backup folder and lets the other steps pass. The message comes
  // back in the notice in its wire form, `IO:disk full`.
  set_carry_over_fault_hook([](CarryOverStep s) -> Status {
    if (s == CarryOverStep::CreateBackupDir) return fail(AppError::io("disk full"));
    return {};
  });
  auto st = build_app_state(env());
  ASSERT_TRUE(st) << app_error_debug(st.error());
  AppState& s = **st;
  ASSERT_TRUE(s.startup_notice);
  EXPECT_EQ(s.startup_notice->kind, StartupNotice::Kind::MigrationFailed);
  EXPECT_EQ(s.startup_notice->legacy_path, legacy_db_.string());
  EXPECT_EQ(s.startup_notice->error, "IO:disk full");
  auto wire = to_json(s.startup_notice);
  // Comparing the dumped text of an ordered object checks the order of the keys too, and that
  // there is no fourth one.
  EXPECT_EQ(wire.dump(), nlohmann::ordered_json({{"kind", "migration_failed"},
                                                  {"legacyPath", legacy_db_.string()},
                                                  {"error", "IO:disk full"}})
                             .dump());
  ASSERT_TRUE(s.db);
  // Working in memory keeps the retry possible: a `quillmere.db` created now would stop the next
  // start from carrying over, as the last test of this file shows.
  EXPECT_EQ(s.db->path, ":memory:");
  EXPECT_FALSE(fs::exists(data_dir_ / "quillmere.db"));  // the file is not opened at this start
  EXPECT_TRUE(fs::exists(legacy_db_));
  EXPECT_EQ(fs::file_size(legacy_db_), former_size);

  // The next start tries again and succeeds.
  set_carry_over_fault_hook(nullptr);
  auto retry = build_app_state(env());
  ASSERT_TRUE(retry);
  ASSERT_TRUE((*retry)->startup_notice);
  EXPECT_EQ((*retry)->startup_notice->kind, StartupNotice::Kind::Migrated) << (*retry)->startup_notice->error;
}

TEST_F(StartupCarry, AFormerDatabaseWithoutItsTablesFailsAndStaysInPlace) {
  // SQLite creates a missing file but not a missing folder, so the folder has to be there before
  // the connection is opened.
  fs::create_directories(legacy_db_.parent_path());
  {
    auto conn = sql::Connection::open(legacy_db_.string());
    ASSERT_TRUE(conn);
    // A valid SQLite file that lacks the program's tables, so the failure comes from its content
    // and not from an unreadable file.
    ASSERT_TRUE(conn->exec("CREATE TABLE notes (t TEXT)"));
  }
  auto st = build_app_state(env());
  ASSERT_TRUE(st);
  ASSERT_TRUE((*st)->startup_notice);
  EXPECT_EQ((*st)->startup_notice->kind, StartupNotice::Kind::MigrationFailed);
  // Only the beginning of the error is compared, which leaves the text after it free to change.
  EXPECT_EQ((*st)->startup_notice->error.rfind("SQLITE", 0), 0u) << (*st)->startup_notice->error;
  EXPECT_EQ((*st)->db->path, ":memory:");
  EXPECT_TRUE(fs::exists(legacy_db_));
}

TEST_F(StartupCarry, NoCarryOverWithTheVariableOrAnExistingDatabase) {
  make_former();
  {
    StartupEnv e = env();
    // The same folder as the per-user one, so the override alone makes the difference to the first
    // test, where the same former file is carried over.
    e.data_dir_override = data_dir_.string();  // QUILLMERE_DATA_DIR present
    auto st = build_app_state(e);
    ASSERT_TRUE(st);
    EXPECT_FALSE((*st)->startup_notice);
    EXPECT_TRUE(fs::exists(legacy_db_));
  }
  // The database now exists: the per-user start does not carry over either.
  auto st = build_app_state(env());
  ASSERT_TRUE(st);
  EXPECT_FALSE((*st)->startup_notice);
  EXPECT_TRUE(fs::exists(legacy_db_));
  // No backup folder means that the carry-over was not even begun, not merely that it gave no
  // notice.
  EXPECT_FALSE(fs::exists(data_dir_ / "backups"));
}

}  // namespace
}  // namespace qm
