// Start-up on a database file that must not be worked on: one the user cannot write, one with
// damaged pages, one written by a newer program. Each falls back to the in-memory database with
// "open_failed" and its reason, and the file is left exactly as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/opening.h"
#include "app/startup.h"
#include "storage/carry_over.h"
#include "storage/connection_guards.h"
#include "storage/migrations.h"
#include "storage/sqlite.h"
#include "security_fixture.h"
#include "test_support.h"

using namespace qm;
using qm::testing::TempDir;
using qm::testing::with_suffix;
namespace fs = std::filesystem;

namespace {

// Overwrites the root page of `organizations` in `file` with junk: the file keeps its size and
// still opens, its header is whole. The page is found through `conn`, closed before the write;
// with `keep_modified_time` the modification time is put back as it was.
void junk_organizations_root(const fs::path& file, sql::Connection conn, bool keep_modified_time) {
  const int64_t page_size = **sql::query_int(conn.get(), "PRAGMA page_size");
  const int64_t root = **sql::query_int(conn.get(), "SELECT rootpage FROM sqlite_master WHERE name = 'organizations'");
  conn.close();
  ASSERT_GT(root, 1);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((root - 1) * page_size);
    std::string junk(static_cast<size_t>(page_size), '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  if (!keep_modified_time) return;
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// One migrated database file with some rows, built once for the suite (the full geographic
// reference takes a moment); each case works on a copy of it.
class StartupRefusals : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    tmpl_ = new TempDir();
    auto db = open_plain_database(*tmpl_ / "quillmere.db");
    ASSERT_TRUE(db) << app_error_to_wire(db.error());
    ASSERT_TRUE((*db)->conn.exec(
        "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
        "VALUES ('org', 'Agence', 'BJ', 'XOF', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z');"
        "INSERT INTO settings (key, value) VALUES ('security.auto_lock_minutes', '30');"));
    // Closing the only connection folds the log back into the file.
  }
  static void TearDownTestSuite() {
    delete tmpl_;
    tmpl_ = nullptr;
  }

 protected:
  void SetUp() override {
    fs::copy_file(*tmpl_ / "quillmere.db", db_path());
    ASSERT_FALSE(fs::exists(*tmpl_ / "quillmere.db-wal"));
  }
  fs::path db_path() const { return dir_ / "quillmere.db"; }
  std::string hash() const {
    auto h = sha256_file(db_path());
    return h ? h->first : "unreadable";
  }
  // Starts on the copy and expects the in-memory fallback with "open_failed"; answers the error.
  std::string start_expecting_open_failed() {
    auto st = build_app_state(qm::testing::env_with_data_dir(dir_.path()));
    EXPECT_TRUE(st) << (st ? "" : app_error_to_wire(st.error()));
    if (!st) return {};
    EXPECT_TRUE((*st)->db && (*st)->db->path == ":memory:");
    auto j = to_json((*st)->startup_notice);
    EXPECT_EQ(j["kind"], "open_failed") << j.dump();
    EXPECT_EQ(j["path"], db_path().string());
    return j.value("error", std::string());
  }
  void expect_untouched(const std::string& before) {
    EXPECT_EQ(hash(), before);
    EXPECT_FALSE(fs::exists(db_path().string() + "-wal"));
    EXPECT_FALSE(fs::exists(db_path().string() + "-shm"));
  }

  static TempDir* tmpl_;
  TempDir dir_;
};

TempDir* StartupRefusals::tmpl_ = nullptr;

// While alive, the process acts as an unprivileged user, so that file modes apply even when the
// tests run as root.
class AsUnprivilegedUser {
 public:
  AsUnprivilegedUser() {
    if (::geteuid() == 0) active_ = ::seteuid(65534) == 0;
    else active_ = true;
    was_root_ = ::getuid() == 0 && active_ && ::geteuid() != 0;
  }
  ~AsUnprivilegedUser() {
    if (was_root_) (void)::seteuid(0);
  }
  bool active() const { return active_; }

