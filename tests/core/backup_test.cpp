// Backups of the open database: the copy, its checksum file, its key-file copy and its event.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>

#include "app/startup.h"
#include "commands/dispatch.h"
#include "restore/backup.h"
#include "restore/copies.h"
#include "restore/backup_check.h"
#include "storage/carry_over.h"
#include "storage/migrations.h"
#include "security/repair.h"
#include "security_fixture.h"

using namespace qm;
using namespace qm::testing;

namespace {

// These tests make backups through the backup_database command and then judge the files on disk:
// bytes, digest, permissions, key file and audit row. A test begins with start, which sets up a
// plain or an encrypted book; the encrypted one answers LOCKED until unlock_database gets the
// password. Later tests check chosen files through inspect_backup and validate_backup, and call
// the keyed and plain export directly. Many steps depend on what earlier ones left on disk or in
// the registered state, so their order matters.
class Backups : public TemplatesTest {
 protected:
  nlohmann::json backup(const nlohmann::json& target) { return ok("backup_database", {{"targetDir", target}}); }
};

}  // namespace

TEST_F(Backups, APlainBackupWithItsChecksumFileAndEvent) {
  start(false);
  // Neither folder level exists yet; the command has to create them, and the last one must be open
  // to its owner only.
  auto out = tmp / "chosen" / "nested";
  auto b = backup(out.string());
  std::vector<std::string> keys;
  for (auto it = b.begin(); it != b.end(); ++it) keys.push_back(it.key());
  fs::path copy = b["path"].get<std::string>();
  EXPECT_EQ(copy.parent_path(), out);
  // The name carries the time to the second and nothing finer, so two backups into one folder
  // within a second would get the same name.
  EXPECT_TRUE(std::regex_match(copy.filename().string(), std::regex(R"(quillmere-\d{8}-\d{6}\.sqlite)")));
  // The digest is computed again from the finished file, so a write to the copy after hashing
  // would show up here.
  EXPECT_EQ(b["sha256"], *hash_file_sha256(copy));
  EXPECT_EQ(b["bytes"], fs::file_size(copy));
  EXPECT_EQ(b["encrypted"], false);
  EXPECT_FALSE(fs::exists(sidecar_path(copy)));
  EXPECT_TRUE(has_plaintext_header(copy));
  // The layout is the one sha256sum reads: digest, two spaces, name. The name has no folder, which
  // is what lets the pair be checked after a move.
  EXPECT_EQ(read_text(with_suffix(copy, ".sha256")),
            b["sha256"].get<std::string>() + "  " + copy.filename().string() + "\n");
  EXPECT_EQ(mode_of(out), 0700);
  EXPECT_EQ(mode_of(copy), 0600);
  EXPECT_EQ(mode_of(with_suffix(copy, ".sha256")), 0600);
  // The details are matched as exact text. nlohmann::json writes its keys sorted, so the stored
  // order has to be encrypted, path, sha256.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'database' AND action = 'backup' AND "
                  "entity_id IS NULL AND details_json = '" +
                  nlohmann::json({{"encrypted", false}, {"path", copy.string()}, {"sha256", b["sha256"]}}).dump() + "'"),
            1);

  // The pair still verifies once moved together elsewhere.
  auto moved = tmp / "moved";
  fs::create_directories(moved);
  fs::rename(copy, moved / copy.filename());
  fs::rename(with_suffix(copy, ".sha256"), moved / (copy.filename().string() + ".sha256"));
  // sha256sum looks the name up in the working directory, hence the cd. With --status the exit
  // code alone carries the result.
  std::string cmd = "cd '" + moved.string() + "' && sha256sum -c --status '" + copy.filename().string() + ".sha256'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);

  // Without a folder: "backups" of the data folder, created private.
  auto d = backup(nullptr);
  EXPECT_EQ(fs::path(d["path"].get<std::string>()).parent_path(), tmp / "backups");
  EXPECT_EQ(mode_of(tmp / "backups"), 0700);
  EXPECT_EQ(error_of("backup_database", {{"targetDir", "relative/folder"}}), "INVARIANT:BACKUP_TARGET_INVALID");
}

