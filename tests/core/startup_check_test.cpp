// The damage check of a start after an end that was not clean, run on a thread of its own: a file
// closed cleanly is not read again, a file that needs the check refuses every command that needs
// the database until the check has passed, and a damaged one is refused and never written to.
#include <gtest/gtest.h>

#include <cstdint>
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

  // The page size and the root page of `table` in the file, read on a connection of its own.
  std::pair<int64_t, int64_t> root_page_of(const char* table) const {
    auto conn = sql::Connection::open(db_path().string(), SQLITE_OPEN_READONLY);
    EXPECT_TRUE(conn);
    if (!conn) return {0, 0};
    auto st = sql::Statement::prepare(conn->get(), "SELECT rootpage FROM sqlite_master WHERE name = ?1");
    EXPECT_TRUE(st);
    st->bind(1, table);
    auto row = st->step();
    EXPECT_TRUE(row && *row);
    const int64_t root = row && *row ? st->int64(0) : 0;
    return {**sql::query_int(conn->get(), "PRAGMA page_size"), root};
  }
  // What another program does: a page of zeros written over the root page of `table`.
  void zero_root_page_of(const char* table) const {
    auto [page_size, root] = root_page_of(table);
    ASSERT_GT(root, 1);
    std::fstream f(db_path(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((root - 1) * page_size);
    std::string zeros(static_cast<size_t>(page_size), '\0');
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  // A valid hot rollback journal beside the file whose one record puts a page of zeros at the root
  // page of `table`: the engine plays it into the file at the first read.
  void leave_hot_journal_zeroing(const char* table) const {
    auto [page_size, root] = root_page_of(table);
    ASSERT_GT(root, 1);
    const uint32_t pages = static_cast<uint32_t>(fs::file_size(db_path()) / static_cast<uint64_t>(page_size));
    constexpr uint32_t kSector = 512, kSalt = 0x2b3c4d5e;
    auto be32 = [](std::string& out, uint32_t v) {
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
    };
    std::string j("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);  // the journal's magic number
    be32(j, 1);                                                    // one page record
    be32(j, kSalt);                                                // the checksum's start
    be32(j, pages);                                                // the file's size in pages
    be32(j, kSector);
    be32(j, static_cast<uint32_t>(page_size));
    j.resize(kSector, '\0');
    be32(j, static_cast<uint32_t>(root));
    j.append(static_cast<size_t>(page_size), '\0');
    be32(j, kSalt);  // the checksum of a page of zeros is its start
    qm::testing::write_file(db_path().string() + "-journal", j);
  }
  std::string refusal_of_the_start(AppState& st) {
    wait_for_database_check(st);
    auto b = call("bootstrap");
    EXPECT_TRUE(b);
    if (!b || !(*b)["startupNotice"].is_object()) return "no notice";
    EXPECT_EQ((*b)["startupNotice"]["kind"], "open_failed") << b->dump();
    return (*b)["startupNotice"].value("error", std::string());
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

// Another program writes over the file while the program has it open: the session ends cleanly,
// but its record is written only for the file as the program itself left it, so the file gets
// none, and the next start checks it and refuses it.
TEST_F(StartCheck, DamageWrittenByAnotherProgramDuringASessionIsCheckedAtTheNextStart) {
  AppState& st = start();
  wait_for_database_check(st);
  ASSERT_TRUE(call("set_auto_lock", {{"minutes", 5}}));
  zero_root_page_of("fx_rates");
  ASSERT_TRUE(call("set_auto_lock", {{"minutes", 10}}));
  ASSERT_TRUE(close_database(st));  // a clean end
  EXPECT_FALSE(fs::exists(db_path().string() + ".checked"));
  reset_app_state_for_tests();
  forget_checked_files_for_tests();  // a new process
  const uint64_t checks = opening_damage_checks();
  const std::string error = refusal_of_the_start(start());
  EXPECT_EQ(error.rfind("DATABASE_DAMAGED|", 0), 0u) << error;
  EXPECT_EQ(opening_damage_checks(), checks + 1);
}

// A rollback journal that the program did not leave, beside a file closed cleanly: the check runs
// before anything reads the file, so what the engine plays into it is checked.
TEST_F(StartCheck, AJournalBesideACleanFileIsCheckedFirst) {
  {
    AppState& first = start();
    wait_for_database_check(first);
    ASSERT_TRUE(close_database(first));
    reset_app_state_for_tests();
  }
  ASSERT_TRUE(fs::exists(db_path().string() + ".checked"));
  leave_hot_journal_zeroing("fx_rates");
  forget_checked_files_for_tests();
  const uint64_t checks = opening_damage_checks();
  const std::string error = refusal_of_the_start(start());
  EXPECT_EQ(error.rfind("DATABASE_DAMAGED|", 0), 0u) << error;
  EXPECT_EQ(opening_damage_checks(), checks + 1);
}

}  // namespace
