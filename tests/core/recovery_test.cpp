// Password change, recovery with the recovery code and its rotation; turning encryption on and
// off, the plaintext safety copy and the recovery sheet; and each change cut short by a kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "app/startup.h"
#include "commands/dispatch.h"
#include "restore/backup.h"
#include "restore/encryption_switch.h"
#include "security/recovery_sheet.h"
#include "security/repair.h"
#include "storage/carry_over.h"
#include "storage/records.h"
#include "security_fixture.h"

using namespace qm;
using namespace qm::testing;
using Json = nlohmann::json;

namespace {

const std::string kNewPassword = "une phrase toute neuve";

// Counts of the thirteen core tables of a file, opened as its key file says (the password given).
std::string counts_of(const fs::path& db, const std::string& password, TableCounts* out = nullptr) {
  // Works on the file alone, without the running program, so it can also examine copies in the
  // backup folder. The answer is "ok" or a text naming the stage that failed, which a failed
  // comparison then prints.
  auto sidecar = read_sidecar(db);
  if (!sidecar) return "key file unreadable: " + app_error_to_wire(sidecar.error());
  // A Result needs either a value or an error, so it starts with a dummy error that both branches
  // below replace.
  Result<sql::Connection> c = fail(AppError::code("none"));
  if (*sidecar) {
    // The password opens the data key and the data key opens the database. An "ok" thus proves
    // that the key file and the database belong together, not just that each can be read.
    auto key = unwrap_data_key((*sidecar)->password, password, (*sidecar)->kdf, "WRONG_PASSWORD");
    if (!key) return "key file does not open: " + app_error_to_wire(key.error());
    c = verify_database_key(db, *key);
  } else {
    // No key file means a plain database. It is opened read-only so that counting cannot alter the
    // file under test.
    c = sql::Connection::open(db.native(), SQLITE_OPEN_READONLY);
  }
  if (!c) return "database does not open: " + app_error_to_wire(c.error());
  auto counts = table_row_counts(c->get());
  if (!counts) return "not counted: " + app_error_to_wire(counts.error());
  if (out) *out = *counts;
  return "ok";
}

// A small database made once: an organization and a few rows, without the place names (the
// reference marker stays, so no opening loads them again).
struct SmallTemplate {
  // Holds the folder for as long as the template exists, since every test copies the database file
  // out of it.
  TempDir dir;
  fs::path db;
  // Failures are thrown because the fatal assertions of GoogleTest cannot be used in a
  // constructor.
  SmallTemplate() {
    db = dir / "quillmere.db";
    start_on(dir.path());
    commands::Payload p;
    p.value = {{"input",
                {{"name", "Agence Sud"}, {"countryCode", "BJ"}, {"reportingCurrency", "XOF"},
                 {"accountingStandard", "SYSCOHADA"}, {"locale", "fr"}}}};
    auto saved = *commands::invoke_now("save_organization", p);
    if (!saved) throw std::runtime_error(saved.error());
    // The checkpoint moves everything from the write-ahead log into the main file. Tests copy that
    // one file, and rows still in the log would be missing from their copies.
    auto r = with_db(*registered_state(), [](sqlite3* c) {
      return sql::exec(c,
                       "DELETE FROM geo_cities; "
                       "INSERT INTO settings(key, value) VALUES ('marker', 'kept'); "
                       "PRAGMA wal_checkpoint(TRUNCATE);");
    });
    if (!r) throw std::runtime_error(app_error_to_wire(r.error()));
    // The program's own connection is closed before VACUUM, which needs the database to itself. It
    // also gives back the pages of the deleted cities, so the copies stay small.
    reset_app_state_for_tests();
    auto c = sql::Connection::open(db.native());
    if (!c || !c->exec("VACUUM;")) throw std::runtime_error("vacuum");
  }
};

// Common ground for the tests on key files and encryption. A test calls start_plain or
// start_encrypted, which copy the prepared template into its own folder and start the program
// there, then drives it through commands and looks at the files directly.
class RecoveryTest : public StartedProgramTest {
 protected:
  // Made once and kept for the rest of the process; the derived suite finds it here and does not
  // build it again.
  static SmallTemplate* template_;
  static void SetUpTestSuite() {
    // Must come before any key file is written: it gives new key files cheap key derivation
    // settings, as these tests derive keys many times.
    set_new_key_file_kdf(kFast);
    if (!template_) template_ = new SmallTemplate();
  }
  // The setting is global to the process, so the ordinary parameters are put back for the suites
  // that follow.
  static void TearDownTestSuite() { set_new_key_file_kdf(KdfParams{}); }
  void TearDown() override {
    // The hooks outlive the test that set them. They are cleared first so that nothing afterwards
    // is refused or killed by a leftover.
    set_encryption_step_hook({});
    set_sidecar_write_hook({});
    StartedProgramTest::TearDown();
  }

  std::string code;  // the recovery code of the last enabling

  fs::path backups() const { return tmp / "backups"; }

  // The copy throws if a database is already there. A test that wants a second start has to reset
  // the program and remove the file first.
  void start_plain() {
    fs::copy_file(template_->db, db());
    start_on(tmp.path());
  }
  // Goes through the real command and keeps the code it answers. 47 characters are eight groups of
  // five plus seven hyphens: 40 + 7. A failed assertion here leaves this helper only, not the
  // calling test.
  void start_encrypted() {
    start_plain();
    auto enabled = ok("enable_encryption", {{"password", kPassword}, {"acknowledged", true}});
    code = enabled.value("recoveryCode", "");
    ASSERT_EQ(code.size(), 47u);
  }
  // Starts again on the same folder with nothing remembered from before, so an encrypted database
  // comes up locked.
  void restart() { start_on(tmp.path()); }

  // Reads through the program's connection, so the database must be open. Security events carry no
  // entity id, which the query requires as well.
  int64_t events(const std::string& action) {
    return count("SELECT count(*) FROM audit_events WHERE action = '" + action +
                 "' AND entity_type = 'security' AND entity_id IS NULL");
  }
  Json status() { return ok("security_status"); }
  // A status without the "locked" field counts as not open, so a malformed answer fails the test
  // instead of passing it.
  bool open_now() { return !status().value("locked", true); }
  std::string unlock(const std::string& password) {
    auto a = call("unlock_database", {{"password", password}});
    return a ? "ok" : a.error();
  }
  Json key_file_json() { return Json::parse(read_text(key_file())); }
};
SmallTemplate* RecoveryTest::template_ = nullptr;

}  // namespace

// ---- password change, recovery, rotation -------------------------------------------------------