// A folder where the copy's name is taken (a second backup within the same second, an older file
// on a key): the backup is refused with its own code, the file there stays as it was, nothing else
// is left in the folder, and the book, which is sound, stays writable.
TEST_F(Backups, ANameAlreadyTakenIsRefusedAndTheFileThereStaysWhole) {
  const struct {
    const char* name;
    bool encrypted;
    // Tells whether the file in the way is a real database or plain text; both must be refused
    // alike.
    bool database;
  } cases[] = {
      {"an earlier backup", false, true},
      {"a file that is not a database", false, false},
      {"a file that is not a database, encrypted book", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass drops the state and the database files of the one before, so that start sets up a
    // fresh book of the wanted kind.
    reset_app_state_for_tests();
    remove_database_files(db());
    start(c.encrypted);
    if (c.encrypted) ASSERT_TRUE(call("unlock_database", {{"password", kPassword}}));
    // Every name the next few seconds could give is taken.
    auto out = tmp / ("out-" + std::to_string(&c - cases));
    fs::create_directories(out);
    // The names for this second and the next four are taken. The backup has to reach its naming
    // step within that window; on a slower run it would find a free name and the test would fail.
    std::time_t now = std::time(nullptr);
    std::vector<fs::path> taken;
    for (int i = 0; i < 5; ++i) {
      std::time_t t = now + i;
      std::tm tm{};
      // The copy's name is built from local time, so the names prepared here must be too.
      localtime_r(&t, &tm);
      taken.push_back(out / ("quillmere-" + compact_timestamp(tm) + ".sqlite"));
      if (c.database) fs::copy_file(templates_->plain, taken.back());
      else write_file(taken.back(), "notes from an older key\n");
    }
    std::vector<std::string> before;
    for (const auto& p : taken) before.push_back(*hash_file_sha256(p));
    EXPECT_EQ(error_of("backup_database", {{"targetDir", out.string()}}), "INVARIANT:TARGET_EXISTS");
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(*hash_file_sha256(taken[i]), before[i]);
    // Five entries means the taken names and nothing else: no partial copy, checksum file or key
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 5);
    EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'backup'"), 0);
    // A command that writes must still succeed, which shows that the refusal did not turn the book
    // read-only.
    EXPECT_TRUE(call("set_auto_lock", {{"minutes", 20}}));
    auto elsewhere = backup((tmp / ("free-" + std::to_string(&c - cases))).string());
    EXPECT_EQ(elsewhere["encrypted"], c.encrypted);
  }
}

TEST_F(Backups, AnEncryptedBackupKeepsTheKeyAndCarriesTheKeyFile) {
  start(true);
  EXPECT_EQ(error_of("backup_database", {{"targetDir", nullptr}}), "LOCKED");
  ASSERT_TRUE(call("unlock_database", {{"password", kPassword}}));
  auto b = backup((tmp / "out").string());
  fs::path copy = b["path"].get<std::string>();
  EXPECT_EQ(b["encrypted"], true);
  EXPECT_FALSE(has_plaintext_header(copy));
  EXPECT_EQ(b["sha256"], *hash_file_sha256(copy));
  // The key files are compared by their parsed content, so the copy opens with the same password
  // as the book.
  EXPECT_EQ(**read_sidecar(copy), **read_sidecar(db()));
  EXPECT_EQ(mode_of(sidecar_path(copy)), 0600);
  // The copy opens with the database's own key.
  auto conn = verify_database_key(copy, templates_->key, SQLITE_OPEN_READONLY);
  ASSERT_TRUE(conn) << app_error_to_wire(conn.error());
  // Reading a table shows that the pages decrypt with the key.
  EXPECT_GT(*sql::query_int(conn->get(), "SELECT count(*) FROM schema_migrations").value(), 0);

  // A key file that no longer reads stops the backup before any copy.
  const std::string good = read_text(sidecar_path(db()));
  write_file(sidecar_path(db()), "{");
  auto out2 = tmp / "out2";
  EXPECT_EQ(error_of("backup_database", {{"targetDir", out2.string()}}), "INVARIANT:SIDECAR_CORRUPT");
  // The missing folder shows that the key file is read before anything is created at the target.
  EXPECT_FALSE(fs::exists(out2));
  write_file(sidecar_path(db()), good);

  // A failing audit insert is the answer and adds no row.
  const int64_t events = count("SELECT count(*) FROM audit_events");
  // A TEMP trigger belongs to the connection that creates it and is not stored in the database
  // file. It makes the backup's own audit insert fail, and its message must reach the caller.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END");
  std::string e = error_of("backup_database", {{"targetDir", (tmp / "out3").string()}});
  EXPECT_NE(e.find("audit down"), std::string::npos) << e;
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), events);
}

