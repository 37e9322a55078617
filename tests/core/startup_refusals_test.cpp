// Start-up on a database file that must not be worked on: one the user cannot write, one with
// damaged pages, one written by a newer program. Each falls back to the in-memory database with
// "open_failed" and its reason, and the file is left exactly as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/opening.h"
#include "app/startup.h"
#include "storage/carry_over.h"
#include "storage/migrations.h"
#include "storage/sqlite.h"
#include "test_support.h"

using namespace qm;
using qm::testing::TempDir;
namespace fs = std::filesystem;

namespace {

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
  int64_t page_size = 0, root = 0;
  {
    auto conn = sql::Connection::open(db_path().string(), SQLITE_OPEN_READONLY);
    ASSERT_TRUE(conn);
    page_size = **sql::query_int(conn->get(), "PRAGMA page_size");
    root = **sql::query_int(conn->get(), "SELECT rootpage FROM sqlite_master WHERE name = 'organizations'");
  }
  ASSERT_GT(root, 1);
  {
    // The table's root page becomes junk: the file still opens, its header is whole.
    std::fstream f(db_path(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((root - 1) * page_size);
    std::string junk(static_cast<size_t>(page_size), '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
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
  int64_t page_size = 0, root = 0;
  {
    auto conn = sql::Connection::open(db_path().string(), SQLITE_OPEN_READONLY);
    ASSERT_TRUE(conn);
    page_size = **sql::query_int(conn->get(), "PRAGMA page_size");
    root = **sql::query_int(conn->get(), "SELECT rootpage FROM sqlite_master WHERE name = 'organizations'");
  }
  {
    // Same size, and the modification time put back as it was: the change time still tells.
    struct stat before {};
    ASSERT_EQ(::stat(db_path().c_str(), &before), 0);
    std::fstream f(db_path(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((root - 1) * page_size);
    std::string junk(static_cast<size_t>(page_size), '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    f.close();
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, db_path().c_str(), times, 0), 0);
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

}  // namespace