TEST_F(RecoveryTest, KeyFileCommandsRefuseInTheirOrderAndLeaveTheKeyFileByteForByte) {
  // Every refusal is followed by a comparison of the whole key file, byte for byte, because a
  // half-done rewrite could shut the user out.
  start_encrypted();
  const std::string before = read_text(key_file());
  // Several cases have two faults, to fix which is answered first: a wrong password or code comes
  // before a new password that is too short. The extra blank after kPassword must not be trimmed
  // away. The nine accented letters take 18 bytes but count as 9 characters, one below the minimum
  // of ten.
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"change_database_password", {{"currentPassword", "wrong one!!"}, {"newPassword", "short"}},
       "INVARIANT:WRONG_PASSWORD"},
      {"change_database_password", {{"currentPassword", kPassword}, {"newPassword", "123456789"}},
       "INVARIANT:PASSWORD_TOO_SHORT"},
      {"change_database_password", {{"currentPassword", kPassword + " "}, {"newPassword", kNewPassword}},
       "INVARIANT:WRONG_PASSWORD"},
      {"rotate_recovery_code", {{"password", "wrong one!!"}}, "INVARIANT:WRONG_PASSWORD"},
      {"recover_database", {{"recoveryCode", "ABCDE-ABCDE-ABCDE-ABCDE-ABCDE-ABCDE-ABCDE-ABCDE"}, {"newPassword", "short"}},
       "INVARIANT:RECOVERY_CODE_INVALID"},
      {"recover_database", {{"recoveryCode", code}, {"newPassword", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}},
       "INVARIANT:PASSWORD_TOO_SHORT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(error_of(c.command, c.args), c.error);
    EXPECT_EQ(read_text(key_file()), before);
    EXPECT_TRUE(open_now());
  }
  // The refused attempts leave no trace in the audit log under the names of the successful
  // changes.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action IN ('password_changed', 'recovered_with_code', "
                  "'recovery_code_rotated')"),
            0);

  // Locked: the password is never looked at.
  ok("lock_database");
  EXPECT_EQ(error_of("change_database_password", {{"currentPassword", kPassword}, {"newPassword", kNewPassword}}), "LOCKED");
  EXPECT_EQ(error_of("rotate_recovery_code", {{"password", kPassword}}), "LOCKED");
  EXPECT_EQ(read_text(key_file()), before);

  // No recovery wrap: even the password as code is refused.
  Sidecar without = *read_sidecar(db()).value();
  without.recovery.reset();
  ASSERT_TRUE(write_sidecar(db(), without));
  // Read again after the rewrite above, since the file without its recovery part is what the
  // refusal must leave alone.
  const std::string no_recovery = read_text(key_file());
  EXPECT_EQ(error_of("recover_database", {{"recoveryCode", kPassword}, {"newPassword", kNewPassword}}),
            "INVARIANT:RECOVERY_CODE_UNAVAILABLE");
  EXPECT_EQ(read_text(key_file()), no_recovery);
}

TEST_F(RecoveryTest, KeyFileCommandsOnAPlainDatabaseAnswerNotEncrypted) {
  start_plain();
  EXPECT_EQ(error_of("change_database_password", {{"currentPassword", kPassword}, {"newPassword", kNewPassword}}),
            "INVARIANT:NOT_ENCRYPTED");
  EXPECT_EQ(error_of("rotate_recovery_code", {{"password", kPassword}}), "INVARIANT:NOT_ENCRYPTED");
  // The code "x" is malformed too, yet the answer is about the database: whether it is encrypted
  // is settled first.
  EXPECT_EQ(error_of("recover_database", {{"recoveryCode", "x"}, {"newPassword", kNewPassword}}), "INVARIANT:NOT_ENCRYPTED");
  EXPECT_FALSE(fs::exists(key_file()));
  EXPECT_TRUE(open_now());
}

TEST_F(RecoveryTest, APasswordChangeKeepsTheDataKeyAndTheRecoveryCode) {
  start_encrypted();
  // The key file is compared field by field before and after: the password part must change and
  // the recovery part must not. As the data key stays the same, the old recovery part still opens
  // it.
  const Json before = key_file_json();
  auto s = ok("change_database_password", {{"currentPassword", kPassword}, {"newPassword", kNewPassword}});
  EXPECT_EQ(s.value("encrypted", false), true);
  EXPECT_EQ(s.value("locked", true), false);
  const Json after = key_file_json();
  EXPECT_EQ(after["createdAt"], before["createdAt"]);
  EXPECT_NE(after["updatedAt"], before["updatedAt"]);
  EXPECT_EQ(after["recovery"], before["recovery"]);
  EXPECT_NE(after["password"]["salt"], before["password"]["salt"]);
  EXPECT_EQ(events("password_changed"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'password_changed' AND details_json = '{}'"), 1);

  // The same password again is accepted and gives a fresh wrap.
  ok("change_database_password", {{"currentPassword", kNewPassword}, {"newPassword", kNewPassword}});
  // A fresh nonce shows that the wrap was really made again, although old and new password are
  // equal.
  EXPECT_NE(key_file_json()["password"]["nonce"], after["password"]["nonce"]);

  restart();
  // After a restart nothing but the key file decides, so the old password failing and the new one
  // working shows that the change reached the disk.
  EXPECT_EQ(unlock(kPassword), "INVARIANT:WRONG_PASSWORD");
  EXPECT_EQ(unlock(kNewPassword), "ok");
  ok("lock_database");
  // This code dates from the enabling, before two password changes, and still opens the database.
  ok("recover_database", {{"recoveryCode", code}, {"newPassword", kPassword}});
  EXPECT_TRUE(open_now());
}

TEST_F(RecoveryTest, RecoveryOpensALockedDatabaseWithACodeTypedLoosely) {
  start_encrypted();
  ok("lock_database");
  const Json before = key_file_json();
  // Dropping the hyphens and the capitals turns the 47 characters into 40 lower-case ones; the
  // command has to accept what a person might type.
  std::string typed;
  for (char c : code)
    if (c != '-') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Recovery sets the new password and opens the database in one go, with no unlock in between.
  auto s = ok("recover_database", {{"recoveryCode", typed}, {"newPassword", kNewPassword}});
  EXPECT_EQ(s.value("locked", true), false);
  EXPECT_EQ(events("recovered_with_code"), 1);
  const Json after = key_file_json();
  // The recovery part is left as it was, so the same code can be used again further down.
  EXPECT_EQ(after["recovery"], before["recovery"]);
  EXPECT_EQ(after["createdAt"], before["createdAt"]);
  EXPECT_NE(after["updatedAt"], before["updatedAt"]);
  EXPECT_EQ(after["pending"], false);

  // The code still works; the password is the new one; an unlocked database is recovered too.
  ok("recover_database", {{"recoveryCode", code}, {"newPassword", kNewPassword}});
  EXPECT_EQ(events("recovered_with_code"), 2);
  ok("lock_database");
  EXPECT_EQ(unlock(kPassword), "INVARIANT:WRONG_PASSWORD");
  EXPECT_EQ(unlock(kNewPassword), "ok");
  // One symbol changed.
  std::string changed = code;
  // The replacement is also a symbol that codes may contain, so the refusal comes from the code
  // not fitting and not from its form.
  changed[0] = changed[0] == 'A' ? 'B' : 'A';
  EXPECT_EQ(error_of("recover_database", {{"recoveryCode", changed}, {"newPassword", kNewPassword}}),
            "INVARIANT:RECOVERY_CODE_INVALID");
}

TEST_F(RecoveryTest, RotationReplacesTheCodeAndAnswersItInDisplayForm) {
  start_encrypted();
  const Json before = key_file_json();
  // The answer is a bare JSON string. It goes through dump and parse to reach the Json type that
  // the other helpers take.
  auto a = call("rotate_recovery_code", {{"password", kPassword}});
  ASSERT_TRUE(a) << a.error();
  const std::string fresh = Json::parse(a->dump()).get<std::string>();
  // Eight groups of five symbols, drawn from digits and capitals without I, L, O and U.
  EXPECT_TRUE(std::regex_match(fresh, std::regex("([0-9A-HJKMNP-TV-Z]{5}-){7}[0-9A-HJKMNP-TV-Z]{5}"))) << fresh;
  EXPECT_NE(fresh, code);
  EXPECT_EQ(events("recovery_code_rotated"), 1);
  const Json after = key_file_json();
  // Rotation touches the recovery part alone, so the password keeps working.
  EXPECT_EQ(after["password"], before["password"]);
  EXPECT_NE(after["recovery"], before["recovery"]);
  EXPECT_NE(after["updatedAt"], before["updatedAt"]);
  EXPECT_EQ(after["createdAt"], before["createdAt"]);

  ok("lock_database");
  // The first code was never confirmed in this test, so the rotation ends it at once. A confirmed
  // code keeps opening until its successor is confirmed, which
  // TheHeldCodeRecoversUntilTheNewOneIsConfirmed covers.
  EXPECT_EQ(error_of("recover_database", {{"recoveryCode", code}, {"newPassword", kNewPassword}}),
            "INVARIANT:RECOVERY_CODE_INVALID");
  ok("recover_database", {{"recoveryCode", fresh}, {"newPassword", kNewPassword}});

  // A key file without a recovery wrap gets one.
  Sidecar without = *read_sidecar(db()).value();
  without.recovery.reset();
  ASSERT_TRUE(write_sidecar(db(), without));
  // Rotation needs the password and not an earlier code, which is why it can also supply a missing
  // recovery part.
  auto again = call("rotate_recovery_code", {{"password", kNewPassword}});
  ASSERT_TRUE(again) << again.error();
  ok("recover_database", {{"recoveryCode", Json::parse(again->dump()).get<std::string>()}, {"newPassword", kPassword}});
}

TEST_F(RecoveryTest, ADoneChangeIsAnsweredWhenOnlyItsAuditEventFails) {
  start_encrypted();
  // A temporary trigger belongs to this one connection: it blocks audit inserts until the database
  // is locked and its connection closed.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END");
  const int64_t before = count("SELECT count(*) FROM audit_events");
  auto rotated = call("rotate_recovery_code", {{"password", kPassword}});
  ASSERT_TRUE(rotated) << rotated.error();
  // By the time the event is written, the key file has already changed. Answering an error would
  // tell the user that the old password still holds, so the command answers success.
  auto s = ok("change_database_password", {{"currentPassword", kPassword}, {"newPassword", kNewPassword}});
  EXPECT_EQ(s.value("locked", true), false);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), before);
  ok("lock_database");
  // Recovering with the rotated code proves that the change took place although no event tells of
  // it.
  ok("recover_database", {{"recoveryCode", Json::parse(rotated->dump()).get<std::string>()}, {"newPassword", kPassword}});

  // A recovery opens the database afresh: a trigger stored in the file makes its event fail.
  exec("CREATE TRIGGER recovery_audit_down BEFORE INSERT ON audit_events WHEN NEW.action = 'recovered_with_code' "
       "BEGIN SELECT RAISE(ABORT, 'audit down'); END");
  auto again = call("rotate_recovery_code", {{"password", kPassword}});
  ASSERT_TRUE(again) << again.error();
  // Counted before locking, as the count needs an open database.
  const int64_t recoveries = events("recovered_with_code");
  ok("lock_database");
  auto recovered =
      ok("recover_database", {{"recoveryCode", Json::parse(again->dump()).get<std::string>()}, {"newPassword", kNewPassword}});
  EXPECT_EQ(recovered.value("locked", true), false);
  EXPECT_EQ(events("recovered_with_code"), recoveries);
  ok("lock_database");
  // The missing event did not undo the recovery: the password it set is the one that opens.
  EXPECT_EQ(unlock(kPassword), "INVARIANT:WRONG_PASSWORD");
  EXPECT_EQ(unlock(kNewPassword), "ok");
}

