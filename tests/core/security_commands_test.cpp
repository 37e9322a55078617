// Status, unlock, lock, the idle delay, and the repair of an interrupted change at start-up and
// at unlock, on real plain and encrypted database files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/opening.h"
#include "app/startup.h"
#include "commands/dispatch.h"
#include "security/database_key.h"
#include "security/keyfile.h"
#include "security/repair.h"
#include "storage/sqlite.h"
#include "security_fixture.h"
#include "test_support.h"

using namespace qm;
using namespace qm::testing;
namespace fs = std::filesystem;

namespace {

enum class DbKind { Plain, Encrypted, Missing, Garbage };

class SecurityCommands : public TemplatesTest {
 protected:
  // Puts a database of `kind` in place (and a key file of the template's key unless told not to).
  void arrange(DbKind kind, std::optional<bool> pending) {
    std::error_code ec;
    for (const char* s : {"", "-wal", "-shm"}) fs::remove(with_suffix(db(), s), ec);
    if (kind == DbKind::Plain) fs::copy_file(templates_->plain, db());
    if (kind == DbKind::Encrypted) fs::copy_file(templates_->encrypted, db());
    if (kind == DbKind::Garbage) qm::testing::write_file(db(), std::string(8192, 'g'));
    if (pending) {
      ASSERT_TRUE(write_sidecar(db(), sidecar_for(templates_->key, *pending)));
    }
  }
  AppState& start() { return qm::testing::start_on(tmp.path()); }

  std::string status(std::string_view name = "security_status",
                     const nlohmann::json& args = nlohmann::json::object()) {
    auto a = call(name, args);
    return a ? a->dump() : "error " + a.error();
  }
  std::string unlock(const std::string& password) { return status("unlock_database", {{"password", password}}); }
};

const std::string kPlainOpen =
    R"({"encrypted":false,"locked":false,"autoLockMinutes":15,"plaintextBackupPath":null,"minPasswordChars":10})";
const std::string kLocked =
    R"({"encrypted":true,"locked":true,"autoLockMinutes":15,"plaintextBackupPath":null,"minPasswordChars":10})";
const std::string kUnlocked =
    R"({"encrypted":true,"locked":false,"autoLockMinutes":15,"plaintextBackupPath":null,"minPasswordChars":10})";

}  // namespace

TEST_F(SecurityCommands, PlainDatabaseStatusDelayAndRefusedLock) {
  arrange(DbKind::Plain, std::nullopt);
  start();
  EXPECT_EQ(status(), kPlainOpen);
  EXPECT_EQ(status("lock_database"), "error INVARIANT:NOT_ENCRYPTED");
  EXPECT_EQ(status(), kPlainOpen);  // still open

  // Stored delay texts as reported.
  struct Stored {
    const char* text;
    int64_t reported;
  } stored[] = {{"30", 30}, {"+7", 7}, {"-5", -5}, {" 30", 15}, {"", 15}, {"1e3", 15}, {"99999999999999999999", 15}};
  for (const auto& c : stored) {
    exec(std::string("INSERT OR REPLACE INTO settings (key, value) VALUES ('security.auto_lock_minutes', '") + c.text + "')");
    EXPECT_EQ(nlohmann::json::parse(status())["autoLockMinutes"], c.reported) << '"' << c.text << '"';
  }

  // The delay as stored by set_auto_lock.
  struct Set {
    nlohmann::json minutes;
    const char* stored;
  } set[] = {{-3, "0"}, {5000, "1440"}, {0, "0"}, {45, "45"}};
  for (const auto& c : set) {
    EXPECT_EQ(nlohmann::json::parse(status("set_auto_lock", {{"minutes", c.minutes}}))["autoLockMinutes"],
              std::stoll(c.stored));
    EXPECT_EQ(count(std::string("SELECT count(*) FROM settings WHERE key = 'security.auto_lock_minutes' AND value = '") +
                    c.stored + "'"),
              1);
  }
  EXPECT_EQ(status("set_auto_lock", {{"minutes", 2.5}}).rfind("error invalid args `minutes` for command `set_auto_lock`: ", 0), 0u);
  EXPECT_EQ(status("set_auto_lock"),
            "error invalid args `minutes` for command `set_auto_lock`: command set_auto_lock missing required key minutes");

  // The plaintext safety copy is reported while its file exists.
  auto copy = tmp / "copy.sqlite";
  qm::testing::write_file(copy, "x");
  exec("INSERT INTO settings (key, value) VALUES ('security.plaintext_backup_path', '" + copy.string() + "')");
  EXPECT_EQ(nlohmann::json::parse(status())["plaintextBackupPath"], copy.string());
  fs::remove(copy);
  EXPECT_TRUE(nlohmann::json::parse(status())["plaintextBackupPath"].is_null());
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'security.plaintext_backup_path'"), 1);

  // Unlocking a plain database reopens it without any password.
  EXPECT_EQ(nlohmann::json::parse(unlock("anything"))["locked"], false);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'security'"), 0);
}