TEST(BackupFiles, SmallHelpers) {
  TempDir tmp;
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so month 0 is January and must come out as
  // "01".
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 3;
  tm.tm_min = 4;
  tm.tm_sec = 5;
  EXPECT_EQ(compact_timestamp(tm), "20260102-030405");
  // The suffix is added after the whole name; it does not replace ".db".
  EXPECT_EQ(path_with_suffix(tmp / "q.db", ".restoring"), tmp / "q.db.restoring");
  // The empty suffix is the database itself; the others are its key file and SQLite's side files.
  // Removal must take all five and leave other.db alone.
  for (const char* s : {"", ".security.json", "-wal", "-shm", "-journal"}) write_file(with_suffix(tmp / "q.db", s), "x");
  write_file(tmp / "other.db", "x");
  remove_database_files(tmp / "q.db");
  remove_database_files(tmp / "none.db");  // nothing there: nothing reported
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"other.db"});
}

// Each outcome of checking a chosen file, through inspect_backup.
TEST_F(Backups, InspectionOfChosenFiles) {
  start(false);
  auto dir = tmp / "chosen";
  fs::create_directories(dir);
  auto plain = dir / "plain.sqlite";
  fs::copy_file(templates_->plain, plain);
  auto encrypted = dir / "encrypted.sqlite";
  fs::copy_file(templates_->encrypted, encrypted);
  ASSERT_TRUE(write_sidecar(encrypted, sidecar_for(templates_->key)));
  // The same encrypted bytes without a key file: even the right password cannot open them, and the
  // answer is BACKUP_UNREADABLE, not WRONG_PASSWORD.
  auto keyless = dir / "keyless.sqlite";
  fs::copy_file(templates_->encrypted, keyless);
  write_file(dir / "text.sqlite", "just some text, not a database at all");
  // A sound SQLite database with none of the expected tables.
  auto foreign = dir / "foreign.sqlite";
  auto newer = dir / "newer.sqlite";
  fs::copy_file(templates_->plain, newer);
  // All the names looked for may be present here, but properties is a view, and a view must not
  // pass for the table.
  auto viewed = dir / "viewed.sqlite";
  {
    auto c = sql::Connection::open(foreign.native());
    ASSERT_TRUE(c->exec("CREATE TABLE notes (id INTEGER PRIMARY KEY)"));
    auto v = sql::Connection::open(viewed.native());
    ASSERT_TRUE(v->exec("CREATE TABLE schema_migrations (version INTEGER); CREATE TABLE organizations (name TEXT);"
                        "CREATE VIEW properties AS SELECT 1 AS id"));
    auto n = sql::Connection::open(newer.native());
    // One version above what this build supports, to tell a schema that can be reported from one
    // that can be restored.
    ASSERT_TRUE(n->exec("INSERT INTO schema_migrations (version, applied_at) VALUES (" +
                        std::to_string(kSchemaVersion + 1) + ", 'later')"));
  }
  // An error becomes a JSON string, so refusals and answers can be compared in the same way.
  // Parsing into ordered_json keeps the key order, which the summary comparison below relies on.
  auto inspect = [&](const fs::path& p, nlohmann::json password) {
    auto a = call("inspect_backup", {{"path", p.string()}, {"password", password}});
    return a ? nlohmann::ordered_json::parse(a->dump()) : nlohmann::ordered_json(a.error());
  };

  struct Refused {
    fs::path path;
    nlohmann::json password;
    const char* error;
  } refused[] = {
      {dir / "none.sqlite", nullptr, "INVARIANT:BACKUP_NOT_FOUND"},
      {dir / "text.sqlite", nullptr, "INVARIANT:BACKUP_UNREADABLE"},
      {keyless, kPassword, "INVARIANT:BACKUP_UNREADABLE"},
      {encrypted, "not the password", "INVARIANT:WRONG_PASSWORD"},
      {foreign, nullptr, "INVARIANT:BACKUP_NOT_QUILLMERE"},
      {viewed, nullptr, "INVARIANT:BACKUP_NOT_QUILLMERE"},
  };
  for (const auto& c : refused) EXPECT_EQ(inspect(c.path, c.password), nlohmann::ordered_json(c.error)) << c.path;

  // A plain backup (a password is ignored) beside the current database.
  auto ok = inspect(plain, "ignored");
  ASSERT_TRUE(ok.is_object()) << ok;
  EXPECT_EQ(ok["backup"]["fileName"], "plain.sqlite");
  EXPECT_EQ(ok["backup"]["bytes"], fs::file_size(plain));
  EXPECT_EQ(ok["backup"]["sha256"], *hash_file_sha256(plain));
  EXPECT_TRUE(std::regex_match(ok["backup"]["modifiedAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_EQ(ok["backup"]["checksum"], "missing");
  EXPECT_EQ(ok["backup"]["locked"], false);
  EXPECT_EQ(ok["backup"]["supportedSchemaVersion"], kSchemaVersion);
  // The template holds no records, so the counts are 0 and the organization and last activity are
  // null.
  EXPECT_EQ(ok["backup"]["summary"].dump(),
            R"({"organization":null,"schemaVersion":)" + std::to_string(kSchemaVersion) +
                R"(,"properties":0,"units":0,"tenants":0,"activeLeases":0,"payments":0,"expenses":0,"lastActivity":null})");
  EXPECT_EQ(ok["current"]["schemaVersion"], kSchemaVersion);

  // The checksum file's first word.
  const std::string digest = ok["backup"]["sha256"];
  std::string upper = digest;
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The first word alone counts, after any leading white space, and it must equal the lowercase
  // digest exactly. A blank file is a mismatch, while one that is not valid UTF-8 is treated as
  // missing.
  struct Sum {
    std::string text;
    const char* status;
  } sums[] = {{digest, "verified"},          {"\n " + digest + "\t other words", "verified"},
              {upper + "  plain.sqlite\n", "mismatch"}, {"   \n", "mismatch"},
              {digest + "x  plain.sqlite", "mismatch"}, {"\xFF\xFE", "missing"}};
  for (const auto& s : sums) {
    write_file(with_suffix(plain, ".sha256"), s.text);
    EXPECT_EQ(inspect(plain, nullptr)["backup"]["checksum"], s.status) << s.text;
  }

  // An encrypted backup: locked without a password (nothing opened), read with it.
  for (nlohmann::json none : {nlohmann::json(nullptr), nlohmann::json("")}) {
    // An empty password means the same as none. The digest is still given, as it needs only the
    // file's bytes.
    auto locked = inspect(encrypted, none);
    EXPECT_EQ(locked["backup"]["locked"], true);
    EXPECT_TRUE(locked["backup"]["summary"].is_null());
    EXPECT_EQ(locked["backup"]["sha256"], *hash_file_sha256(encrypted));
  }
  auto opened = inspect(encrypted, kPassword);
  EXPECT_EQ(opened["backup"]["encrypted"], true);
  EXPECT_EQ(opened["backup"]["summary"]["schemaVersion"], kSchemaVersion);

  // A newer schema is reported, and refused only for a restore.
  EXPECT_EQ(inspect(newer, nullptr)["backup"]["summary"]["schemaVersion"], kSchemaVersion + 1);
  auto newer_check = validate_backup(newer, std::nullopt);
  ASSERT_TRUE(newer_check);
  // validate_backup succeeds and describes the file; backup_error_code then decides whether that
  // description rules out a restore.
  EXPECT_EQ(app_error_to_wire(*backup_error_code(*newer_check)), "INVARIANT:BACKUP_TOO_RECENT");
  auto plain_check = validate_backup(plain, std::nullopt);
  ASSERT_TRUE(plain_check);
  write_file(with_suffix(plain, ".sha256"), "0");
  EXPECT_EQ(app_error_to_wire(*backup_error_code(*validate_backup(plain, std::nullopt))),
            "INVARIANT:BACKUP_CHECKSUM_MISMATCH");
  // Without a checksum file there is nothing to contradict the copy, so a missing one does not
  // block a restore, unlike a wrong one.
  fs::remove(with_suffix(plain, ".sha256"));
  EXPECT_FALSE(backup_error_code(*validate_backup(plain, std::nullopt)));
  EXPECT_EQ(app_error_to_wire(*backup_error_code(*validate_backup(encrypted, std::nullopt))), "INVARIANT:BACKUP_LOCKED");

  // With the current database locked, even a valid backup answers LOCKED.
  ASSERT_TRUE(close_database(*registered_state()));
  EXPECT_EQ(inspect(plain, nullptr), nlohmann::ordered_json("LOCKED"));
}

// Exports that replace a database are verified copies, keyed or plain.
TEST_F(Backups, VerifiedExportsKeyedAndPlain) {
  start(false);
  // This row gives the source at least one audit event, which is deleted from the copy further
  // down to make the two differ.
  exec("INSERT INTO audit_events (entity_type, action, actor, occurred_at, details_json) "
       "VALUES ('database', 'note', 'local_user', '2026-01-01T00:00:00.000Z', '{}')");
  auto target = tmp / "export.sqlite";
  // An export replaces a file already at its target, whereas backup_database refuses with
  // TARGET_EXISTS.
  write_file(target, "an older file in the way");
  SecretKey key = SecretKey::random();
  auto r = with_db(*registered_state(), [&](sqlite3* c) { return export_to_keyed_copy(c, target, &key); });
  ASSERT_TRUE(r) << app_error_to_wire(r.error());
  EXPECT_FALSE(has_plaintext_header(target));
  EXPECT_EQ(mode_of(target), 0600);
  EXPECT_TRUE(verify_database_key(target, key, SQLITE_OPEN_READONLY));
  auto other = verify_database_key(target, SecretKey::random(), SQLITE_OPEN_READONLY);
  ASSERT_FALSE(other);
  EXPECT_EQ(app_error_to_wire(other.error()), "INVARIANT:WRONG_PASSWORD");

  auto plain = tmp / "plain-export.sqlite";
  // A failed prepare or step ends the list early, so a query that fails looks like one with no
  // rows.
  auto first_text = [](sqlite3* c, std::string_view q) {
    auto st = sql::Statement::prepare(c, q);
    std::vector<std::string> rows;
    while (st && st->step().value_or(false)) rows.push_back(st->text(0));
    return rows;
  };
  // SQLite's automatic indexes have a NULL sql, and joining NULL to text would make the whole row
  // NULL, hence the coalesce. Sorting makes the comparison independent of creation order.
  const std::string kSchema = "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_master ORDER BY 1";
  // The synchronous and cache_size settings belong to a connection, so they are read on the
  // application's own one, before and after the export.
  auto source_settings = [&](sqlite3* c) {
    auto rows = first_text(c, "PRAGMA journal_mode");
    for (auto& row : first_text(c, "PRAGMA synchronous")) rows.push_back(row);
    for (auto& row : first_text(c, "PRAGMA cache_size")) rows.push_back(row);
    return rows;
  };
  auto settings_before = with_db(*registered_state(), [&](sqlite3* c) -> Result<std::vector<std::string>> {
    return source_settings(c);
  });
  r = with_db(*registered_state(), [&](sqlite3* c) { return export_to_keyed_copy(c, plain, nullptr); });
  ASSERT_TRUE(r) << app_error_to_wire(r.error());
  EXPECT_TRUE(has_plaintext_header(plain));
  // The export's own settings for its target leave the source's as they were; the copy holds
  // every table, index and trigger of the source, and takes a rollback journal again when written.
  auto settings_after = with_db(*registered_state(), [&](sqlite3* c) -> Result<std::vector<std::string>> {
    return source_settings(c);
  });
  ASSERT_TRUE(settings_before && settings_after);
  EXPECT_EQ(*settings_after, *settings_before);
  auto source_schema =
      with_db(*registered_state(), [&](sqlite3* c) -> Result<std::vector<std::string>> { return first_text(c, kSchema); });
  {
    auto c = sql::Connection::open(plain.native());
    ASSERT_TRUE(c);
    EXPECT_EQ(first_text(c->get(), kSchema), *source_schema);
    // WAL mode is recorded in the database file, so a copy left in it would report "wal" to this
    // new connection.
    EXPECT_EQ(first_text(c->get(), "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
  }
  EXPECT_FALSE(fs::exists(with_suffix(plain, "-journal")));

  // A copy short of one audit event is named with both lists.
  {
    auto c = sql::Connection::open(plain.native());
    // The trigger goes first so that it cannot stop the DELETE. The copy then holds no audit
    // event, while the source still has the note.
    ASSERT_TRUE(c->exec("DROP TRIGGER IF EXISTS audit_events_no_delete; DELETE FROM audit_events WHERE action = 'note'"));
  }
  auto source = with_db(*registered_state(), [&](sqlite3* c) { return table_row_counts(c); });
  ASSERT_TRUE(source);
  auto copy = sql::Connection::open(plain.native(), SQLITE_OPEN_READONLY);
  auto v = verify_copy_against(copy->get(), *source);
  ASSERT_FALSE(v);
  const std::string text = app_error_to_wire(v.error());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("INVARIANT:migrated copy differs from source: [(\"organizations\", 0)", 0), 0u) << text;
  // The source holds at least the note, so a count of 0 for audit_events can come only from the
  // copy's list.
  EXPECT_NE(text.find("(\"audit_events\", 0)"), std::string::npos) << text;
  EXPECT_NE(text.find(" vs "), std::string::npos) << text;
}