// ---- turning encryption on and off --------------------------------------------------------------

TEST_F(RecoveryTest, EncryptionChangesRefuseWithTheDatabaseLeftOpen) {
  // Goes through the refusals in three states, plain, encrypted and locked, and checks after each
  // group that the files stayed as they were.
  start_plain();
  const std::string nine_e = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // The first case also has a password that is far too short; the missing acknowledgement must be
  // answered before it.
  const Case plain_cases[] = {
      {"enable_encryption", {{"password", "x"}, {"acknowledged", false}}, "INVARIANT:ENCRYPTION_NOT_ACKNOWLEDGED"},
      {"enable_encryption", {{"password", nine_e}, {"acknowledged", true}}, "INVARIANT:PASSWORD_TOO_SHORT"},
      {"disable_encryption", {{"password", kPassword}}, "INVARIANT:NOT_ENCRYPTED"},
  };
  for (const auto& c : plain_cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(error_of(c.command, c.args), c.error);
    EXPECT_TRUE(open_now());
    EXPECT_FALSE(fs::exists(key_file()));
    // Not even the backup folder exists, so the refusal came before the work on a plaintext copy
    // began.
    EXPECT_FALSE(fs::exists(backups()));
  }
  EXPECT_EQ(events("encryption_disabled"), 0);

  // The program has to let go of the file before it is removed, and the file must be gone because
  // start_encrypted copies the template to the same place.
  reset_app_state_for_tests();
  fs::remove(db());
  start_encrypted();
  const std::string before = read_text(key_file());
  const int64_t audit_before = count("SELECT count(*) FROM audit_events");
  const Case encrypted_cases[] = {
      {"enable_encryption", {{"password", kPassword}, {"acknowledged", false}}, "INVARIANT:ENCRYPTION_NOT_ACKNOWLEDGED"},
      {"enable_encryption", {{"password", kPassword}, {"acknowledged", true}}, "INVARIANT:ALREADY_ENCRYPTED"},
      {"disable_encryption", {{"password", "wrong one!!"}}, "INVARIANT:WRONG_PASSWORD"},
  };
  for (const auto& c : encrypted_cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(error_of(c.command, c.args), c.error);
    EXPECT_TRUE(open_now());
    EXPECT_EQ(read_text(key_file()), before);
  }
  // Comparing the total catches an event of any kind, not just those named after the two commands.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), audit_before);

  ok("lock_database");
  // The right password is given in both calls, so the lock alone causes the refusal.
  EXPECT_EQ(error_of("enable_encryption", {{"password", kPassword}, {"acknowledged", true}}), "LOCKED");
  EXPECT_EQ(error_of("disable_encryption", {{"password", kPassword}}), "LOCKED");
  EXPECT_EQ(read_text(key_file()), before);
}

