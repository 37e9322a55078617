// Restoring a backup over the current database, and an installation cut short at each step.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/restoring.h"
#include "app/startup.h"
#include "commands/dispatch.h"
#include "restore/backup.h"
#include "restore/copies.h"
#include "restore/install.h"
#include "security/keyfile.h"
#include "security/repair.h"
#include "storage/migrations.h"
#include "security_fixture.h"

using namespace qm;
using namespace qm::testing;

namespace {

// The key-file writes of an encrypted restore: the safety copy's, then the staged copy's.
constexpr int kRestoreKeyFileSteps = 6;

// The tests tell the databases apart by one settings row, 'marker': 'backup' in the file to
// restore, 'live' in the data it would replace. A count of that row then shows which database is
// in place.
class Restores : public TemplatesTest {
 protected:
  // As the templates start, an encrypted database unlocked.
  void start(bool encrypted) {
    // A fatal assertion in the base only returns from the base's own function, so the failure flag
    // is tested before going on to unlock.
    TemplatesTest::start(encrypted);
    if (encrypted && !HasFatalFailure()) {
      ASSERT_TRUE(call("unlock_database", {{"password", kPassword}}));
    }
  }
  // A backup holding the marker "backup", after which the live database gets the marker "live".
  std::string backup_then_change(const char* folder = "chosen") {
    // INSERT OR REPLACE lets a test call this more than once, as when it needs two backups. The
    // UPDATE after the backup touches the live database alone.
    exec("INSERT OR REPLACE INTO settings(key, value) VALUES ('marker', 'backup')");
    auto b = ok("backup_database", {{"targetDir", (tmp / folder).string()}});
    exec("UPDATE settings SET value = 'live' WHERE key = 'marker'");
    return b.value("path", "");
  }
  // The value is pasted between SQL quotes, so it must not contain one itself.
  int64_t marker_is(const char* value) {
    return count(std::string("SELECT count(*) FROM settings WHERE key = 'marker' AND value = '") + value + "'");
  }
  // The error_code form makes a missing folder count as zero files instead of throwing. The
  // extension test leaves out the checksum and key files, whose suffixes come after ".sqlite".
  size_t files_in(const fs::path& dir, const std::string& prefix) {
    size_t n = 0;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
      if (e.path().filename().string().starts_with(prefix) && e.path().extension() == ".sqlite") ++n;
    return n;
  }
  // Covers the staged database, its key file and the ".new" key file beside the live one. Logs and
  // ".tmp" files are not covered, so tests that create them check them separately.
  void expect_no_staged_files() {
    EXPECT_FALSE(fs::exists(with_suffix(db(), ".restoring")));
    EXPECT_FALSE(fs::exists(with_suffix(db(), ".restoring.security.json")));
    EXPECT_FALSE(fs::exists(with_suffix(db(), ".security.json.new")));
  }
};

}  // namespace

TEST_F(Restores, APlainBackupComesBackWithItsEventAndASafetyCopyOfTheLiveData) {
  start(false);
  std::string path = backup_then_change();
  auto out = ok("restore_backup", {{"path", path}, {"password", nullptr}, {"acknowledged", true}});
  ASSERT_TRUE(out.is_object());
  EXPECT_EQ(out["encrypted"], false);
  EXPECT_EQ(out["schemaFrom"], kSchemaVersion);

  EXPECT_EQ(marker_is("backup"), 1);
  EXPECT_FALSE(fs::exists(sidecar_path(db())));
  expect_no_staged_files();
  // The query runs on the database now in place, so the event has to have come in with the
  // restored data. The checksum counts as verified because the backup command left a checksum
  // file; a file without one is recorded as 'missing'.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'database' AND action = 'restored' AND "
                  "entity_id IS NULL AND json_extract(details_json, '$.schemaTo') = " +
                  std::to_string(kSchemaVersion) + " AND json_extract(details_json, '$.checksum') = 'verified'"),
            1);

  // The safety copy holds the data replaced, with its checksum file.
  fs::path safety = out["safetyBackup"]["path"].get<std::string>();
  EXPECT_EQ(safety.parent_path(), tmp / "backups");
  EXPECT_TRUE(safety.filename().string().starts_with("quillmere-avant-restauration-"));
  EXPECT_TRUE(fs::exists(with_suffix(safety, ".sha256")));
  auto copy = sql::Connection::open(safety.native());
  ASSERT_TRUE(copy);
  // The outer result tells whether the query ran, the inner one whether it gave a value. An absent
  // value becomes 0 and so fails the comparison with 1.
  auto live = sql::query_int(copy->get(), "SELECT count(*) FROM settings WHERE key = 'marker' AND value = 'live'");
  ASSERT_TRUE(live);
  EXPECT_EQ(live->value_or(0), 1);
}