 private:
  bool active_ = false;
  bool was_root_ = false;
};

TEST_F(StartupRefusals, AReadOnlyFileIsRefusedAndGetsNoLogFiles) {
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod(db_path().c_str(), 0444);
  const std::string before = hash();
  std::string error;
  {
    AsUnprivilegedUser user;
    if (!user.active()) GTEST_SKIP() << "cannot act as an unprivileged user here";
    error = start_expecting_open_failed();
  }
  EXPECT_EQ(error.rfind("DATABASE_READ_ONLY|", 0), 0u) << error;
  EXPECT_NE(error.find("write permission"), std::string::npos) << error;
  expect_untouched(before);
}

TEST_F(StartupRefusals, DamagedPagesAreRefusedBeforeAnyWrite) {
  {
    auto conn = sql::Connection::open(db_path().string(), SQLITE_OPEN_READONLY);
    ASSERT_TRUE(conn);
    ASSERT_NO_FATAL_FAILURE(junk_organizations_root(db_path(), std::move(*conn), false));
  }
  const std::string before = hash();
  std::string error = start_expecting_open_failed();
  EXPECT_EQ(error.rfind("DATABASE_DAMAGED|", 0), 0u) << error;
  EXPECT_NE(error.find("backup"), std::string::npos) << error;
  EXPECT_EQ(hash(), before);
  // The direct check answers the same refusal.
  auto conn = sql::Connection::open(db_path().string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(conn);
  auto r = quick_check_database(conn->get());
  ASSERT_FALSE(r);
  EXPECT_EQ(app_error_to_wire(r.error()).rfind("DATABASE_DAMAGED|", 0), 0u);
}

// Closed and opened again in one process (a lock, then an unlock), a file changed in between is
// checked again: damage written while it was closed is refused as at the first opening.
TEST_F(StartupRefusals, DamageWrittenBetweenACloseAndTheNextOpeningIsRefused) {
  auto st = new_app_state(dir_.path(), db_path(), std::nullopt, nullptr);
  ASSERT_TRUE(open_database(*st, std::nullopt));
  ASSERT_TRUE(close_database(*st));
  ASSERT_TRUE(open_database(*st, std::nullopt));  // unchanged: opens again
  ASSERT_TRUE(close_database(*st));
  {
    // Same size, and the modification time put back as it was: the change time still tells.
    auto conn = sql::Connection::open(db_path().string(), SQLITE_OPEN_READONLY);
    ASSERT_TRUE(conn);
    ASSERT_NO_FATAL_FAILURE(junk_organizations_root(db_path(), std::move(*conn), true));
  }
  auto r = open_database(*st, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(app_error_to_wire(r.error()).rfind("DATABASE_DAMAGED|", 0), 0u) << app_error_to_wire(r.error());
}

TEST_F(StartupRefusals, ANewerSchemaIsRefusedAndNeverDowngraded) {
  {
    auto conn = sql::Connection::open(db_path().string());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec("INSERT INTO schema_migrations (version, applied_at) VALUES (" +
                           std::to_string(kSchemaVersion + 1) + ", '2030-01-01T00:00:00.000Z')"));
    ASSERT_TRUE(conn->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  fs::remove(db_path().string() + "-wal");
  fs::remove(db_path().string() + "-shm");
  const std::string before = hash();
  std::string error = start_expecting_open_failed();
  EXPECT_EQ(error.rfind("DATABASE_TOO_NEW|", 0), 0u) << error;
  EXPECT_NE(error.find("update Quillmere"), std::string::npos) << error;
  EXPECT_NE(error.find(std::to_string(kSchemaVersion + 1)), std::string::npos) << error;
  EXPECT_EQ(hash(), before);
  auto conn = sql::Connection::open(db_path().string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(conn);
  EXPECT_EQ(**sql::query_int(conn->get(), "SELECT max(version) FROM schema_migrations"), kSchemaVersion + 1);
}

TEST_F(StartupRefusals, AWholeFileOfThisVersionStillOpens) {
  auto st = build_app_state(qm::testing::env_with_data_dir(dir_.path()));
  ASSERT_TRUE(st);
  ASSERT_TRUE((*st)->db);
  EXPECT_EQ((*st)->db->path, db_path().string());
  EXPECT_FALSE((*st)->startup_notice);
}

// The record of a damage check carried across starts ("<database>.checked"), plain or encrypted,
// used up at every opening.
class CheckedRecords : public ::testing::Test {
 public:
  static void SetUpTestSuite() { templates_ = new qm::testing::Templates(); }
  static void TearDownTestSuite() {
    delete templates_;
    templates_ = nullptr;
  }

 protected:
  fs::path db() const { return dir_ / "quillmere.db"; }
  fs::path record() const { return with_suffix(db(), ".checked"); }
  void arrange(bool encrypted) {
    encrypted_ = encrypted;
    fs::copy_file(encrypted ? templates_->encrypted : templates_->plain, db());
    if (encrypted) ASSERT_TRUE(write_sidecar(db(), qm::testing::sidecar_for(templates_->key)));
  }
  // The record line of the file as it is now, its inode moved by `inode_shift`.
  std::string record_of_file(int inode_shift = 0) const {
    struct stat s {};
    EXPECT_EQ(::stat(db().c_str(), &s), 0);
    return "v1 " + std::to_string(s.st_dev) + " " + std::to_string(s.st_ino + inode_shift) + " " +
           std::to_string(s.st_size) + " " + std::to_string(s.st_mtim.tv_sec) + " " +
           std::to_string(s.st_mtim.tv_nsec) + " " + std::to_string(s.st_ctim.tv_sec) + " " +
           std::to_string(s.st_ctim.tv_nsec) + "\n";
  }
  // A new start (nothing remembered in the process) and the opening the user asks for; answers
  // whether it ran the damage check, and its refusal, if any, in `error`. The record file is
  // gone after every opening.
  bool open_after_a_start(std::string* error = nullptr) {
    forget_checked_files_for_tests();
    state_ = new_app_state(dir_.path(), db(), std::nullopt, nullptr);
    const uint64_t before = opening_damage_checks();
    std::optional<std::string> password;
    if (encrypted_) password = qm::testing::kPassword;
    auto r = open_database(*state_, password);
    if (error) *error = r ? "" : app_error_to_wire(r.error());
    else EXPECT_TRUE(r) << app_error_to_wire(r.error());
    EXPECT_FALSE(fs::exists(fs::symlink_status(record()))) << "the record outlived an opening";
    return opening_damage_checks() != before;
  }
  void close() { ASSERT_TRUE(close_database(*state_)); }
  // Overwrites the root page of `organizations` with junk, same size, modification time put back.
  void damage_a_page() {
    auto conn = encrypted_ ? verify_database_key(db(), templates_->key)
                           : sql::Connection::open(db().string(), SQLITE_OPEN_READONLY);
    ASSERT_TRUE(conn);
    junk_organizations_root(db(), std::move(*conn), true);
  }
  std::string hash() const {
    auto h = sha256_file(db());
    return h ? h->first : "unreadable";
  }

  static qm::testing::Templates* templates_;
  TempDir dir_;
  bool encrypted_ = false;
  std::unique_ptr<AppState> state_;
};

qm::testing::Templates* CheckedRecords::templates_ = nullptr;

TEST_F(CheckedRecords, AFileClosedCleanlyIsNotCheckedAgainAtTheNextStartUnlessWrittenMeanwhile) {
  for (bool encrypted : {true, false}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    for (const char* suffix : {"", "-wal", "-shm", ".checked"}) fs::remove(db().string() + suffix);
    arrange(encrypted);
    EXPECT_TRUE(open_after_a_start());  // never checked: no record
    close();
    // The record: one line of the file's state after the close, the owner's alone.
    struct stat mode {};
    ASSERT_EQ(::stat(record().c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    EXPECT_EQ(qm::testing::read_text(record()), record_of_file());
    EXPECT_FALSE(fs::exists(with_suffix(record(), ".tmp")));

    EXPECT_FALSE(open_after_a_start());  // unchanged since the check
    close();
    fs::remove(record());  // a crash: the session's record was used up at its opening
    EXPECT_TRUE(open_after_a_start());
    close();
    damage_a_page();
    const std::string damaged = hash();
    std::string error;
    EXPECT_TRUE(open_after_a_start(&error));
    EXPECT_EQ(error.rfind("DATABASE_DAMAGED|", 0), 0u) << error;
    EXPECT_EQ(hash(), damaged);
    if (encrypted) fs::remove(sidecar_path(db()));
  }
}

// Damage met while the program runs, on a file that was not checked at its opening: the read
// that meets it fails, and from then on nothing is written to the file, not even at the close;
// the next start checks it and refuses it.
TEST_F(CheckedRecords, DamageMetWhileRunningStopsEveryWrite) {
  arrange(false);
  EXPECT_TRUE(open_after_a_start());
  close();
  ASSERT_FALSE(open_after_a_start());  // spared the check
  Db& open_db = *state_->db;
  damage_a_page();
  sqlite3_db_release_memory(open_db.conn.get());  // no page of the table left in the cache
  const std::string damaged = hash();
  sqlite3* conn = open_db.conn.get();
  // A page still in the engine's cache may hide the damage from a read: the mark is what the
  // access layer sets when the engine answers SQLITE_CORRUPT or SQLITE_NOTADB.
  auto read = sql::query_int(conn, "SELECT count(*) FROM organizations");
  if (read) sql::mark_damaged(conn, "database disk image is malformed");
  else EXPECT_EQ(read.error().sqlite_code & 0xFF, SQLITE_CORRUPT) << app_error_to_wire(read.error());
  EXPECT_TRUE(sql::is_damaged(conn));

  auto expect_refused = [](const Status& r) {
    ASSERT_FALSE(r);
    const std::string error = app_error_to_wire(r.error());
    EXPECT_EQ(error.rfind("DATABASE_DAMAGED|", 0), 0u) << error;
    EXPECT_NE(error.find("backup"), std::string::npos) << error;
  };
  auto refused_begin = sql::Transaction::begin(conn);
  expect_refused(refused_begin ? Status{} : Status(fail(refused_begin.error())));
  expect_refused(sql::exec(conn, "INSERT INTO settings (key, value) VALUES ('x', 'y')"));
  expect_refused(sql::exec(conn, "SELECT 1; PRAGMA user_version = 7"));
  expect_refused(sql::exec(conn, "PRAGMA wal_checkpoint(TRUNCATE)"));
  auto refused_delete = sql::Statement::prepare(conn, "DELETE FROM settings");
  expect_refused(refused_delete ? Status{} : Status(fail(refused_delete.error())));
  {
    // A transaction begun before the damage was met keeps nothing.
    auto tx = sql::Transaction::begin(conn, false);
    ASSERT_TRUE(tx);
    expect_refused(tx->commit());
  }
  // What can still be read is read.
  auto settings = sql::query_int(conn, "SELECT count(*) FROM settings");
  EXPECT_TRUE(settings) << app_error_to_wire(settings.error());
  EXPECT_TRUE(sql::exec(conn, "PRAGMA table_info(settings)"));

  close();
  EXPECT_EQ(hash(), damaged);
  EXPECT_FALSE(fs::exists(record()));
  std::string error;
  EXPECT_TRUE(open_after_a_start(&error));
  EXPECT_EQ(error.rfind("DATABASE_DAMAGED|", 0), 0u) << error;
  EXPECT_EQ(hash(), damaged);
}

// Anything but the exact record of the file as it is means the whole check.
TEST_F(CheckedRecords, ARecordThatIsNotExactlyTheFilesStateMeansTheCheck) {
  arrange(true);
  EXPECT_TRUE(open_after_a_start());
  close();
  const fs::path elsewhere = dir_ / "elsewhere";
  const struct {
    const char* name;
    std::function<void(const std::string& valid)> put;
  } cases[] = {
      {"empty", [&](const std::string&) { qm::testing::write_file(record(), ""); }},
      {"another inode", [&](const std::string&) { qm::testing::write_file(record(), record_of_file(1)); }},
      {"another version", [&](const std::string& v) { qm::testing::write_file(record(), "v2" + v.substr(2)); }},
      {"no final newline",
       [&](const std::string& v) { qm::testing::write_file(record(), v.substr(0, v.size() - 1)); }},
      {"carriage return",
       [&](const std::string& v) { qm::testing::write_file(record(), v.substr(0, v.size() - 1) + "\r\n"); }},
      {"trailing space",
       [&](const std::string& v) { qm::testing::write_file(record(), v.substr(0, v.size() - 1) + " \n"); }},
      {"one field more",
       [&](const std::string& v) { qm::testing::write_file(record(), v.substr(0, v.size() - 1) + " 0\n"); }},
      {"a leading zero", [&](const std::string& v) { qm::testing::write_file(record(), "v1 0" + v.substr(3)); }},
      {"a sign", [&](const std::string& v) { qm::testing::write_file(record(), "v1 +" + v.substr(3)); }},
      {"two lines", [&](const std::string& v) { qm::testing::write_file(record(), v + v); }},
      {"a link to the right record",
       [&](const std::string& v) {
         qm::testing::write_file(elsewhere, v);
         fs::remove(record());
         fs::create_symlink(elsewhere, record());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fs::exists(record()));
    const std::string valid = qm::testing::read_text(record());
    ASSERT_EQ(valid, record_of_file());
    c.put(valid);
    EXPECT_TRUE(open_after_a_start());
    close();
  }
  EXPECT_TRUE(fs::exists(elsewhere));  // a link is removed, never followed
}

// A damaged file that a record wrongly vouches for (a forged record, a copy tool that set the
// times back): the first refusal, at the opening or at the first statement that meets the damage,
// already says that the file is damaged, never the engine's own words.
TEST_F(CheckedRecords, TheFirstRefusalOfADamagedFileSaysItIsDamaged) {
  const struct {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"truncated", [this] { fs::resize_file(db(), fs::file_size(db()) / 4); }},
      {"a page of junk", [this] { damage_a_page(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* suffix : {"", "-wal", "-shm", ".checked"}) fs::remove(db().string() + suffix);
    arrange(false);
    c.damage();
    qm::testing::write_file(record(), record_of_file());  // forged: it matches the damaged file
    std::string error;
    EXPECT_FALSE(open_after_a_start(&error));  // spared the check
    if (error.empty()) {
      auto written = sql::exec(state_->db->conn.get(), "UPDATE organizations SET name = name || '.'");
      ASSERT_FALSE(written);
      error = app_error_to_wire(written.error());
    }
    EXPECT_EQ(error.rfind("DATABASE_DAMAGED|", 0), 0u) << error;
    if (state_ && state_->db) close();
  }
}

}  // namespace