TEST_F(RecoveryTest, EnablingThenDisablingKeepsEveryRowAndLeavesVerifiedSafetyCopies) {
  // Follows one database from plain to encrypted and back, then encrypts it once more. The row
  // counts taken at each stage show that nothing was lost, and the files beside it are checked for
  // name, mode and checksum.
  start_plain();
  TableCounts plain_counts;
  ASSERT_EQ(counts_of(db(), ""), "ok");
  {
    auto r = with_db(*registered_state(), [](sqlite3* c) { return table_row_counts(c); });
    ASSERT_TRUE(r);
    plain_counts = *r;
  }

  auto a = call("enable_encryption", {{"password", kPassword}, {"acknowledged", true}});
  ASSERT_TRUE(a) << a.error();
  std::vector<std::string> keys;
  for (auto it = a->begin(); it != a->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"recoveryCode", "backupPath", "backupSha256", "status"}));
  const Json enabled = Json::parse(a->dump());
  const std::string copy = enabled["backupPath"];
  const std::string sha = enabled["backupSha256"];
  EXPECT_EQ(fs::path(copy).parent_path(), backups());
  EXPECT_TRUE(std::regex_match(fs::path(copy).filename().string(),
                               std::regex("quillmere-avant-chiffrement-[0-9]{8}-[0-9]{6}\\.sqlite")));
  // The layout is that of the sha256sum tool, digest, two blanks, file name, so the copy can be
  // checked without the program.
  EXPECT_EQ(read_text(copy + ".sha256"), sha + "  " + fs::path(copy).filename().string() + "\n");
  EXPECT_EQ(hash_file_sha256(copy).value(), sha);
  // Mode 0600 keeps the copy, the key file and the database readable by their owner alone.
  EXPECT_EQ(mode_of(copy), 0600);
  EXPECT_EQ(mode_of(key_file()), 0600);
  EXPECT_EQ(mode_of(db()), 0600);
  // The status is compared as a whole, so a field added or lost shows up here.
  EXPECT_EQ(enabled["status"], Json::parse(R"({"encrypted":true,"locked":false,"autoLockMinutes":15,)"
                                           R"("plaintextBackupPath":")" + copy + R"(","minPasswordChars":10})"));
  // A plain SQLite file begins with a fixed readable header; its absence shows that the file on
  // disk was really replaced.
  EXPECT_FALSE(has_plaintext_header(db()));
  EXPECT_EQ(key_file_json()["pending"], false);
  // The key file records the derivation settings it was made with, here the cheap ones set for the
  // suite, so it can still be opened once the defaults differ.
  EXPECT_EQ(key_file_json()["kdf"], (Json{{"memoryKib", 8}, {"iterations", 1}, {"parallelism", 1}}));
  EXPECT_FALSE(fs::exists(with_suffix(db(), ".encrypting")));
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'security.plaintext_backup_path' AND value = '" + copy + "'"), 1);
  // Looks at the newest event in the log and compares its complete details, including the checksum
  // that was answered.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE id = (SELECT max(id) FROM audit_events) AND action = "
                  "'encryption_enabled' AND details_json = json_object('backupPath', '" + copy + "', 'backupSha256', '" +
                  sha + "', 'kdf', 'argon2id')"),
            1);
  // The plaintext copy holds the rows of the database before the change.
  TableCounts copy_counts;
  ASSERT_EQ(counts_of(copy, "", &copy_counts), "ok");
  EXPECT_EQ(copy_counts, plain_counts);

  // After a fresh start: locked, and the password opens it.
  restart();
  // The default is false here, so a status without the field fails the test.
  EXPECT_TRUE(status().value("locked", false));
  EXPECT_EQ(unlock(kPassword), "ok");

  auto d = call("disable_encryption", {{"password", kPassword}});
  ASSERT_TRUE(d) << d.error();
  const Json disabled = Json::parse(d->dump());
  // Turning encryption off first leaves an encrypted copy, which is of use only with the key file
  // stored next to it; both are checked below.
  const std::string enc_copy = disabled["path"];
  EXPECT_TRUE(std::regex_match(fs::path(enc_copy).filename().string(),
                               std::regex("quillmere-chiffre-avant-dechiffrement-[0-9]{8}-[0-9]{6}\\.sqlite")));
  EXPECT_EQ(disabled["bytes"].get<uint64_t>(), fs::file_size(enc_copy));
  EXPECT_EQ(disabled["encrypted"], true);
  EXPECT_EQ(disabled["sha256"], hash_file_sha256(enc_copy).value());
  EXPECT_TRUE(fs::exists(enc_copy + ".sha256"));
  EXPECT_EQ(mode_of(enc_copy), 0600);
  EXPECT_EQ(mode_of(enc_copy + ".security.json"), 0600);
  EXPECT_FALSE(fs::exists(key_file()));
  EXPECT_FALSE(fs::exists(with_suffix(db(), ".decrypting")));
  EXPECT_TRUE(has_plaintext_header(db()));
  // The setting that named the plaintext copy goes with the encryption.
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'security.plaintext_backup_path'"), 0);
  EXPECT_EQ(events("encryption_disabled"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'encryption_disabled' AND details_json = '{}'"), 1);
  auto s = status();
  EXPECT_EQ(s.value("encrypted", true), false);
  EXPECT_EQ(s.value("locked", true), false);
  // The encrypted copy opens with the password through its own key file and never saw the event.
  TableCounts enc_counts, now_counts;
  ASSERT_EQ(counts_of(enc_copy, kPassword, &enc_counts), "ok");
  ASSERT_EQ(counts_of(db(), "", &now_counts), "ok");
  // Both lists hold the same tables in the same order, so they can be compared by index. The log
  // has one row more, for the disabling itself, which was recorded after the copy was taken.
  for (size_t i = 0; i < now_counts.size(); ++i) {
    SCOPED_TRACE(now_counts[i].first);
    if (now_counts[i].first == "audit_events") {
      EXPECT_EQ(now_counts[i].second, enc_counts[i].second + 1);
    } else if (now_counts[i].first == "settings") {
      EXPECT_EQ(now_counts[i].second, enc_counts[i].second - 1);  // the plaintext copy's path
    } else {
      EXPECT_EQ(now_counts[i].second, enc_counts[i].second);
    }
  }
  // Encrypting again works from the plain file.
  ok("enable_encryption", {{"password", kNewPassword}, {"acknowledged", true}});
  // The row put into the template has now passed through three conversions.
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'marker' AND value = 'kept'"), 1);
}

TEST_F(RecoveryTest, AFailingRecordOfTheChangeStillAnswersTheCodeAndAFailingExportChangesNothing) {
  start_plain();
  // A trigger of the file itself travels into the encrypted export.
  exec("CREATE TRIGGER enabled_down BEFORE INSERT ON audit_events WHEN NEW.action = 'encryption_enabled' "
       "BEGIN SELECT RAISE(ABORT, 'audit down'); END");
  // At this point the file is already encrypted and the code is not shown again, so a failure to
  // record the change must not hide the answer.
  auto enabled = ok("enable_encryption", {{"password", kPassword}, {"acknowledged", true}});
  ASSERT_EQ(enabled.value("recoveryCode", "").size(), 47u);
  // The copy is not in the setting, yet it is still reported: it is on the list of plaintext copies.
  EXPECT_EQ(enabled["status"]["plaintextBackupPath"], enabled["backupPath"]);
  // The setting is missing too: it fails together with the event that the trigger blocks.
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'security.plaintext_backup_path'"), 0);
  EXPECT_EQ(events("encryption_enabled"), 0);
  ok("lock_database");
  ok("recover_database", {{"recoveryCode", enabled["recoveryCode"]}, {"newPassword", kNewPassword}});

  // Turning off: the event cannot be written into the export, so nothing changes.
  exec("CREATE TRIGGER disabled_down BEFORE INSERT ON audit_events WHEN NEW.action = 'encryption_disabled' "
       "BEGIN SELECT RAISE(ABORT, 'audit down'); END");
  const std::string before = read_text(key_file());
  // The order is the reverse of enabling: the event is written into the exported file before that
  // file takes the place of the database. A failure here can therefore still call off the whole
  // change.
  EXPECT_EQ(error_of("disable_encryption", {{"password", kNewPassword}}), "SQLITE|audit down");
  EXPECT_EQ(read_text(key_file()), before);
  EXPECT_FALSE(has_plaintext_header(db()));
  EXPECT_FALSE(fs::exists(with_suffix(db(), ".decrypting")));
  EXPECT_TRUE(open_now());
  EXPECT_EQ(events("encryption_disabled"), 0);
}

TEST_F(RecoveryTest, AFailingStepBeforeTheMoveReopensTheDatabaseAsItWas) {
  start_plain();
  // Each step is refused in turn, the last being the move itself. Up to there the original file is
  // untouched, so undoing the change means deleting what was made beside it and opening the
  // original again.
  for (auto step : {EncryptionStep::VerifySafetyCopy, EncryptionStep::Checkpoint, EncryptionStep::MoveIntoPlace}) {
    SCOPED_TRACE(static_cast<int>(step));
    set_encryption_step_hook(refuse_at(step));
    EXPECT_EQ(error_of("enable_encryption", {{"password", kPassword}, {"acknowledged", true}}), "IO:refused");
    EXPECT_TRUE(open_now());
    EXPECT_FALSE(fs::exists(key_file()));
    EXPECT_FALSE(fs::exists(with_suffix(db(), ".encrypting")));
    EXPECT_TRUE(has_plaintext_header(db()));
    // No copy is left; at most the list of plaintext copies the system keeps.
    for (auto& e : fs::directory_iterator(backups())) EXPECT_EQ(e.path().filename(), "plaintext-copies.txt");
  }
  // Clears the refusal so that the enabling below runs through; the second half of the test needs
  // an encrypted database.
  set_encryption_step_hook({});
  ok("enable_encryption", {{"password", kPassword}, {"acknowledged", true}});
  for (auto step : {EncryptionStep::SafetyKeyFile, EncryptionStep::RecordInExport, EncryptionStep::MoveIntoPlace}) {
    SCOPED_TRACE(static_cast<int>(step));
    set_encryption_step_hook(refuse_at(step));
    EXPECT_EQ(error_of("disable_encryption", {{"password", kPassword}}), "IO:refused");
    EXPECT_TRUE(open_now());
    EXPECT_TRUE(fs::exists(key_file()));
    EXPECT_FALSE(fs::exists(with_suffix(db(), ".decrypting")));
    EXPECT_FALSE(has_plaintext_header(db()));
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(backups()))
      if (e.path().filename() != "plaintext-copies.txt") left.push_back(e.path().filename().string());
    // The two files left are the plaintext copy of the successful enabling and its checksum. The
    // encrypted copy of the refused disabling and the files beside it must be gone again.
    EXPECT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
  }
}