TEST_F(Restores, AnEncryptedBackupOverAPlainDatabaseLeavesTheBackupsKeyFile) {
  // The encrypted database is the backup's source; a plain database then takes its place.
  start(true);
  // The backup goes to its own folder, so it survives the removal of the database files below.
  std::string path = backup_then_change();
  reset_app_state_for_tests();
  remove_database_files(db());
  fs::copy_file(templates_->plain, db());
  start_on(tmp.path());

  // Leaving out the password is an answerable refusal: the same call with the password succeeds
  // right after, in the same session.
  EXPECT_EQ(error_of("restore_backup", {{"path", path}, {"password", nullptr}, {"acknowledged", true}}),
            "INVARIANT:BACKUP_LOCKED");
  auto out = ok("restore_backup", {{"path", path}, {"password", kPassword}, {"acknowledged", true}});
  EXPECT_EQ(out["encrypted"], true);
  EXPECT_EQ(out["safetyBackup"]["encrypted"], false);
  EXPECT_EQ(marker_is("backup"), 1);
  // The key file must arrive unchanged, because it holds the data key wrapped under the backup's
  // password. A plain live database has no key file of its own to fall back on.
  EXPECT_EQ(read_text(sidecar_path(db())), read_text(with_suffix(fs::path(path), ".security.json")));
  // A key file alone would not prove that the data is encrypted, so the header of the database
  // file is checked as well.
  EXPECT_FALSE(has_plaintext_header(db()));
  expect_no_staged_files();

  // A fresh start finds it locked and the backup's password opens it.
  reset_app_state_for_tests();
  start_on(tmp.path());
  EXPECT_EQ(error_of("backup_database", nlohmann::json::object()), "LOCKED");
  ASSERT_TRUE(call("unlock_database", {{"password", kPassword}}));
  EXPECT_EQ(marker_is("backup"), 1);
}

TEST_F(Restores, APlainBackupOverAnEncryptedDatabaseLeavesItPlainAndOpen) {
  start(false);
  std::string path = backup_then_change();
  reset_app_state_for_tests();
  remove_database_files(db());
  start(true);
  auto out = ok("restore_backup", {{"path", path}, {"acknowledged", true}});
  EXPECT_EQ(out["encrypted"], false);
  EXPECT_EQ(out["safetyBackup"]["encrypted"], true);
  // An encrypted safety copy can be opened only with the key wrapped in its key file, so the two
  // have to be saved together.
  EXPECT_TRUE(fs::exists(with_suffix(fs::path(out["safetyBackup"]["path"].get<std::string>()), ".security.json")));
  // A key file left beside a plain database would make it look encrypted at the next start.
  EXPECT_FALSE(fs::exists(sidecar_path(db())));
  EXPECT_TRUE(has_plaintext_header(db()));
  // This count goes through the running app with no unlock after the restore, which is what shows
  // the database was left open.
  EXPECT_EQ(marker_is("backup"), 1);
}

