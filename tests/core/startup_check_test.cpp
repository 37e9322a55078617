// The damage check of a start after an end that was not clean, run on a thread of its own: a file
// closed cleanly is not read again, a file that needs the check refuses every command that needs
// the database until the check has passed, and a damaged one is refused and never written to.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/opening.h"
#include "app/startup.h"
#include "commands/dispatch.h"
#include "storage/carry_over.h"
#include "storage/sqlite.h"
#include "test_support.h"

using namespace qm;
using qm::testing::TempDir;
namespace fs = std::filesystem;

namespace {

class StartCheck : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    tmpl_ = new TempDir();
    auto db = open_plain_database(*tmpl_ / "quillmere.db");
    ASSERT_TRUE(db) << app_error_to_wire(db.error());
    ASSERT_TRUE((*db)->conn.exec(
        "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
        "VALUES ('org', 'Agence', 'BJ', 'XOF', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z');"));
  }
  static void TearDownTestSuite() {
    delete tmpl_;
    tmpl_ = nullptr;
  }

 protected:
  void SetUp() override {
    fs::copy_file(*tmpl_ / "quillmere.db", db_path());  // a new inode: no record matches it
    forget_checked_files_for_tests();
  }
  void TearDown() override {
    hold_database_checks_for_tests(false);
    reset_app_state_for_tests();
  }
  fs::path db_path() const { return dir_ / "quillmere.db"; }
  std::string hash() const {
    auto h = sha256_file(db_path());
    return h ? h->first : "unreadable";
  }
  // A start as the programs make it (the check in the background), registered.
  AppState& start() {
    auto env = qm::testing::env_with_data_dir(dir_.path());
    env.check_in_background = true;
    auto st = build_app_state(env);
    EXPECT_TRUE(st) << (st ? "" : app_error_to_wire(st.error()));
    manage_app_state(std::move(*st));
    return *registered_state();
  }
  commands::Answer call(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    commands::Payload p;
    p.value = args;
    return *commands::invoke_now(name, p);
  }
  std::string notice_kind() {
    auto b = call("bootstrap");
    EXPECT_TRUE(b) << b.error();
    return b && (*b)["startupNotice"].is_object() ? (*b)["startupNotice"]["kind"].get<std::string>() : "";
  }

  static TempDir* tmpl_;
  TempDir dir_;
};

TempDir* StartCheck::tmpl_ = nullptr;

TEST_F(StartCheck, AFileClosedCleanlyOpensAtOnceWithoutBeingRead) {
  {
    AppState& first = start();
    wait_for_database_check(first);
    ASSERT_TRUE(close_database(first));  // a clean end: the record is written
    reset_app_state_for_tests();
  }
  forget_checked_files_for_tests();  // a new process
  const uint64_t before = opening_damage_checks();
  AppState& st = start();
  EXPECT_FALSE(st.database_checking);
  ASSERT_TRUE(st.db);
  EXPECT_EQ(st.db->path, db_path().string());
  EXPECT_EQ(notice_kind(), "");
  EXPECT_TRUE(call("set_auto_lock", {{"minutes", 5}}));
  EXPECT_EQ(opening_damage_checks(), before);
}

TEST_F(StartCheck, AfterAnEndThatWasNotCleanNothingIsAnsweredUntilTheCheckHasPassed) {
  const std::string before = hash();
  const uint64_t checks = opening_damage_checks();
  hold_database_checks_for_tests(true);
  AppState& st = start();
  // The window shows "checking"; every command that needs the database is refused, the file is
  // not written.
  EXPECT_EQ(notice_kind(), "checking");
  auto b = call("bootstrap");
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)["startupNotice"]["path"], db_path().string());
  for (const char* name : {"set_auto_lock", "list_properties"}) {
    SCOPED_TRACE(name);
    auto refused = call(name, {{"minutes", 5}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rfind("DATABASE_CHECKING|", 0), 0u) << refused.error();
  }
  auto reopened = open_database(st, std::nullopt);
  ASSERT_FALSE(reopened);
  EXPECT_EQ(app_error_to_wire(reopened.error()).rfind("DATABASE_CHECKING|", 0), 0u);
  EXPECT_EQ(hash(), before);

  hold_database_checks_for_tests(false);
  wait_for_database_check(st);
  EXPECT_EQ(opening_damage_checks(), checks + 1);
  EXPECT_FALSE(st.database_checking);
  EXPECT_EQ(notice_kind(), "");
  ASSERT_TRUE(st.db);
  EXPECT_EQ(st.db->path, db_path().string());
  EXPECT_TRUE(call("set_auto_lock", {{"minutes", 5}}));
}

// The window closed while the check runs: the check stops, nothing is written, and no record is
// left, so the next start checks again.
TEST_F(StartCheck, AnEndDuringTheCheckLeavesTheFileAsItWas) {
  const std::string before = hash();
  hold_database_checks_for_tests(true);
  AppState& st = start();
  ASSERT_TRUE(st.database_checking);
  ASSERT_TRUE(close_database(st));
  EXPECT_FALSE(st.db);
  EXPECT_EQ(hash(), before);
  EXPECT_FALSE(fs::exists(db_path().string() + ".checked"));
}

TEST_F(StartCheck, ADamagedFileIsRefusedAfterTheCheckAndNeverWrittenTo) {
  {
    auto conn = sql::Connection::open(db_path().string(), SQLITE_OPEN_READONLY);
    ASSERT_TRUE(conn);
    const int64_t page_size = **sql::query_int(conn->get(), "PRAGMA page_size");
    const int64_t root =
        **sql::query_int(conn->get(), "SELECT rootpage FROM sqlite_master WHERE name = 'organizations'");
    conn->close();
    std::fstream f(db_path(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((root - 1) * page_size);
    std::string junk(static_cast<size_t>(page_size), '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const std::string before = hash();
  AppState& st = start();
  wait_for_database_check(st);
  auto b = call("bootstrap");
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)["startupNotice"]["kind"], "open_failed") << b->dump();
  const std::string error = (*b)["startupNotice"]["error"];
  EXPECT_EQ(error.rfind("DATABASE_DAMAGED|", 0), 0u) << error;
  ASSERT_TRUE(st.db);
  EXPECT_EQ(st.db->path, ":memory:");
  ASSERT_TRUE(close_database(st));
  EXPECT_EQ(hash(), before);
  EXPECT_FALSE(fs::exists(db_path().string() + ".checked"));
}

}  // namespace