TEST_F(RecoveryTest, DeletingThePlaintextCopyTouchesOnlyOneOfOurs) {
  start_plain();
  // With no copy to delete the command changes nothing and answers the current status, without an
  // event.
  EXPECT_EQ(ok("delete_plaintext_backup"), status());
  EXPECT_EQ(events("plaintext_backup_deleted"), 0);

  auto enabled = ok("enable_encryption", {{"password", kPassword}, {"acknowledged", true}});
  const std::string copy = enabled["backupPath"];
  // A failing event keeps the setting (and the copy is already gone).
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END");
  // The file is deleted first, then the setting and the event are handled together. The failed
  // event keeps the setting, so a later call can finish the job.
  EXPECT_EQ(error_of("delete_plaintext_backup"), "SQLITE|audit down");
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'security.plaintext_backup_path'"), 1);
  exec("DROP TRIGGER temp.audit_down");
  // The file already gone: the setting goes and the event is written.
  auto s = ok("delete_plaintext_backup");
  // The second call finds no file any more and still completes: the setting is cleared and the one
  // event is written.
  EXPECT_EQ(s["plaintextBackupPath"], nullptr);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(copy + ".sha256"));
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'plaintext_backup_deleted' AND details_json = "
                  "json_object('path', '" + copy + "')"),
            1);

  // Stored paths that are none of our copies: only the setting goes.
  const std::string stamp = "20260101-120000";
  // Each path misses the pattern of a real copy in one respect: another folder, another name, an
  // extra suffix, a detour through "..", digits grouped 7 and 7 instead of 8 and 6, a relative
  // path, or the live database itself.
  const std::vector<std::string> foreign = {
      (tmp / ("elsewhere/quillmere-avant-chiffrement-" + stamp + ".sqlite")).string(),
      (backups() / ("quillmere-" + stamp + ".sqlite")).string(),
      (backups() / ("quillmere-avant-chiffrement-" + stamp + ".sqlite.bak")).string(),
      (backups() / ("sub/../quillmere-avant-chiffrement-" + stamp + ".sqlite")).string(),
      (backups() / ("quillmere-avant-chiffrement-2026010-1120000.sqlite")).string(),
      "backups/quillmere-avant-chiffrement-" + stamp + ".sqlite",
      db().string(),
  };
  for (const auto& path : foreign) {
    SCOPED_TRACE(path);
    fs::path p = fs::path(path).is_absolute() ? fs::path(path) : tmp.path() / path;
    // The database must not be overwritten with filler; every other path gets a file that has to
    // survive.
    if (p != db()) write_file(p, "keep me");
    exec("INSERT OR REPLACE INTO settings(key, value) VALUES ('security.plaintext_backup_path', '" + path + "')");
    ok("delete_plaintext_backup");
    // The setting could name any file, so deletion depends on the path having the exact form of
    // one of the program's own copies.
    EXPECT_TRUE(fs::exists(p));
    EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'security.plaintext_backup_path'"), 0);
  }
  // Still the one event from before: dropping a setting that names a foreign path is not recorded
  // as a deletion.
  EXPECT_EQ(events("plaintext_backup_deleted"), 1);

  // One of ours with its checksum file.
  const fs::path ours = backups() / ("quillmere-avant-chiffrement-" + stamp + ".sqlite");
  write_file(ours, "plain copy");
  write_file(with_suffix(ours, ".sha256"), "digest");
  exec("INSERT OR REPLACE INTO settings(key, value) VALUES ('security.plaintext_backup_path', '" + ours.string() + "')");
  EXPECT_EQ(status()["plaintextBackupPath"], ours.string());
  ok("delete_plaintext_backup");
  EXPECT_FALSE(fs::exists(ours));
  EXPECT_FALSE(fs::exists(with_suffix(ours, ".sha256")));
  EXPECT_EQ(events("plaintext_backup_deleted"), 2);
}

// ---- the recovery sheet -------------------------------------------------------------------------

TEST_F(RecoveryTest, TheSheetSpeaksTheOrganizationsLanguage) {
  // Mixed case, a blank and a hyphen, not the usual form of a code: the sheet must print what it
  // is given, without tidying it.
  const std::string code_text = "abcde fghij-KLMNO";
  auto fr = recovery_sheet_tree("Agence Sud", code_text, "fr", "2026-12-16", "Quillmere 2.1.0");
  EXPECT_EQ(fr["title"], "Cl\u00e9 de r\u00e9cup\u00e9ration");
  EXPECT_EQ(fr["issuedOnLabel"], "G\u00e9n\u00e9r\u00e9e le");
  EXPECT_EQ(fr["paper"], "a4");
  EXPECT_EQ(fr["kind"], "recovery_sheet");
  EXPECT_EQ(fr["issuer"], (Json{{"name", "Agence Sud"}, {"lines", {"Quillmere 2.1.0"}}}));
  EXPECT_EQ(fr["sections"][1], (Json{{"type", "amount"},
                                     {"label", "Cl\u00e9 de r\u00e9cup\u00e9ration Quillmere"},
                                     {"value", code_text},
                                     {"words", "8 groupes de 5 caract\u00e8res. Les lettres O, I et L ne sont jamais "
                                               "utilis\u00e9es : lisez 0 (z\u00e9ro) et 1 (un)."}}));
  EXPECT_EQ(fr["sections"][2]["text"],
            "Si vous oubliez votre mot de passe : ouvrez Quillmere, choisissez \u00ab Mot de passe oubli\u00e9 \u00bb, "
            "saisissez cette cl\u00e9 puis un nouveau mot de passe. Sans le mot de passe ni cette cl\u00e9, les "
            "donn\u00e9es sont d\u00e9finitivement illisibles : Quillmere ne conserve aucun double et ne peut pas les "
            "r\u00e9cup\u00e9rer.");
  EXPECT_EQ(fr["footer"], "Document confidentiel \u2014 g\u00e9n\u00e9r\u00e9 localement par Quillmere, jamais transmis.");
  // French needs exactly "fr". Everything else, "FR" and the empty string included, gets the
  // English text, while the locale field keeps the value that was passed.
  for (const char* locale : {"en", "en-GB", "FR", ""}) {
    SCOPED_TRACE(locale);
    auto en = recovery_sheet_tree("X", code_text, locale, "2026-12-16", "Quillmere 2.1.0");
    EXPECT_EQ(en["title"], "Recovery key");
    EXPECT_EQ(en["locale"], locale);
    EXPECT_EQ(en["sections"][3]["text"],
              "This key stays valid until replaced (Settings \u203a Security \u203a New recovery key). Backups of an "
              "encrypted database stay encrypted and open with the same password or this key, provided the "
              "\u201c.security.json\u201d file copied next to each backup is kept.");
    EXPECT_EQ(en["sections"][4], (Json{{"type", "signature"}, {"label", "Date and storage place"}}));
    EXPECT_EQ(en["sections"][0]["emphasis"], true);
  }
}