TEST_F(Restores, RefusalsChangeNothing) {
  start(false);
  std::string path = backup_then_change();
  fs::path mismatched = tmp / "chosen" / "mismatched.sqlite";
  fs::copy_file(path, mismatched);
  // The checksum line is well formed, with 64 hex digits as SHA-256 gives, so the refusal comes
  // from the comparison and not from an unreadable checksum file.
  write_file(with_suffix(mismatched, ".sha256"), std::string(64, '0') + "  mismatched.sqlite\n");
  fs::path newer = tmp / "chosen" / "newer.sqlite";
  // Only the database is copied, not its checksum file. The edit below therefore cannot end in a
  // checksum mismatch, and the check gets as far as the schema version.
  fs::copy_file(path, newer);
  {
    // The inner scope ends the connection before the restore reads the file.
    auto c = sql::Connection::open(newer.native());
    ASSERT_TRUE(c);
    // One version above the current one is the smallest that must be refused as too recent.
    ASSERT_TRUE(sql::exec(c->get(), "INSERT INTO schema_migrations(version, applied_at) VALUES (" +
                                        std::to_string(kSchemaVersion + 1) + ", '2026-01-01T00:00:00Z')"));
  }
  fs::path text = tmp / "chosen" / "notes.sqlite";
  write_file(text, "not a database at all, only some words\n");

  // The first case is wrong twice, with a missing file and no acknowledgement. Its expected answer
  // fixes the order: the acknowledgement is judged before the file is looked for.
  struct Case {
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {{{"path", (tmp / "missing.sqlite").string()}, {"acknowledged", false}}, "INVARIANT:RESTORE_NOT_ACKNOWLEDGED"},
      {{{"path", path}, {"acknowledged", false}}, "INVARIANT:RESTORE_NOT_ACKNOWLEDGED"},
      {{{"path", (tmp / "missing.sqlite").string()}, {"acknowledged", true}}, "INVARIANT:BACKUP_NOT_FOUND"},
      {{{"path", text.string()}, {"acknowledged", true}}, "INVARIANT:BACKUP_UNREADABLE"},
      {{{"path", mismatched.string()}, {"acknowledged", true}}, "INVARIANT:BACKUP_CHECKSUM_MISMATCH"},
      {{{"path", newer.string()}, {"acknowledged", true}}, "INVARIANT:BACKUP_TOO_RECENT"},
  };
  // The cases share one live database, so each also shows that the refusals before it left the
  // program usable.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(error_of("restore_backup", c.args), c.error);
    EXPECT_EQ(marker_is("live"), 1);
    // No safety copy may exist either: these refusals have to come before the restore starts
    // writing files.
    EXPECT_EQ(files_in(tmp / "backups", "quillmere-avant-restauration"), 0u);
    expect_no_staged_files();
  }
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'restored'"), 0);
}