TEST_F(SecurityCommands, UnlockAndLockAnEncryptedDatabase) {
  arrange(DbKind::Encrypted, false);
  AppState& st = start();
  EXPECT_FALSE(st.db);
  EXPECT_EQ(status(), kLocked);
  EXPECT_EQ(status("set_auto_lock", {{"minutes", 5}}), "error LOCKED");
  EXPECT_NE(status("bootstrap").find(R"("security":)" + kLocked), std::string::npos);

  EXPECT_EQ(unlock(kPassword), kUnlocked);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'security' AND action = 'unlocked' "
                  "AND entity_id IS NULL AND details_json = '{}'"),
            1);
  // The delay and the safety copy are read only while the database is open.
  EXPECT_EQ(nlohmann::json::parse(status("set_auto_lock", {{"minutes", 30}}))["autoLockMinutes"], 30);
  exec("INSERT INTO settings (key, value) VALUES ('security.plaintext_backup_path', '" + db().string() + "')");
  EXPECT_EQ(nlohmann::json::parse(status())["plaintextBackupPath"], db().string());

  EXPECT_EQ(status("lock_database"), kLocked);
  EXPECT_FALSE(st.db);
  EXPECT_EQ(status("lock_database"), kLocked);  // again: nothing to close, no event
  EXPECT_EQ(unlock(kPassword), R"({"encrypted":true,"locked":false,"autoLockMinutes":30,"plaintextBackupPath":")" +
                                   db().string() + R"(","minPasswordChars":10})");
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'locked' AND entity_type = 'security'"), 1);
  // Unlocking again opens a fresh connection.
  EXPECT_EQ(nlohmann::json::parse(unlock(kPassword))["locked"], false);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'unlocked'"), 3);

  // A failing audit insert once the database is open still answers the open status.
  exec("CREATE TRIGGER no_unlock_audit BEFORE INSERT ON audit_events WHEN NEW.action = 'unlocked' "
       "BEGIN SELECT RAISE(ABORT, 'audit down'); END");
  EXPECT_EQ(nlohmann::json::parse(status("lock_database"))["locked"], true);
  EXPECT_EQ(nlohmann::json::parse(unlock(kPassword))["locked"], false);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'unlocked'"), 3);
}