TEST_F(RecoveryTest, TheSheetIsWrittenAsAskedOrRefusedWithoutAFile) {
  start_plain();
  // The organization asks for English on letter paper. The language is followed, but the page must
  // still come out as A4, checked below.
  exec("UPDATE organizations SET locale = 'en', paper_size = 'letter'");
  const std::string sheet_code = "abcde-fghij klmno";
  struct Refusal {
    fs::path target;
    std::string error_prefix;
  };
  // The ending of the name is checked, so ".pdf" in the middle does not help. The last target has
  // a valid name in a folder that does not exist, and that folder must not be created.
  const Refusal refusals[] = {
      {tmp / "sheet.txt", "INVARIANT:DOCUMENT_TARGET_NOT_PDF"},
      {tmp / "sheet.pdf.txt", "INVARIANT:DOCUMENT_TARGET_NOT_PDF"},
      {tmp / "missing" / "sheet.pdf", "IO:"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.target.string());
    std::string e = error_of("write_recovery_sheet", {{"targetPath", r.target.string()}, {"recoveryCode", sheet_code}});
    EXPECT_TRUE(e.starts_with(r.error_prefix)) << e;
    EXPECT_FALSE(fs::exists(r.target));
  }
  EXPECT_FALSE(fs::exists(tmp / "missing"));
  EXPECT_EQ(events("recovery_sheet_written"), 0);

  // A capital ".PDF" is accepted, and a file already at the target is replaced.
  const fs::path target = tmp / "Sheet.PDF";
  write_file(target, "an older file");
  auto a = call("write_recovery_sheet", {{"targetPath", target.string()}, {"recoveryCode", sheet_code}});
  ASSERT_TRUE(a) << a.error();
  // The command answers the number of bytes written.
  EXPECT_EQ(Json::parse(a->dump()).get<uint64_t>(), fs::file_size(target));
  const std::string pdf = read_text(target);
  EXPECT_TRUE(pdf.starts_with("%PDF-1.4"));
  // The box is in points, 72 to the inch: 595.276 by 841.890 equals 210 by 297 millimetres.
  EXPECT_NE(pdf.find("/MediaBox [0 0 595.276 841.890]"), std::string::npos) << "an A4 page";
  EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos);
  EXPECT_FALSE(fs::exists(with_suffix(target, ".tmp")));
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'recovery_sheet_written' AND entity_type = "
                  "'security' AND entity_id IS NULL AND details_json = json_object('path', '" + target.string() + "')"),
            1);
  // The event names the path but must not contain the code, since the log would then reveal it to
  // whoever can read the database.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE details_json LIKE '%abcde%'"), 0);
  // The text can be read back only where the pdftotext tool is installed; elsewhere the checks on
  // the raw file have to do.
  if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
    const fs::path text = tmp / "sheet.txt";
    ASSERT_EQ(std::system(("pdftotext '" + target.string() + "' '" + text.string() + "'").c_str()), 0);
    const std::string shown = read_text(text);
    EXPECT_NE(shown.find(sheet_code), std::string::npos) << shown;
    EXPECT_NE(shown.find("Recovery key"), std::string::npos);
  }

  // A failing event is the answer; the sheet is written and no row is added.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END");
  const int64_t audit_before = count("SELECT count(*) FROM audit_events");
  // The sheet is written before its event, so the caller gets an error although the file exists.
  EXPECT_EQ(error_of("write_recovery_sheet", {{"targetPath", (tmp / "again.pdf").string()}, {"recoveryCode", sheet_code}}),
            "SQLITE|audit down");
  EXPECT_TRUE(fs::exists(tmp / "again.pdf"));
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), audit_before);

  // Locked: nothing is written.
  reset_app_state_for_tests();
  // Clears the way for start_encrypted, which copies the template to this path.
  fs::remove(db());
  start_encrypted();
  ok("lock_database");
  EXPECT_EQ(error_of("write_recovery_sheet", {{"targetPath", (tmp / "locked.pdf").string()}, {"recoveryCode", sheet_code}}),
            "LOCKED");
  EXPECT_FALSE(fs::exists(tmp / "locked.pdf"));
}

TEST_F(RecoveryTest, WithoutAnOrganizationTheSheetIsFrenchFromQuillmere) {
  start_plain();
  // Foreign keys are switched off for the deletion because other rows still refer to the
  // organization and its owners.
  exec("PRAGMA foreign_keys = OFF; DELETE FROM owners; DELETE FROM organizations; PRAGMA foreign_keys = ON;");
  const fs::path target = tmp / "sheet.pdf";
  ok("write_recovery_sheet", {{"targetPath", target.string()}, {"recoveryCode", "CODE"}});
  // Writing the sheet has already been checked at this point; the skip covers the reading of its
  // text.
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  const fs::path text = tmp / "sheet.txt";
  ASSERT_EQ(std::system(("pdftotext '" + target.string() + "' '" + text.string() + "'").c_str()), 0);
  const std::string shown = read_text(text);
  EXPECT_NE(shown.find("Quillmere"), std::string::npos);
  EXPECT_NE(shown.find("G\u00e9n\u00e9r\u00e9e le"), std::string::npos) << shown;
  // The sheet's own words come out whole, with no letter of the background pattern among them.
  EXPECT_NE(shown.find("Cl\u00e9 de r\u00e9cup\u00e9ration"), std::string::npos) << shown;
}

// ---- changes cut short --------------------------------------------------------------------------