TEST_F(Restores, ABackupChangedAfterItsCheckOrAFailedRecordLeavesTheLiveDatabase) {
  start(false);
  // The restore's own audit event fails inside the staged copy: a trigger carried by the backup.
  exec("CREATE TRIGGER refuse_restored BEFORE INSERT ON audit_events WHEN NEW.action = 'restored' "
       "BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
  // The backup is taken while the trigger exists and so carries it. Dropping it from the live
  // database afterwards means only the staged copy can raise the error.
  std::string failing = backup_then_change("refusing");
  exec("DROP TRIGGER refuse_restored");
  std::string path = backup_then_change();

  // The trigger's text is searched for inside the answer, since the wire form of an error may have
  // more around it.
  EXPECT_NE(error_of("restore_backup", {{"path", failing}, {"acknowledged", true}}).find("audit refused"),
            std::string::npos);
  EXPECT_EQ(marker_is("live"), 1);
  expect_no_staged_files();

  // The file changes between its check and its copy.
  set_restore_copy_hook([](const fs::path& staged) {
    // The extra bytes go to the path handed to the hook, and the backup file stays as it was. That
    // is why the same backup can be restored at the end of the test.
    std::ofstream(staged, std::ios::app | std::ios::binary) << "appended after the check";
  });
  wait_for_the_next_file_stamp();  // each attempt leaves its copy of the database before a restore
  EXPECT_EQ(error_of("restore_backup", {{"path", path}, {"acknowledged", true}}), "INVARIANT:BACKUP_CHANGED");
  // The hook stays set until it is replaced. Left in place, it would spoil the last restore too.
  set_restore_copy_hook({});
  EXPECT_EQ(marker_is("live"), 1);
  expect_no_staged_files();
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'restored'"), 0);

  // Both files still restore once nothing stands in the way.
  wait_for_the_next_file_stamp();
  ASSERT_TRUE(ok("restore_backup", {{"path", path}, {"acknowledged", true}}).is_object());
  EXPECT_EQ(marker_is("backup"), 1);
}

TEST_F(Restores, LeftoversOfAnEarlierRestoreAreClearedAndALockedDatabaseIsRefused) {
  start(false);
  std::string path = backup_then_change();
  // The content is no database, so a restore that tried to reuse this file instead of replacing it
  // would fail.
  write_file(with_suffix(db(), ".restoring"), "left by an interrupted restore");
  // SQLite looks for a log by the database's name, so an old one beside the staged copy could be
  // taken for its own.
  write_file(with_suffix(db(), ".restoring-wal"), "left by an interrupted restore");
  ASSERT_TRUE(ok("restore_backup", {{"path", path}, {"acknowledged", true}}).is_object());
  EXPECT_EQ(marker_is("backup"), 1);
  expect_no_staged_files();
  EXPECT_FALSE(fs::exists(with_suffix(db(), ".restoring-wal")));

  reset_app_state_for_tests();
  remove_database_files(db());
  start(true);
  // The start above leaves the encrypted database unlocked, so it is locked again to get the
  // refusal.
  ASSERT_TRUE(call("lock_database"));
  EXPECT_EQ(error_of("restore_backup", {{"path", path}, {"acknowledged", true}}), "LOCKED");
  // The backups folder outlives the change of database. A count still at 1 means the refused
  // restore added no safety copy.
  EXPECT_EQ(files_in(tmp / "backups", "quillmere-avant-restauration"), 1u);  // the first restore's
  expect_no_staged_files();
}

TEST_F(Restores, AnOlderSchemaIsMigratedInTheStagedCopy) {
  start(false);
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/tests/fixtures/migrations/v10_one_organization.sql");
  std::stringstream sql;
  sql << in.rdbuf();
  // A fixture that could not be opened reads as empty text, which would build an empty database
  // and fail later for a misleading reason.
  ASSERT_FALSE(sql.str().empty());
  fs::path old = tmp / "old.sqlite";
  {
    auto c = sql::Connection::open(old.native());
    ASSERT_TRUE(c);
    // The line break before COMMIT keeps it out of reach of a comment that might end the script.
    ASSERT_TRUE(sql::exec(c->get(), "BEGIN;" + sql.str() + "\nCOMMIT;"));
  }
  auto out = ok("restore_backup", {{"path", old.string()}, {"acknowledged", true}});
  EXPECT_EQ(out["schemaFrom"], 10);
  EXPECT_EQ(count("SELECT max(version) FROM schema_migrations"), kSchemaVersion);
  // Packs both versions into one number: from version 10 it gives 10 * 100 plus the current
  // version. The two stay distinct while the current version is below 100.
  EXPECT_EQ(count("SELECT json_extract(details_json, '$.schemaFrom') * 100 + json_extract(details_json, '$.schemaTo') "
                  "FROM audit_events WHERE action = 'restored'"),
            1000 + kSchemaVersion);
  // This file was built by hand with no checksum file beside it. Such a backup is accepted, but
  // the event says so.
  EXPECT_EQ(count("SELECT json_extract(details_json, '$.checksum') = 'missing' FROM audit_events WHERE action = 'restored'"),
            1);
}

TEST_F(Restores, NoWriteIsAnsweredBetweenTheSafetyCopyAndTheSwap) {
  start(false);
  std::string path = backup_then_change();
  // The screen's draft timer and a second client fire while the backup is being staged.
  std::vector<std::string> answers;
  set_restore_copy_hook([&](const fs::path&) {
    // Both commands write. A write accepted here would land in the database about to be replaced,
    // after the safety copy was taken, and would be lost from both.
    answers.push_back(error_of("save_form_draft", {{"key", "tenant.new"}, {"payload", "{\"name\":\"Awa\"}"}}));
    answers.push_back(error_of("set_auto_lock", {{"minutes", 5}}));
  });
  auto out = ok("restore_backup", {{"path", path}, {"acknowledged", true}});
  // The hook refers to a local vector, so it must be cleared before the test returns.
  set_restore_copy_hook({});
  // Comparing the whole list also proves that the hook ran, and ran once: without it the list
  // would be empty.
  EXPECT_EQ(answers, (std::vector<std::string>{"LOCKED", "LOCKED"}));
  EXPECT_EQ(marker_is("backup"), 1);
  // Nothing was answered that neither the restored database nor the safety copy holds.
  auto safety = sql::Connection::open(out["safetyBackup"]["path"].get<std::string>());
  ASSERT_TRUE(safety);
  // A missing value becomes -1, so it cannot pass for an empty table.
  EXPECT_EQ(sql::query_int(safety->get(), "SELECT count(*) FROM form_drafts")->value_or(-1), 0);
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts"), 0);
}

TEST_F(Restores, AFolderCopiedWithItsLogInstallsWhatItsInspectionShowed) {
  start(false);
  // A data folder copied by hand while a program ran on it: the last changes are only in the log.
  const fs::path copied = tmp / "copied";
  fs::create_directories(copied);
  const fs::path source = tmp / "running" / "quillmere.db";
  fs::create_directories(source.parent_path());
  fs::copy_file(templates_->plain, source);
  {
    auto running = sql::Connection::open(source.native());
    ASSERT_TRUE(running);
    // With automatic checkpoints off, the rows inserted next stay in the log and are not moved
    // into the main file.
    ASSERT_TRUE(sql::exec(running->get(), "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"));
    ASSERT_TRUE(sql::exec(running->get(), "INSERT INTO settings(key, value) VALUES ('marker', 'in the log')"));
    ASSERT_TRUE(sql::exec(running->get(), "INSERT INTO audit_events(entity_type, action, actor, occurred_at, details_json) "
                                          "VALUES ('test', 'logged', 'local_user', '2031-01-01T00:00:00Z', '{}')"));
    // Checks the premise of the test: with an empty log, the copy below would prove nothing.
    ASSERT_GT(fs::file_size(with_suffix(source, "-wal")), 0u);
    // Both files are copied while the connection is open. Closing the last connection normally
    // moves the log into the database and deletes it.
    fs::copy_file(source, copied / "quillmere.db");
    fs::copy_file(with_suffix(source, "-wal"), copied / "quillmere.db-wal");
  }
  const std::string path = (copied / "quillmere.db").string();
  auto inspected = ok("inspect_backup", {{"path", path}});
  // This date was written only to the log, so an inspection that read the main file alone could
  // not report it. The restore below must bring over the same rows.
  ASSERT_EQ(inspected["backup"]["summary"]["lastActivity"], "2031-01-01T00:00:00Z");
  ASSERT_TRUE(ok("restore_backup", {{"path", path}, {"acknowledged", true}}).is_object());
  EXPECT_EQ(marker_is("in the log"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'logged'"), 1);
}

TEST_F(Restores, TheLiveDatabaseIsNoBackupOfItself) {
  start(false);
  exec("INSERT OR REPLACE INTO settings(key, value) VALUES ('marker', 'live')");
  fs::create_symlink(db(), tmp / "link.sqlite");
  // The folder has to exist for the path through "sub/.." to resolve to the live database.
  fs::create_directories(tmp / "sub");
  // Three spellings of the live file, then two names that belong to it: its log and the staged
  // copy. The staged copy does not exist here, yet the answer is not that the backup was not
  // found, so the name itself is refused.
  for (const fs::path& p : {db(), tmp / "sub" / ".." / "quillmere.db", tmp / "link.sqlite", with_suffix(db(), "-wal"),
                            with_suffix(db(), ".restoring")}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(error_of("restore_backup", {{"path", p.string()}, {"acknowledged", true}}),
              "INVARIANT:BACKUP_IS_CURRENT_DATABASE");
    EXPECT_EQ(marker_is("live"), 1);
  }
  EXPECT_EQ(files_in(tmp / "backups", "quillmere-avant-restauration"), 0u);
}

TEST_F(Restores, ARestoreBringsBackNoPlaintextCopyOfAnotherInstallation) {
  start(false);
  // No file is created at either path, so keeping or dropping the setting depends on where the
  // path points and not on whether a copy is there.
  const std::string ours = (tmp / "backups" / "quillmere-avant-chiffrement-20260101-120000.sqlite").string();
  for (const std::string& named : {std::string("/elsewhere/backups/quillmere-avant-chiffrement-20260101-120000.sqlite"), ours}) {
    SCOPED_TRACE(named);
    exec("INSERT OR REPLACE INTO settings(key, value) VALUES ('security.plaintext_backup_path', '" + named + "')");
    // The setting is written before the backup is taken, so the backup carries it. Each round has
    // its own folder.
    std::string path = backup_then_change(named == ours ? "ours" : "foreign");
    wait_for_the_next_file_stamp();
    ASSERT_TRUE(ok("restore_backup", {{"path", path}, {"acknowledged", true}}).is_object());
    EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'security.plaintext_backup_path'"), named == ours ? 1 : 0);
  }
}

TEST_F(Restores, AStartClearsTheKeyFileTemporaryOfAStagedCopy) {
  start(false);
  reset_app_state_for_tests();
  // Left by a restore killed while it wrote the staged copy's key file.
  write_file(with_suffix(db(), ".restoring.security.json.tmp"), "{\"version\": 1");
  write_file(with_suffix(db(), ".restoring"), "staged");
  // No restore is run in this test; the start alone has to do the clearing.
  start_on(tmp.path());
  EXPECT_FALSE(fs::exists(with_suffix(db(), ".restoring.security.json.tmp")));
  EXPECT_FALSE(fs::exists(with_suffix(db(), ".restoring")));
}

// Each kill point is a test of its own: a restore unlocks and derives keys several times, and a
// loop over every point could outlast the per-test limit on a loaded machine.
class RestoreKills : public Restores, public ::testing::WithParamInterface<int> {};

TEST_P(RestoreKills, ARestoreKilledAtAKeyFileStepLeavesTheLiveDatabaseAndNoLeftover) {
  const int kill_at_call = GetParam();
  start(true);
  std::string path = backup_then_change();
  // The state is dropped before the fork so that the child does not inherit an open database: an
  // SQLite connection must not be used across a fork.
  reset_app_state_for_tests();
  // Empties the output buffers, so the child cannot print the parent's pending text a second time.
  std::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child starts the program itself and reports only through its exit status, since its test
    // assertions would not reach the parent.
    start_on(tmp.path());
    commands::Payload p;
    p.value = {{"password", kPassword}};
    (void)commands::invoke_now("unlock_database", p);
    // Set after the unlock, so only key-file steps of the restore are counted. With a parameter of
    // 4, the three steps of the safety copy pass and the kill falls on the first step of the
    // staged copy.
    set_sidecar_write_hook([kill_at_call, calls = 0](SidecarWriteStep) mutable -> Status {
      // SIGKILL cannot be caught, so no destructor or clean-up code runs and the files stay as a
      // crash would leave them.
      if (++calls == kill_at_call) ::kill(::getpid(), SIGKILL);
      return {};
    });
    p.value = {{"path", path}, {"password", kPassword}, {"acknowledged", true}};
    auto a = commands::invoke_now("restore_backup", p);
    ::_exit(a && *a ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The parameter 7 is one more than the six steps, so the counter never gets there and the
  // restore must end normally.
  const bool finished = kill_at_call == kRestoreKeyFileSteps + 1;
  if (finished) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
  // The parent starts on whatever the child left. The checks below thus cover the restore and the
  // clearing done at a start together.
  start_on(tmp.path());
  ASSERT_TRUE(call("unlock_database", {{"password", kPassword}}));
  EXPECT_EQ(marker_is(finished ? "backup" : "live"), 1);
  expect_no_staged_files();
  EXPECT_FALSE(fs::exists(with_suffix(db(), ".restoring.security.json.tmp")));
}

// The key files written: the safety copy's, then the staged copy's, three file steps each; one
// call past the last lets the restore finish.
INSTANTIATE_TEST_SUITE_P(KeyFileSteps, RestoreKills, ::testing::Range(1, kRestoreKeyFileSteps + 2));

// ---- an installation cut short ---------------------------------------------------------------

namespace {

// These tests call the installation directly on files they build, without the restore command, so
// that each of its steps can be cut short.
class InterruptedInstalls : public TemplatesTest {
 protected:
  // A second data key, so that live and restored databases never share one. If a key file ended up
  // beside the wrong database, that database would not open.
  static inline SecretKey* other_key_ = nullptr;
  static void SetUpTestSuite() {
    TemplatesTest::SetUpTestSuite();
    other_key_ = new SecretKey(SecretKey::random());
  }
  static void TearDownTestSuite() {
    TemplatesTest::TearDownTestSuite();
    delete other_key_;
  }

  // A database file (its key file beside it when encrypted) holding `marker`; an encrypted one
  // under `key`.
  void make(const fs::path& at, bool encrypted, const SecretKey& key, const std::string& marker) {
    fs::copy_file(templates_->plain, at);
    auto c = sql::Connection::open(at.native());
    ASSERT_TRUE(c);
    ASSERT_TRUE(sql::exec(c->get(), "INSERT INTO settings(key, value) VALUES ('marker', '" + marker + "')"));
    if (encrypted) {
      // The encrypted copy is written under another name, then takes the plain file's place once
      // the connection to it is closed. The key file is named after the final path.
      fs::path keyed = with_suffix(at, ".keyed");
      ASSERT_TRUE(export_to_keyed_copy(c->get(), keyed, &key));
      c->close();
      fs::rename(keyed, at);
      ASSERT_TRUE(write_sidecar(at, sidecar_for(key)));
    }
  }

  // What the next start finds: the marker of the one database there, read with its key file.
  std::string marker_after_start() {
    // Must come first: it settles what an interrupted installation left, and the key file read
    // next may be the one it puts in place.
    settle_database_files(db());
    auto sidecar = read_sidecar(db());
    // Each failure returns its own text, which the caller's comparison with the marker then
    // prints.
    if (!sidecar) return "key file unreadable";
    // A placeholder error, replaced by whichever branch opens the database.
    Result<sql::Connection> c = fail(AppError::code("none"));
    if (*sidecar) {
      auto key = unwrap_data_key((*sidecar)->password, kPassword, (*sidecar)->kdf, "WRONG_PASSWORD");
      if (!key) return "key file does not open";
      // The unwrapped key is tried on the database itself, which catches a key file that opens
      // with the password but belongs to the other database.
      c = verify_database_key(db(), *key);
    } else {
      c = sql::Connection::open(db().native(), kOpenExistingFlags);
    }
    if (!c) return "database does not open: " + app_error_to_wire(c.error());
    // SQLite reads a file only when it is first needed. An encrypted file opened without a key
    // therefore fails here and not at the open, hence the same message.
    auto st = sql::Statement::prepare(c->get(), "SELECT value FROM settings WHERE key = 'marker'");
    if (!st) return "database does not open: " + app_error_to_wire(st.error());
    auto row = st->step();
    if (!row || !*row) return "no marker";
    return st->text(0);
  }
};

}  // namespace

// One installation killed at one step, for a live and a backup database each plain or encrypted.
struct KilledInstall {
  bool live_encrypted;
  bool backup_encrypted;
  InstallStep step;
};

// Whether the installation gets to `step` at all: the key-file steps exist only for an encrypted
// backup, the removal of the old key file only for a plain one.
bool reaches(const KilledInstall& k) {
  if (k.step == InstallStep::WriteIncomingKeyFile || k.step == InstallStep::InstallKeyFile) return k.backup_encrypted;
  // The live database plays no part: this step is passed for a plain backup even when there was no
  // old key file to remove.
  if (k.step == InstallStep::RemoveOldKeyFile) return !k.backup_encrypted;
  return true;
}

// Every step, each its own test; at a step the installation never reaches it runs to its end.
std::vector<KilledInstall> killed_installs() {
  const InstallStep steps[] = {InstallStep::WriteIncomingKeyFile, InstallStep::RemoveSideFiles,
                               InstallStep::MoveIntoPlace,        InstallStep::RemoveStagedSideFiles,
                               InstallStep::InstallKeyFile,       InstallStep::RemoveOldKeyFile,
                               InstallStep::Finished};
  // Two kinds of live database, two of backup and seven steps make 28 cases.
  std::vector<KilledInstall> all;
  for (bool live_encrypted : {false, true})
    for (bool backup_encrypted : {false, true})
      for (InstallStep step : steps)
        all.push_back({live_encrypted, backup_encrypted, step});
  return all;
}

class InstallKills : public InterruptedInstalls, public ::testing::WithParamInterface<KilledInstall> {};

TEST_P(InstallKills, AKillAtAStepLeavesOneWholeDatabaseThatItsKeyFileOpens) {
  const auto [live_encrypted, backup_encrypted, step] = GetParam();
  make(db(), live_encrypted, templates_->key, "live");
  make(staged_restore_path(db()), backup_encrypted, *other_key_, "restored");
  // Gives the step that removes side files something to remove. An empty log holds no changes, so
  // it cannot alter the live data if the kill comes first.
  write_file(with_suffix(db(), "-wal"), "");

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set in the child only, so the parent's own work is not affected and there is nothing to
    // reset.
    set_install_step_hook(kill_at(step));
    auto r = install_staged_database(db(), {staged_restore_path(db()), backup_encrypted});
    ::_exit(r ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const bool reached = reaches(GetParam());
  if (reached) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The kill falls before the step's own work, so at MoveIntoPlace the old database is still there
  // and only later steps count as moved. This relies on the enum's values following the order of
  // the steps. Example: at InstallKeyFile the restored database is in place without its key file,
  // and the next start has to finish the job.
  bool moved = !reached || static_cast<int>(step) > static_cast<int>(InstallStep::MoveIntoPlace);
  // This call also settles the files, so it must come before the checks for leftovers below.
  EXPECT_EQ(marker_after_start(), moved ? "restored" : "live");
  EXPECT_EQ(fs::exists(sidecar_path(db())), moved ? backup_encrypted : live_encrypted);
  EXPECT_FALSE(fs::exists(staged_restore_path(db())));
  EXPECT_FALSE(fs::exists(incoming_key_file_path(db())));
  EXPECT_FALSE(fs::exists(sidecar_path(staged_restore_path(db()))));
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, InstallKills, ::testing::ValuesIn(killed_installs()),
    [](const ::testing::TestParamInfo<KilledInstall>& info) {
      // Test names must be unique and may hold only letters, digits and underscores, so the step
      // appears as its number.
      return std::string(info.param.live_encrypted ? "EncryptedLive" : "PlainLive") +
             (info.param.backup_encrypted ? "EncryptedBackup" : "PlainBackup") + "Step" +
             std::to_string(static_cast<int>(info.param.step));
    });

// Unlike a kill, a refusal returns to the caller, so the installation itself has to undo what it
// had prepared.
TEST_F(InterruptedInstalls, ARefusedMoveLeavesTheOldDatabaseAndKeyFile) {
  for (bool live_encrypted : {false, true}) {
    SCOPED_TRACE(live_encrypted);
    remove_database_files(db());
    // Both sets of files go before each round, because the copy that builds a database fails if
    // its target already exists.
    remove_database_files(staged_restore_path(db()));
    make(db(), live_encrypted, templates_->key, "live");
    // The backup is encrypted so that a new key file has already been written when the move is
    // refused, and there is something to withdraw.
    make(staged_restore_path(db()), true, *other_key_, "restored");
    set_install_step_hook(refuse_at(InstallStep::MoveIntoPlace));
    auto r = install_staged_database(db(), {staged_restore_path(db()), true});
    // Cleared before the assertions: a fatal one returns at once and would leave the hook set for
    // later tests.
    set_install_step_hook({});
    ASSERT_FALSE(r);
    EXPECT_EQ(app_error_to_wire(r.error()), "IO:refused");
    // Checked before the files are settled below, so it is the refused installation that removed
    // the new key file and not the next start.
    EXPECT_FALSE(fs::exists(incoming_key_file_path(db())));
    EXPECT_EQ(marker_after_start(), "live");
    EXPECT_EQ(fs::exists(sidecar_path(db())), live_encrypted);
  }
}