// The first unlock after an end that was not clean (no record of a check) answers once the
// password has opened the file; the file is then checked while the window shows "checking", no
// command that needs the database is answered until the check has passed, and the unlock's event
// is written after it. A damaged file is refused after its check and never written to.
TEST_F(SecurityCommands, TheFirstUnlockAfterACrashChecksTheFileWhileTheWindowShows) {
  auto start_checking_in_background = [&] {
    reset_app_state_for_tests();
    auto env = env_with_data_dir(tmp.path());
    env.check_in_background = true;
    auto r = setup_app(env);
    ASSERT_TRUE(r) << app_error_to_wire(r.error());
  };
  auto notice = [&] {
    auto b = nlohmann::json::parse(status("bootstrap"));
    return b["startupNotice"].is_object() ? b["startupNotice"]["kind"].get<std::string>() : std::string();
  };
  arrange(DbKind::Encrypted, false);
  forget_checked_files_for_tests();
  start_checking_in_background();
  AppState& st = *registered_state();
  const uint64_t checks = opening_damage_checks();
  hold_database_checks_for_tests(true);
  EXPECT_EQ(nlohmann::json::parse(unlock(kPassword))["encrypted"], true);
  EXPECT_EQ(notice(), "checking");
  auto refused = call("set_auto_lock", {{"minutes", 5}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("DATABASE_CHECKING|", 0), 0u) << refused.error();
  hold_database_checks_for_tests(false);
  wait_for_database_check(st);
  EXPECT_EQ(opening_damage_checks(), checks + 1);
  EXPECT_EQ(notice(), "");
  EXPECT_EQ(status(), kUnlocked);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'security' AND action = 'unlocked'"), 1);
  // Locked and unlocked again in the same session: the file is as it was checked, opened at once.
  EXPECT_EQ(status("lock_database"), kLocked);
  EXPECT_EQ(unlock(kPassword), kUnlocked);
  EXPECT_EQ(opening_damage_checks(), checks + 1);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'unlocked'"), 2);
  EXPECT_EQ(status("lock_database"), kLocked);

  // A page of the file overwritten, then a start after a crash.
  reset_app_state_for_tests();
  forget_checked_files_for_tests();
  fs::remove(with_suffix(db(), ".checked"));
  {
    std::fstream f(db(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096 * 3);
    std::string junk(4096, '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const std::string before = read_text(db());
  start_checking_in_background();
  AppState& again = *registered_state();
  (void)call("unlock_database", {{"password", kPassword}});
  wait_for_database_check(again);
  auto b = nlohmann::json::parse(status("bootstrap"));
  EXPECT_EQ(b["startupNotice"]["kind"], "open_failed") << b.dump();
  EXPECT_EQ(b["startupNotice"]["error"].get<std::string>().rfind("DATABASE_DAMAGED|", 0), 0u) << b.dump();
  reset_app_state_for_tests();
  EXPECT_EQ(read_text(db()), before);
}

TEST_F(SecurityCommands, RefusedUnlocksChangeNothing) {
  SecretKey other = SecretKey::random();
  struct Case {
    const char* name;
    DbKind kind;
    std::function<void(const fs::path&)> key_file;  // rewrites the key file when set
    std::string password;
    std::string error;
  } cases[] = {
      {"wrong password", DbKind::Encrypted, nullptr, "correct horse batteries", "INVARIANT:WRONG_PASSWORD"},
      {"trailing space", DbKind::Encrypted, nullptr, kPassword + " ", "INVARIANT:WRONG_PASSWORD"},
      {"another database's key file", DbKind::Encrypted,
       [&](const fs::path& db) { ASSERT_TRUE(write_sidecar(db, sidecar_for(other))); }, kPassword,
       "INVARIANT:WRONG_PASSWORD"},
      {"not a database", DbKind::Garbage, nullptr, kPassword, "INVARIANT:WRONG_PASSWORD"},
      {"damaged key file", DbKind::Encrypted,
       [](const fs::path& db) { qm::testing::write_file(sidecar_path(db), "{\"version\": 1"); }, kPassword,
       "INVARIANT:SIDECAR_CORRUPT"},
      {"memory over the bound", DbKind::Encrypted,
       [&](const fs::path& db) {
         Sidecar s = sidecar_for(templates_->key);
         s.kdf.memory_kib = 2000000;
         ASSERT_TRUE(write_sidecar(db, s));
       },
       kPassword, "INVARIANT:KDF_PARAMS:"},
      {"database missing", DbKind::Missing, nullptr, kPassword, "INVARIANT:DATABASE_MISSING"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    arrange(c.kind, false);
    if (c.key_file) c.key_file(db());
    start();
    const std::string key_before = read_text(key_file());
    const std::string db_before = read_text(db());
    std::string got = unlock(c.password);
    EXPECT_EQ(got.substr(0, 6 + c.error.size()), "error " + c.error) << got;
    EXPECT_EQ(status(), kLocked);
    EXPECT_EQ(read_text(key_file()), key_before);
    EXPECT_EQ(read_text(db()), db_before);
    EXPECT_EQ(fs::exists(db()), c.kind != DbKind::Missing);
    reset_app_state_for_tests();
  }
}

// Each interrupted change, settled at start-up and at unlock.
TEST_F(SecurityCommands, InterruptedChangesAreSettledAtStartAndAtUnlock) {
  struct Case {
    const char* name;
    DbKind kind;
    bool pending;
    const char* leftover;        // a temporary file of the change, expected gone afterwards
    bool encrypted_after;        // the key file stays
    std::string at_start;        // status after start-up
    std::string at_unlock;       // answer of unlock_database
  } cases[] = {
      {"enabling, not yet moved in", DbKind::Plain, true, ".encrypting", false, kPlainOpen, kPlainOpen},
      {"enabling, moved in", DbKind::Encrypted, true, nullptr, true, kLocked, kUnlocked},
      {"disabling, moved in", DbKind::Plain, false, ".decrypting", false, kPlainOpen, kPlainOpen},
      {"disabling, not yet moved in", DbKind::Encrypted, false, nullptr, true, kLocked, kUnlocked},
      {"database missing", DbKind::Missing, true, nullptr, true, kLocked, "error INVARIANT:DATABASE_MISSING"},
  };
  for (const auto& c : cases) {
    for (bool at_unlock : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (at_unlock ? " at unlock" : " at start-up"));
      if (at_unlock) {
        arrange(DbKind::Encrypted, false);
        start();
        ASSERT_EQ(status(), kLocked);
      }
      arrange(c.kind, c.pending);
      if (c.leftover) qm::testing::write_file(with_suffix(db(), c.leftover), "partial");
      const std::string key_before = read_text(key_file());
      if (at_unlock) {
        // A wrong password shows that the plain cases never use it.
        EXPECT_EQ(unlock(c.encrypted_after ? kPassword : "not the password"), c.at_unlock);
      } else {
        start();
        EXPECT_EQ(status(), c.at_start);
      }
      EXPECT_EQ(fs::exists(key_file()), c.encrypted_after);
      if (c.leftover) {
        EXPECT_FALSE(fs::exists(with_suffix(db(), c.leftover)));
      }
      if (c.kind == DbKind::Missing) {
        EXPECT_FALSE(fs::exists(db()));
        EXPECT_EQ(read_text(key_file()), key_before);
      } else if (c.encrypted_after) {
        EXPECT_FALSE((*read_sidecar(db()))->pending);
      }
      reset_app_state_for_tests();
    }
  }
}

// The connection's key is the engine's raw key: the SQL form of the same literal opens the file,
// and the file carries no plaintext header.
TEST_F(SecurityCommands, TheDataKeyIsTheEnginesRawKey) {
  EXPECT_FALSE(has_plaintext_header(templates_->encrypted));
  auto conn = sql::Connection::open(templates_->encrypted.native(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(conn);
  RawKeyLiteral lit;
  raw_key_literal(templates_->key, lit);
  std::string text(lit.data(), lit.size());
  EXPECT_EQ(text.size(), 67u);
  EXPECT_EQ(text.substr(0, 2), "x'");
  EXPECT_EQ(text.back(), '\'');
  ASSERT_TRUE(conn->exec("PRAGMA key = \"" + text + "\""));
  auto n = sql::query_int(conn->get(), "SELECT count(*) FROM schema_migrations");
  ASSERT_TRUE(n) << app_error_to_wire(n.error());
  EXPECT_GT(n->value_or(0), 0);
  // Without the key the file is not a database.
  auto bare = sql::Connection::open(templates_->encrypted.native(), SQLITE_OPEN_READONLY);
  EXPECT_FALSE(sql::query_int(bare->get(), "SELECT count(*) FROM sqlite_master"));
}

TEST(EncryptionRepair, AnswersFromTheKeyFileAndTheHeader) {
  TempDir tmp;
  auto db = tmp / "q.db";
  // No key file: plain, whatever the file holds, and nothing is touched.
  qm::testing::write_file(db, "SQLite format 3");
  qm::testing::write_file(with_suffix(db, ".encrypting"), "x");
  EXPECT_EQ(reconcile_encryption_swap(db), false);
  EXPECT_TRUE(fs::exists(with_suffix(db, ".encrypting")));
  // A file shorter than the header counts as encrypted; the whole header as plaintext.
  SecretKey key = SecretKey::random();
  ASSERT_TRUE(write_sidecar(db, sidecar_for(key)));
  EXPECT_FALSE(has_plaintext_header(db));
  EXPECT_EQ(reconcile_encryption_swap(db), true);
  EXPECT_TRUE(fs::exists(sidecar_path(db)));
  qm::testing::write_file(db, std::string("SQLite format 3\0more", 20));
  EXPECT_TRUE(has_plaintext_header(db));
  // A damaged key file is the answer and nothing is deleted.
  qm::testing::write_file(sidecar_path(db), "{");
  auto r = reconcile_encryption_swap(db);
  ASSERT_FALSE(r);
  EXPECT_EQ(app_error_to_wire(r.error()), "INVARIANT:SIDECAR_CORRUPT");
  EXPECT_TRUE(fs::exists(sidecar_path(db)));
}