namespace {

// What the next start and unlock find.
struct Found {
  bool encrypted = false;
  std::string opened;  // "ok" or the refusal
  TableCounts counts;
  // Stays at -1 when the database could not be opened, which keeps "not counted" apart from "no
  // event".
  int64_t disabled_events = -1;
};

// Each test lets a forked child start the program and begin a change, kills it at a chosen step,
// and then starts the program in the parent on the files left behind. The kill runs no cleanup in
// the child, so what the parent finds is what a crash would leave.
class InterruptedChanges : public RecoveryTest {
 protected:
  // Runs `work` in a child killed at `step` (or run to its end when the step is not reached).
  template <class Hook, class Work>
  int run_killed(Hook set_hook, Work work) {
    // An SQLite connection must not be carried across a fork, so the program is shut down first
    // and the child opens its own.
    reset_app_state_for_tests();
    // Text still in the output buffers would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
      // The child leaves through _exit on every path, so it never returns into the test runner or
      // runs the destructors of objects that belong to the parent. Code 3 stands for an exception
      // and 0 for a run that was not killed.
      try {
        // The hook is set after the start, so the file steps of starting up cannot trigger the
        // kill.
        start_on(tmp.path());
        set_hook();
        work();
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    // Callers get the raw wait status and take it apart with WIFSIGNALED and WTERMSIG.
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  // The restart is part of what is tested: it has to clear up after the killed change before the
  // status is read.
  Found start_and_open(const std::string& password) {
    restart();
    Found f;
    f.encrypted = status().value("encrypted", false);
    // A plain database has nothing to unlock, so it is enough that the start has opened it.
    f.opened = f.encrypted ? unlock(password) : (open_now() ? "ok" : "closed");
    if (f.opened == "ok") {
      auto r = with_db(*registered_state(), [](sqlite3* c) { return table_row_counts(c); });
      if (r) f.counts = *r;
      f.disabled_events = events("encryption_disabled");
    }
    return f;
  }

  // These are the names a change uses while it is under way. One left behind after the next start
  // would mean that the cleanup missed it.
  void expect_no_temporary_file() {
    EXPECT_FALSE(fs::exists(with_suffix(db(), ".encrypting")));
    EXPECT_FALSE(fs::exists(with_suffix(db(), ".decrypting")));
    EXPECT_FALSE(fs::exists(with_suffix(db(), ".security.json.tmp")));
    EXPECT_FALSE(fs::exists(with_suffix(db(), ".decrypting-journal")));
  }

  // The counts of every table but the audit log and the settings, which a change adds to.
  static TableCounts data_counts(TableCounts c) {
    // Both tables may differ by a row or two depending on the step of the kill, so the tests
    // compare them separately or not at all.
    std::erase_if(c, [](const auto& p) { return p.first == "audit_events" || p.first == "settings"; });
    return c;
  }
};

// The steps at which the enabling is killed, one run each. The tests compare the numeric values of
// the steps with MoveIntoPlace, so the enumerators must stay declared in the order in which they
// are carried out.
const EncryptionStep kEnableSteps[] = {
    EncryptionStep::SafetyCopy,     EncryptionStep::VerifySafetyCopy, EncryptionStep::Checksum,
    EncryptionStep::Export,         EncryptionStep::WritePendingKeyFile, EncryptionStep::Checkpoint,
    EncryptionStep::ClosePrivate,   EncryptionStep::MoveIntoPlace,    EncryptionStep::RemoveSideFiles,
    EncryptionStep::SettleKeyFile,  EncryptionStep::Reopen,           EncryptionStep::Record,
    EncryptionStep::Finished,
};
// Unlike enabling, this change stores a key file with its copy and records its event in the
// export, and it writes no pending key file.
const EncryptionStep kDisableSteps[] = {
    EncryptionStep::SafetyCopy,     EncryptionStep::VerifySafetyCopy, EncryptionStep::Checksum,
    EncryptionStep::SafetyKeyFile,  EncryptionStep::Export,           EncryptionStep::RecordInExport,
    EncryptionStep::ClosePrivate,   EncryptionStep::MoveIntoPlace,    EncryptionStep::RemoveSideFiles,
    EncryptionStep::SettleKeyFile,  EncryptionStep::Reopen,           EncryptionStep::Record,
    EncryptionStep::Finished,
};

}  // namespace

TEST_F(InterruptedChanges, AnEnablingKilledAtEachStepLeavesOneDatabaseThatItsKeyFileOpens) {
  start_plain();
  TableCounts before;
  ASSERT_EQ(counts_of(db(), "", &before), "ok");
  for (EncryptionStep step : kEnableSteps) {
    SCOPED_TRACE(static_cast<int>(step));
    // Every round starts from the same plain file with no backups, so a result cannot stem from
    // the round before.
    reset_app_state_for_tests();
    remove_database_files(db());
    fs::remove_all(backups());
    fs::copy_file(template_->db, db());
    int status = run_killed(
        [step] { set_encryption_step_hook(kill_at(step)); },
        [] {
          commands::Payload p;
          p.value = {{"password", kPassword}, {"acknowledged", true}};
          (void)commands::invoke_now("enable_encryption", p);
        });
    // Also proves that the step was reached: a child that ran past it would have exited normally.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // A hook runs before its step, so a kill at MoveIntoPlace still finds the old file in place.
    // From the next step on, the new file counts.
    const bool moved = static_cast<int>(step) > static_cast<int>(EncryptionStep::MoveIntoPlace);
    Found f = start_and_open(kPassword);
    EXPECT_EQ(f.encrypted, moved);
    EXPECT_EQ(f.opened, "ok");
    // Whichever file survived must hold the same data.
    EXPECT_EQ(data_counts(f.counts), data_counts(before));
    EXPECT_EQ(has_plaintext_header(db()), !moved);
    EXPECT_EQ(fs::exists(key_file()), moved);
    // The key file may still have been marked as pending when the child died; the next start has
    // to settle that.
    if (moved) EXPECT_EQ(key_file_json()["pending"], false);
    expect_no_temporary_file();
    // What the killed change left is reported: a recovery code never confirmed, and the plaintext
    // copy of the book, now encrypted.
    Json s = this->status();
    EXPECT_EQ(s.value("recoveryCodeUnconfirmed", false), moved);
    EXPECT_EQ(s["plaintextBackupPath"].is_string(), moved) << s.dump();
  }
}

TEST_F(InterruptedChanges, ADisablingKilledAtEachStepLeavesOneDatabaseThatItsKeyFileOpens) {
  start_encrypted();
  reset_app_state_for_tests();
  // Encrypting once and copying the result for each step is quicker than enabling anew, and gives
  // every round the same password and data key.
  const fs::path encrypted_template = tmp / "encrypted.template";
  fs::copy_file(db(), encrypted_template);
  fs::copy_file(key_file(), sidecar_path(encrypted_template));
  TableCounts before;
  ASSERT_EQ(counts_of(db(), kPassword, &before), "ok");
  for (EncryptionStep step : kDisableSteps) {
    SCOPED_TRACE(static_cast<int>(step));
    reset_app_state_for_tests();
    remove_database_files(db());
    fs::remove_all(backups());
    fs::copy_file(encrypted_template, db());
    // The key file must be restored along with the database, since it holds the wrapped key of
    // exactly this file.
    fs::copy_file(sidecar_path(encrypted_template), key_file());
    int status = run_killed(
        [step] { set_encryption_step_hook(kill_at(step)); },
        [] {
          // The child starts with a locked database, so it has to unlock first; the same payload
          // serves both commands.
          commands::Payload p;
          p.value = {{"password", kPassword}};
          (void)commands::invoke_now("unlock_database", p);
          (void)commands::invoke_now("disable_encryption", p);
        });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const bool moved = static_cast<int>(step) > static_cast<int>(EncryptionStep::MoveIntoPlace);
    Found f = start_and_open(kPassword);
    EXPECT_EQ(f.encrypted, !moved);
    EXPECT_EQ(f.opened, "ok");
    EXPECT_EQ(data_counts(f.counts), data_counts(before));
    // The event travels inside the exported file. It is there as soon as the move is done, even
    // when the kill came before the later steps, and absent if the old file stayed.
    EXPECT_EQ(f.disabled_events, moved ? 1 : 0);
    EXPECT_EQ(has_plaintext_header(db()), moved);
    // A key file beside a plain database, or none beside an encrypted one, would leave a book that
    // cannot be opened.
    EXPECT_EQ(fs::exists(key_file()), !moved);
    expect_no_temporary_file();
  }
}

TEST_F(InterruptedChanges, APasswordChangeKilledAtEachStepLeavesAKeyFileForOneOfTheTwoPasswords) {
  start_encrypted();
  reset_app_state_for_tests();
  // Restoring the key file is enough between rounds: a password change leaves the data key alone,
  // so the database still fits.
  const std::string original = read_text(key_file());
  const SidecarWriteStep steps[] = {SidecarWriteStep::WriteTemporary, SidecarWriteStep::Rename,
                                    SidecarWriteStep::SyncFolder};
  for (SidecarWriteStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    reset_app_state_for_tests();
    write_file(key_file(), original);
    int status = run_killed(
        [step] { set_sidecar_write_hook(kill_at(step)); },
        [] {
          commands::Payload p;
          p.value = {{"password", kPassword}};
          (void)commands::invoke_now("unlock_database", p);
          p.value = {{"currentPassword", kPassword}, {"newPassword", kNewPassword}};
          (void)commands::invoke_now("change_database_password", p);
        });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Killed before the rename, the old key file is still in place; killed before the folder is
    // synced, the new one already has the name. There is no state in between, so exactly one of
    // the two passwords opens.
    const bool renamed = step == SidecarWriteStep::SyncFolder;
    Found f = start_and_open(renamed ? kNewPassword : kPassword);
    EXPECT_TRUE(f.encrypted);
    EXPECT_EQ(f.opened, "ok");
    EXPECT_FALSE(f.counts.empty());
    ok("lock_database");
    // The other password must fail, which shows that the key file is wholly the old or wholly the
    // new one.
    EXPECT_EQ(unlock(renamed ? kPassword : kNewPassword), "INVARIANT:WRONG_PASSWORD");
    // The recovery code opens it either way.
    ok("recover_database", {{"recoveryCode", code}, {"newPassword", kPassword}});
    expect_no_temporary_file();
  }
}

TEST_F(InterruptedChanges, ARotationKilledAtEachStepLeavesTheHeldCodeOpeningAndReportsTheNewOne) {
  start_encrypted();
  // Confirming makes this the code the user holds; the rotation then has to keep it working until
  // the next one is confirmed.
  ok("confirm_recovery_code", {{"recoveryCode", code}});
  reset_app_state_for_tests();
  const std::string original = read_text(key_file());
  const fs::path record = with_suffix(db(), ".recovery-unconfirmed.security.json");
  // The record of the held code is written first, then the key file: three file steps each.
  for (int kill_at_call = 1; kill_at_call <= 7; ++kill_at_call) {
    SCOPED_TRACE(kill_at_call);
    reset_app_state_for_tests();
    // Back to the confirmed state: the original key file and no record of a rotation.
    write_file(key_file(), original);
    fs::remove(record);
    int status_code = run_killed(
        [kill_at_call] {
          // The counter lives inside the hook and is used in the child only, so it begins at zero
          // in every round. Calls 1 to 3 write the record and 4 to 6 the key file; 7 is never
          // reached, and that child kills itself after the answer.
          set_sidecar_write_hook([kill_at_call, calls = 0](SidecarWriteStep) mutable -> Status {
            if (++calls == kill_at_call) ::kill(::getpid(), SIGKILL);
            return {};
          });
        },
        [] {
          commands::Payload p;
          p.value = {{"password", kPassword}};
          (void)commands::invoke_now("unlock_database", p);
          (void)commands::invoke_now("rotate_recovery_code", p);
          // Killed after the answer: the panel never confirmed the new code.
          ::kill(::getpid(), SIGKILL);
        });
    EXPECT_TRUE(WIFSIGNALED(status_code) && WTERMSIG(status_code) == SIGKILL);
    const bool rotated = read_text(key_file()) != original;
    // Call 5 comes before the rename of the key file and call 6 after it, so the new code is in
    // force from 6 on. In the earlier rounds the key file is unchanged.
    EXPECT_EQ(rotated, kill_at_call >= 6);
    Found f = start_and_open(kPassword);
    EXPECT_EQ(f.opened, "ok");
    // A new code that was never shown is reported; the code the user holds opens either way.
    EXPECT_EQ(status().value("recoveryCodeUnconfirmed", false), rotated);
    ok("recover_database", {{"recoveryCode", code}, {"newPassword", kPassword}});
    expect_no_temporary_file();
  }
}

TEST_F(RecoveryTest, TheHeldCodeRecoversUntilTheNewOneIsConfirmed) {
  start_encrypted();
  ok("confirm_recovery_code", {{"recoveryCode", code}});
  auto rotated = call("rotate_recovery_code", {{"password", kPassword}});
  ASSERT_TRUE(rotated) << rotated.error();
  const std::string fresh = Json::parse(rotated->dump()).get<std::string>();
  // Both codes open before the confirmation, and the status says so.
  EXPECT_EQ(status().value("previousRecoveryCodeOpens", false), true);
  // The password stays the same in both recoveries, so the codes are the only thing that differs.
  ok("recover_database", {{"recoveryCode", code}, {"newPassword", kPassword}});
  ok("recover_database", {{"recoveryCode", fresh}, {"newPassword", kPassword}});
  // The old code still recovers the database but cannot confirm the rotation: only the new code
  // shows that the user has written it down.
  EXPECT_EQ(error_of("confirm_recovery_code", {{"recoveryCode", code}}), "INVARIANT:RECOVERY_CODE_INVALID");
  ok("confirm_recovery_code", {{"recoveryCode", fresh}});
  // The confirmation removes the record of the previous code, and with it the ability of that code
  // to open the database.
  EXPECT_FALSE(fs::exists(with_suffix(db(), ".recovery-unconfirmed.security.json")));
  EXPECT_EQ(error_of("recover_database", {{"recoveryCode", code}, {"newPassword", kPassword}}),
            "INVARIANT:RECOVERY_CODE_INVALID");
  ok("recover_database", {{"recoveryCode", fresh}, {"newPassword", kPassword}});
  // When there is nothing to report the fields are absent, not false.
  EXPECT_EQ(status().count("recoveryCodeUnconfirmed"), 0u);
  EXPECT_EQ(status().count("previousRecoveryCodeOpens"), 0u);
}

// The window closed with the new code on screen: at the next start the previous code still
// opens, and the status says so until the new one is confirmed.
TEST_F(RecoveryTest, AfterARotationLeftUnconfirmedTheStatusSaysThePreviousCodeOpens) {
  start_encrypted();
  ok("confirm_recovery_code", {{"recoveryCode", code}});
  EXPECT_EQ(status().count("previousRecoveryCodeOpens"), 0u);
  const std::string fresh = ok("rotate_recovery_code", {{"password", kPassword}}).get<std::string>();
  // Ends the session without a confirmation, as closing the window would.
  reset_app_state_for_tests();
  restart();
  ASSERT_EQ(unlock(kPassword), "ok");
  Json s = status();
  // The fact has to come from disk, since the restart has dropped all that was in memory.
  EXPECT_EQ(s.value("previousRecoveryCodeOpens", false), true) << s.dump();
  ok("confirm_recovery_code", {{"recoveryCode", fresh}});
  EXPECT_EQ(status().count("previousRecoveryCodeOpens"), 0u);
  EXPECT_EQ(error_of("recover_database", {{"recoveryCode", code}, {"newPassword", kPassword}}),
            "INVARIANT:RECOVERY_CODE_INVALID");
}

// Backups taken while the book was plain stay plain: once it is encrypted, each one still in the
// data folder is reported beside the safety copy and goes with the same deletion; an encrypted copy
// stays.
TEST_F(RecoveryTest, PlainBackupsTakenBeforeEncryptionAreReportedAndDeletable) {
  start_plain();
  // With a null targetDir the command picks the folder itself and answers the path it used.
  const std::string quick = ok("backup_database", {{"targetDir", nullptr}})["path"];
  ASSERT_TRUE(has_plaintext_header(quick));
  EXPECT_EQ(status()["plaintextBackupPath"], nullptr);  // a plain book: its backups are no news
  const std::string safety = ok("enable_encryption", {{"password", kPassword}, {"acknowledged", true}})["backupPath"];
  // The name has the form of an ordinary backup while the content is encrypted. It must therefore
  // be told apart by what is in the file and not by its name.
  const fs::path encrypted_copy = backups() / "quillmere-20200101-000000.sqlite";
  fs::copy_file(db(), encrypted_copy);
  Json s = status();
  EXPECT_EQ(s["plaintextBackupPath"], safety) << s.dump();
  // The list starts with the safety copy, followed by the older backup.
  EXPECT_EQ(s["plaintextCopies"], Json::array({safety, quick})) << s.dump();
  // The safety copy alone gone: the backup is still reported.
  fs::remove(safety);
  s = status();
  // The single path moves on to the next copy that still exists, and with one copy left the
  // separate list disappears.
  EXPECT_EQ(s["plaintextBackupPath"], quick) << s.dump();
  EXPECT_EQ(s.count("plaintextCopies"), 0u) << s.dump();
  auto after = ok("delete_plaintext_backup");
  EXPECT_EQ(after["plaintextBackupPath"], nullptr) << after.dump();
  EXPECT_FALSE(fs::exists(quick));
  EXPECT_FALSE(fs::exists(quick + ".sha256"));
  EXPECT_TRUE(fs::exists(encrypted_copy));
  EXPECT_EQ(events("plaintext_backup_deleted"), 2);  // the setting's copy, already gone, and the backup
}

// Encrypts twice so that two plaintext copies exist while the setting can name just one, then
// checks that the other is neither forgotten nor left behind.
TEST_F(RecoveryTest, EveryPlaintextCopyStaysKnownUntilItIsDeleted) {
  start_plain();
  auto first = ok("enable_encryption", {{"password", kPassword}, {"acknowledged", true}});
  ok("disable_encryption", {{"password", kPassword}});
  // Two enablings within one second would wait for the next one: the names differ anyway.
  auto second = ok("enable_encryption", {{"password", kPassword}, {"acknowledged", true}});
  const std::string a = first["backupPath"], b = second["backupPath"];
  ASSERT_NE(a, b);
  ASSERT_TRUE(fs::exists(a));
  // The setting names the last copy; once it is gone, the first one is still reported.
  fs::remove(b);
  EXPECT_EQ(status()["plaintextBackupPath"], a);
  // Puts a file back under the second name, so the deletion has two copies to remove.
  write_file(b, "the second copy again");
  auto s = ok("delete_plaintext_backup");
  EXPECT_EQ(s["plaintextBackupPath"], nullptr);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(a + ".sha256"));
  EXPECT_FALSE(fs::exists(b));
  // One event for each copy removed.
  EXPECT_EQ(events("plaintext_backup_deleted"), 2);
  for (auto& e : fs::directory_iterator(backups()))
    EXPECT_FALSE(e.path().filename().string().starts_with("quillmere-avant-chiffrement-")) << e.path();
}
