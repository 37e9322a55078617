// Carry-over of a former installation: the verified copies, the renames, the notice, and a
// failure at every step leaving the former database as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "storage/carry_over.h"
#include "test_support.h"
#include "app/opening.h"
#include "storage/sqlite.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using qm::testing::read_text;

// A file that cannot be read yields a word no digest can equal, so comparing it with a digest
// taken earlier fails the test instead of stopping it.
std::string hash_of(const fs::path& p) {
  auto h = sha256_file(p);
  return h ? h->first : std::string("unreadable");
}

// Returns bare names, sorted because directory order is unspecified. With the error_code overload
// a missing folder gives an empty list, so callers need not check that the folder exists.
std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// A temporary tree: root/com.wrenfold.vodedud (the former folder) and root/com.vorta.quillmere.
class CarryOver : public ::testing::Test {
 public:
  // Creates the root alone; the other paths are only names until a test or the carry-over makes
  // them. mkdtemp writes the chosen name over the X's in place, hence the mutable string.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "qm-carry-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    legacy_dir_ = root_ / "com.wrenfold.vodedud";
    legacy_db_ = legacy_dir_ / "wrenfold-vodedud.db";
    data_dir_ = root_ / "com.vorta.quillmere";
    db_path_ = data_dir_ / "quillmere.db";
  }
  // The hook goes first because hooks set by the tests may capture their locals by reference. The
  // kept connection closes before the tree is deleted. Some tests also call this by hand, followed
  // by SetUp, to get a fresh tree for each case.
  void TearDown() override {
    set_carry_over_fault_hook(nullptr);
    holder_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A former database with the whole schema, an organization and a few settings.
  void make_former(bool keep_open = false) {
    // Unless keep_open is set, the connection closes when this function returns. As the last one
    // on the file, it makes SQLite fold the log into the database and remove the side files, so a
    // hash taken afterwards covers the whole content.
    auto db = open_plain_database(legacy_db_);
    ASSERT_TRUE(db) << app_error_debug(db.error());
    ASSERT_TRUE((*db)->conn.exec(
        "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
        "VALUES ('org', 'Ancienne agence', 'BJ', 'XOF', '2023-01-01T00:00:00.000Z', '2023-01-01T00:00:00.000Z');"
        "INSERT INTO settings (key, value) VALUES ('security.auto_lock_minutes', '30');"));
    if (keep_open) holder_ = std::move(*db);
  }

  Result<MigrationReport> run() { return carry_over_legacy_database(data_dir_, db_path_, legacy_dir_, legacy_db_); }

  // The single file of the backup folder whose name ends with `suffix`.
  fs::path backup_file(const std::string& suffix) {
    // A name must end with the suffix, not merely contain it: the last seven characters of
    // "x.sqlite.sha256" are ".sha256", so ".sqlite" finds the backup and not its checksum file. No
    // match, or no backup folder, gives an empty path.
    for (auto& name : files_in(data_dir_ / "backups")) {
      std::string n = name.string();
      // The size test comes first because the subtraction is unsigned: for a name shorter than the
      // suffix it would wrap round and compare() would throw.
      if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
        return data_dir_ / "backups" / name;
    }
    return {};
  }

  // Finds the former database under its new name, whatever its stamp, passing over the side files
  // that share the prefix. An empty path means the rename has not happened, since the original
  // name lacks ".migrated-".
  fs::path renamed_former() {
    for (auto& name : files_in(legacy_dir_)) {
      std::string n = name.string();
      if (n.rfind("wrenfold-vodedud.db.migrated-", 0) == 0 && n.find("-wal") == std::string::npos &&
          n.find("-shm") == std::string::npos)
        return legacy_dir_ / name;
    }
    return {};
  }

  // Gives -1 for any failure, a value no row count can take. Opening read-only keeps a count from
  // creating a missing file. The table name is pasted into the SQL, so pass only fixed names.
  int64_t count(const fs::path& db, const char* table) {
    auto conn = sql::Connection::open(db.string(), SQLITE_OPEN_READONLY);
    if (!conn) return -1;
    auto n = sql::query_int(conn->get(), std::string("SELECT count(*) FROM ") + table);
    return n ? n->value_or(-1) : -1;
  }

  // These members are public so that the captureless lambdas in the refusal table below can reach
  // them through a plain CarryOver reference.
  fs::path root_, legacy_dir_, legacy_db_, data_dir_, db_path_;
  // Null unless make_former was asked to stay open. While it is set, no other connection's close
  // is the last one, so SQLite leaves the -wal and -shm files on disk.
  std::unique_ptr<Db> holder_;
};

TEST_F(CarryOver, CopiesVerifiesRenamesAndLeavesANotice) {
  make_former();
  // Taken before the run, because the file no longer has this name afterwards.
  const std::string former_hash = hash_of(legacy_db_);
  auto report = run();
  ASSERT_TRUE(report) << app_error_debug(report.error());

  // The new database is the staging copy as it was moved in.
  ASSERT_TRUE(fs::exists(db_path_));
  EXPECT_FALSE(fs::exists(data_dir_ / "quillmere.db.migrating"));
  EXPECT_EQ(report->to, db_path_.string());
  // The reported digest must match the file at its final path, so nothing may write to the new
  // database after it has been hashed.
  EXPECT_EQ(report->sha256, hash_of(db_path_));
  EXPECT_EQ(report->bytes, fs::file_size(db_path_));
  EXPECT_EQ(count(db_path_, "organizations"), 1);
  // Compared with the former database rather than with a number, so adding a schema migration does
  // not break this test.
  EXPECT_EQ(count(db_path_, "schema_migrations"), count(report->legacy_renamed_to, "schema_migrations"));

  // The verified backup and its checksum file.
  std::regex backup_name(R"(wrenfold-finance-avant-migration-\d{8}-\d{6}\.sqlite)");
  fs::path backup = report->backup_path;
  EXPECT_EQ(backup.parent_path(), data_dir_ / "backups");
  EXPECT_TRUE(std::regex_match(backup.filename().string(), backup_name)) << backup;
  EXPECT_EQ(report->backup_sha256, hash_of(backup));
  EXPECT_EQ(report->backup_sha256.size(), 64u);
  fs::path checksum = backup.string() + ".sha256";
  // Digest, two spaces, bare file name, newline: the layout that sha256sum -c reads. With no
  // folder in the line, the pair can be moved elsewhere and still be checked.
  EXPECT_EQ(read_text(checksum), report->backup_sha256 + "  " + backup.filename().string() + "\n");
  EXPECT_EQ(count(backup, "organizations"), 1);

  // The former database: renamed, never deleted, same content.
  EXPECT_EQ(report->from, legacy_db_.string());
  EXPECT_FALSE(fs::exists(legacy_db_));
  fs::path renamed = report->legacy_renamed_to;
  ASSERT_TRUE(fs::exists(renamed));
  // stem() drops ".sqlite" and substr drops the fixed prefix, leaving the 15 characters of day and
  // time. The renamed database must carry the same stamp, which ties it to its backup.
  std::string stamp = backup.stem().string().substr(std::string("wrenfold-finance-avant-migration-").size());
  EXPECT_EQ(renamed, legacy_dir_ / ("wrenfold-vodedud.db.migrated-" + stamp));
  // Byte equality holds because make_former left no pending log; the run may rename the file but
  // not rewrite it.
  EXPECT_EQ(hash_of(renamed), former_hash);

  // The notice.
  std::string notice = read_text(legacy_dir_ / "DONNEES_DEPLACEES_VERS_QUILLMERE.txt");
  // Literals are split after some \xA9 escapes because a hex escape swallows every hex digit that
  // follows: "\xA9" joined to "es" would read the e as part of the number. The new path is escaped
  // before it enters the pattern, so each dot in "com.vorta.quillmere" becomes "\." and matches
  // only a dot.
  std::regex expected(
      "Wrenfold Vodedud est devenu Quillmere\\.\n"
      "\n"
      "Vos donn\xC3\xA9" "es ont \xC3\xA9t\xC3\xA9 d\xC3\xA9plac\xC3\xA9" "es le \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2} vers :\n"
      "  " + std::regex_replace(report->to, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\n"
      "\n"
      "L'ancienne base a \xC3\xA9t\xC3\xA9 renomm\xC3\xA9" "e \\(et non supprim\xC3\xA9" "e\\) :\n"
      "  [^\n]+\n"
      "Une sauvegarde v\xC3\xA9rifi\xC3\xA9" "e a \xC3\xA9t\xC3\xA9 cr\xC3\xA9\xC3\xA9" "e avant le d\xC3\xA9placement :\n"
      "  [^\n]+\n"
      "  SHA-256 [0-9a-f]{64}\n"
      "\n"
      "Les sauvegardes d\xC3\xA9j\xC3\xA0 pr\xC3\xA9sentes dans ce dossier restent valables : Quillmere les lit comme les siennes\\.\n"
      "Vous pouvez supprimer ce dossier une fois Quillmere v\xC3\xA9rifi\xC3\xA9\\.\n");
  EXPECT_TRUE(std::regex_match(notice, expected)) << notice;
  // The pattern accepts any text for the two other paths and any 64 hex digits for the digest;
  // these searches tie them to the values in the report.
  EXPECT_NE(notice.find("  " + report->legacy_renamed_to + "\n"), std::string::npos);
  EXPECT_NE(notice.find("  " + report->backup_path + "\n"), std::string::npos);
  EXPECT_NE(notice.find("  SHA-256 " + report->backup_sha256 + "\n"), std::string::npos);
}

// The new folders and the backup with its checksum file are the user's alone.
TEST_F(CarryOver, FoldersAndBackupAreKeptPrivate) {
  make_former();
  ASSERT_TRUE(run());
  // The mask drops the file type bits. The struct starts zeroed, so a failed stat gives mode 0 and
  // the comparison fails.
  auto mode = [](const fs::path& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(data_dir_), 0700u);
  EXPECT_EQ(mode(data_dir_ / "backups"), 0700u);
  EXPECT_EQ(mode(backup_file(".sqlite")), 0600u);
  EXPECT_EQ(mode(backup_file(".sqlite.sha256")), 0600u);
}

TEST_F(CarryOver, SideFilesFollowAfterTheLogIsEmptied) {
  make_former(/*keep_open=*/true);  // another connection keeps the log files in place
  // Written through the connection that stays open, so the row sits in the log when the run
  // starts. A carry-over that copied only the main file could miss it.
  ASSERT_TRUE(holder_->conn.exec("INSERT INTO settings (key, value) VALUES ('in.the.log', 'x')"));
  ASSERT_TRUE(fs::exists(legacy_dir_ / "wrenfold-vodedud.db-wal"));
  // A precondition: with an empty log, the checks below would pass without proving anything.
  ASSERT_GT(fs::file_size(legacy_dir_ / "wrenfold-vodedud.db-wal"), 0u);
  auto report = run();
  ASSERT_TRUE(report) << app_error_debug(report.error());
  fs::path renamed = report->legacy_renamed_to;
  EXPECT_TRUE(fs::exists(renamed));
  // SQLite finds a log by the database's name plus a suffix, so the side files have to take the
  // new name along with the database.
  EXPECT_FALSE(fs::exists(legacy_dir_ / "wrenfold-vodedud.db-wal"));
  EXPECT_FALSE(fs::exists(legacy_dir_ / "wrenfold-vodedud.db-shm"));
  ASSERT_TRUE(fs::exists(renamed.string() + "-wal"));
  EXPECT_TRUE(fs::exists(renamed.string() + "-shm"));
  // Size zero shows that the log was truncated and not just copied back: an ordinary checkpoint
  // leaves the file at its length.
  EXPECT_EQ(fs::file_size(renamed.string() + "-wal"), 0u);
  // What was in the log reached both copies.
  EXPECT_EQ(count(db_path_, "settings"), count(report->backup_path, "settings"));
  // Equal counts could still hide a row lost from both copies, so the logged row is looked up by
  // its key.
  auto conn = sql::Connection::open(db_path_.string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(conn);
  auto n = sql::query_int(conn->get(), "SELECT count(*) FROM settings WHERE key = 'in.the.log'");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->value_or(0), 1);
}

TEST_F(CarryOver, AFormerDatabaseMissingATableFailsAtTheCounts) {
  make_former();
  {
    // The inner scope closes this connection before the hash below, so the dropped table is
    // already in the main file when it is hashed.
    auto conn = sql::Connection::open(legacy_db_.string());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec("DROP TABLE payment_allocations"));
  }
  const std::string before = hash_of(legacy_db_);
  auto report = run();
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().kind, AppError::Kind::Sqlite);
  // The message must name the missing table, so that the report points at the cause.
  EXPECT_NE(report.error().text.find("payment_allocations"), std::string::npos) << report.error().text;
  EXPECT_TRUE(fs::is_directory(data_dir_));
  EXPECT_TRUE(files_in(data_dir_).empty());  // nothing but the data directory
  EXPECT_EQ(hash_of(legacy_db_), before);
}

TEST_F(CarryOver, AStagingCopyOfAnEarlierAttemptIsReplaced) {
  make_former();
  fs::create_directories(data_dir_);
  // This text is not a database, so the run can only succeed if the leftover is discarded and the
  // copy made afresh.
  std::ofstream(data_dir_ / "quillmere.db.migrating") << "left by an interrupted attempt";
  auto report = run();
  ASSERT_TRUE(report) << app_error_debug(report.error());
  EXPECT_FALSE(fs::exists(data_dir_ / "quillmere.db.migrating"));
  EXPECT_EQ(count(db_path_, "organizations"), 1);
}

TEST_F(CarryOver, NoFormerDatabase) {
  auto report = run();
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().kind, AppError::Kind::Sqlite);
  EXPECT_FALSE(fs::exists(legacy_db_));  // opening never creates it
  EXPECT_FALSE(fs::exists(db_path_));
}

// An injected failure at each step: the error comes back, the former database keeps its content
// (and its name up to the rename), and the files left are those a retry expects.
TEST_F(CarryOver, AFailureAtEachStepLosesNothing) {
  // One row per failing step, with the files expected on disk afterwards. A step that fails leaves
  // what the steps before it produced and nothing of its own.
  struct Case {
    CarryOverStep step;
    const char* name;
    bool backup, checksum, staging, moved_in, former_renamed;
  };
  // Rows follow the order of the steps, so each flag shows when its file appears: the backup from
  // "verify backup" on, its checksum from "remove staging" on. The staging copy exists from
  // "verify staging" to "move into place", then becomes the new database, so staging and moved_in
  // are never both true. RenameSideFiles has no row because its failure does not stop the run; it
  // has a test of its own.
  const Case cases[] = {
      {CarryOverStep::CreateDataDir, "create data dir", false, false, false, false, false},
      {CarryOverStep::OpenFormer, "open former", false, false, false, false, false},
      {CarryOverStep::CountRows, "count rows", false, false, false, false, false},
      {CarryOverStep::CreateBackupDir, "create backup dir", false, false, false, false, false},
      {CarryOverStep::BackupCopy, "backup copy", false, false, false, false, false},
      {CarryOverStep::VerifyBackup, "verify backup", true, false, false, false, false},
      {CarryOverStep::Checksum, "checksum", true, false, false, false, false},
      {CarryOverStep::RemoveStaging, "remove staging", true, true, false, false, false},
      {CarryOverStep::LockFormer, "lock former", true, true, false, false, false},
      {CarryOverStep::StagingCopy, "staging copy", true, true, false, false, false},
      {CarryOverStep::VerifyStaging, "verify staging", true, true, true, false, false},
      {CarryOverStep::Checkpoint, "checkpoint", true, true, true, false, false},
      {CarryOverStep::MoveIntoPlace, "move into place", true, true, true, false, false},
      {CarryOverStep::RenameFormer, "rename former", true, true, false, true, false},
      {CarryOverStep::WriteNotice, "write notice", true, true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest has already called SetUp once, so the first round discards an unused tree.
    // Starting anew each time keeps one case's leftovers out of the next.
    TearDown();
    SetUp();
    make_former();
    const std::string former = hash_of(legacy_db_);
    // Fails only at the chosen step and lets the others proceed. It refers to the loop variable,
    // so it is cleared right after the run, before the next round.
    set_carry_over_fault_hook([&](CarryOverStep s) -> Status {
      if (s == c.step) return fail(AppError::io("injected"));
      return {};
    });
    auto report = run();
    set_carry_over_fault_hook(nullptr);
    ASSERT_FALSE(report);
    // The injected error must come back unchanged, neither wrapped nor replaced by one from a
    // cleanup.
    EXPECT_EQ(app_error_to_wire(report.error()), "IO:injected");

    EXPECT_EQ(!backup_file(".sqlite").empty(), c.backup);
    EXPECT_EQ(!backup_file(".sqlite.sha256").empty(), c.checksum);
    EXPECT_EQ(fs::exists(data_dir_ / "quillmere.db.migrating"), c.staging);
    EXPECT_EQ(fs::exists(db_path_), c.moved_in);
    // Absent in every row, since writing the notice is the last step and fails in the last one.
    EXPECT_FALSE(fs::exists(legacy_dir_ / "DONNEES_DEPLACEES_VERS_QUILLMERE.txt"));
    if (c.former_renamed) {
      EXPECT_FALSE(fs::exists(legacy_db_));
      EXPECT_EQ(hash_of(renamed_former()), former);
    } else {
      EXPECT_EQ(hash_of(legacy_db_), former);
      EXPECT_TRUE(renamed_former().empty());
    }
    // Once the checksum file exists it must already describe the backup beside it, even though the
    // carry-over did not finish.
    if (c.checksum) {
      fs::path backup = backup_file(".sqlite");
      EXPECT_EQ(read_text(backup_file(".sqlite.sha256")), hash_of(backup) + "  " + backup.filename().string() + "\n");
    }
  }
}

TEST_F(CarryOver, ASideFileThatCannotMoveIsTolerated) {
  make_former(/*keep_open=*/true);
  // The connection kept open above guarantees that there are side files to move. The notice
  // checked at the end shows that the run went on past this failure.
  set_carry_over_fault_hook([](CarryOverStep s) -> Status {
    if (s == CarryOverStep::RenameSideFiles) return fail(AppError::io("locked"));
    return {};
  });
  auto report = run();
  ASSERT_TRUE(report) << app_error_debug(report.error());
  EXPECT_TRUE(fs::exists(report->legacy_renamed_to));
  EXPECT_TRUE(fs::exists(legacy_dir_ / "wrenfold-vodedud.db-wal"));  // stayed where it was
  EXPECT_TRUE(fs::exists(legacy_dir_ / "DONNEES_DEPLACEES_VERS_QUILLMERE.txt"));
}

// Real failures of the file system and of the verification, provoked from the seam.
TEST_F(CarryOver, ACopyThatDiffersFromItsSourceIsRefused) {
  make_former();
  const std::string former = hash_of(legacy_db_);
  // Both counts are read before the run, as text for the expected message: the source keeps its
  // number and the tampered copy has one more.
  const std::string settings = std::to_string(count(legacy_db_, "settings"));
  const std::string more = std::to_string(count(legacy_db_, "settings") + 1);
  set_carry_over_fault_hook([&](CarryOverStep s) -> Status {
    // At this point the staging copy is complete but not yet compared. The added row leaves a
    // well-formed database, so an integrity check alone would accept it and only the row counts
    // can reveal it.
    if (s == CarryOverStep::VerifyStaging) {
      auto conn = sql::Connection::open((data_dir_ / "quillmere.db.migrating").string());
      if (!conn) return fail(conn.error());
      return conn->exec("INSERT INTO settings (key, value) VALUES ('extra', '1')");
    }
    return {};
  });
  auto report = run();
  ASSERT_FALSE(report);
  std::string wire = app_error_to_wire(report.error());
  // The copy's counts stand before "vs" and the source's after it, with organizations first and
  // settings last. If the source had 5 settings, the message would show 6 on the left and 5 at the
  // end.
  EXPECT_EQ(wire.rfind("INVARIANT:migrated copy differs from source: [(\"organizations\", 1), ", 0), 0u) << wire;
  EXPECT_NE(wire.find("(\"settings\", " + more + ")] vs [(\"organizations\", 1), "), std::string::npos) << wire;
  EXPECT_TRUE(wire.ends_with("(\"settings\", " + settings + ")]")) << wire;
  EXPECT_FALSE(fs::exists(db_path_));
  EXPECT_EQ(hash_of(legacy_db_), former);
}

TEST_F(CarryOver, ACorruptBackupFailsItsIntegrityCheck) {
  make_former();
  set_carry_over_fault_hook([&](CarryOverStep s) -> Status {
    if (s == CarryOverStep::VerifyBackup) {
      fs::path backup = backup_file(".sqlite");
      // Opening for both reading and writing keeps the existing bytes; output mode alone would
      // truncate the file. The stream closes at the end of this block, so the damage is on disk
      // before the check runs.
      std::fstream f(backup, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(4096);  // the header of the second page
      std::string junk(2000, '\x5a');
      f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    return {};
  });
  auto report = run();
  ASSERT_FALSE(report);
  std::string wire = app_error_to_wire(report.error());
  // Either the check answers something else than "ok", or the engine refuses the damaged file.
  EXPECT_TRUE(wire.rfind("INVARIANT:migrated copy failed integrity_check: ", 0) == 0 ||
              report.error().kind == AppError::Kind::Sqlite)
      << wire;
  // Verification comes before the checksum, so a bad backup never gets a file vouching for it.
  EXPECT_TRUE(backup_file(".sqlite.sha256").empty());
  EXPECT_TRUE(fs::exists(legacy_db_));
}

TEST_F(CarryOver, FileSystemRefusalsAtTheCopyTheChecksumAndTheRenames) {
  struct Case {
    const char* name;
    CarryOverStep step;
    // Puts a real obstacle in the way from inside the hook, just before the step. Placed earlier
    // it could stop another step, and the names that hold a stamp are not known until the backup
    // exists.
    std::function<void(CarryOver&)> provoke;
  };
  // A folder where a file is expected makes the write or rename fail. The inner "busy" folder
  // keeps the obstacle from being removed as an empty folder.
  const Case cases[] = {
      {"backups is a file", CarryOverStep::CreateBackupDir,
       [](CarryOver& t) { std::ofstream(t.data_dir_ / "backups") << "not a folder"; }},
      {"checksum path is a folder", CarryOverStep::Checksum,
       [](CarryOver& t) { fs::create_directories(t.backup_file(".sqlite").string() + ".sha256"); }},
      {"staging cannot be removed", CarryOverStep::RemoveStaging,
       [](CarryOver& t) { fs::create_directories(t.data_dir_ / "quillmere.db.migrating" / "busy"); }},
      {"new database path is taken", CarryOverStep::MoveIntoPlace,
       [](CarryOver& t) { fs::create_directories(t.db_path_ / "busy"); }},
      {"former's new name is taken", CarryOverStep::RenameFormer,
       [](CarryOver& t) {
         // 33 is the length of "wrenfold-finance-avant-migration-", so what remains is the stamp,
         // and the folder takes exactly the name the rename is about to use.
         std::string stamp = t.backup_file(".sqlite").stem().string().substr(33);
         fs::create_directories(t.legacy_dir_ / ("wrenfold-vodedud.db.migrated-" + stamp) / "busy");
       }},
      {"notice path is a folder", CarryOverStep::WriteNotice,
       [](CarryOver& t) { fs::create_directories(t.legacy_dir_ / "DONNEES_DEPLACEES_VERS_QUILLMERE.txt"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    make_former();
    const std::string former = hash_of(legacy_db_);
    fs::create_directories(data_dir_);
    // The hook itself reports success, so the error must come from the file operation that meets
    // the obstacle.
    set_carry_over_fault_hook([&](CarryOverStep s) -> Status {
      if (s == c.step) c.provoke(*this);
      return {};
    });
    auto report = run();
    set_carry_over_fault_hook(nullptr);
    ASSERT_FALSE(report);
    std::string wire = app_error_to_wire(report.error());
    EXPECT_EQ(wire.rfind("IO:", 0), 0u) << wire;
    // The former database is still there, whole, under its own name or its new one.
    fs::path former_now = fs::exists(legacy_db_) ? legacy_db_ : renamed_former();
    EXPECT_EQ(hash_of(former_now), former);
  }
}

// ---- helpers ------------------------------------------------------------------------------

// A former program still running keeps committing updates (which change no row count) during
// the carry-over: every update it made while the former file still had its name reached the new
// database, and the later ones wait for the lock and land in the renamed former file.
TEST_F(CarryOver, AWriterOfTheFormerProgramLosesNoUpdate) {
  make_former();
  {
    auto conn = sql::Connection::open(legacy_db_.string());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec("INSERT INTO settings (key, value) VALUES ('counter', '0')"));
  }
  std::atomic<bool> stop{false};
  std::atomic<int64_t> confirmed{0};  // the last value committed while the former name was there
  std::atomic<int64_t> committed{0};
  std::thread writer([&] {
    auto conn = sql::Connection::open(legacy_db_.string(), SQLITE_OPEN_READWRITE);
    // Lets an update wait up to 5000 ms for the carry-over's lock instead of failing at once, well
    // beyond the 150 ms delay injected below.
    if (!conn || !conn->exec("PRAGMA busy_timeout = 5000;")) return;
    for (int64_t v = 1; !stop; ++v) {
      auto st = sql::Statement::prepare(conn->get(), "UPDATE settings SET value = ?1 WHERE key = 'counter'");
      if (!st) return;
      st->bind(1, std::to_string(v));
      // The name is checked after the commit, so a confirmed value was certainly committed before
      // the rename. If the rename falls between the two, the value counts only as committed: with
      // 7 committed and the name gone, confirmed stays at 6.
      if (st->run()) {
        committed = v;
        if (fs::exists(legacy_db_)) confirmed = v;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  while (confirmed < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A slow step between the copy and the renames leaves the writer time to commit.
  set_carry_over_fault_hook([](CarryOverStep s) -> Status {
    // With a pause of 2 ms between updates, 150 ms leaves room for dozens. Were the former
    // database not locked here, they would be confirmed yet absent from the copy already made, and
    // the comparison below would fail.
    if (s == CarryOverStep::Checkpoint) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return {};
  });
  auto report = run();
  set_carry_over_fault_hook(nullptr);
  // Gives the writer, freed from the lock, time to commit a few more updates to the renamed file.
  // Its open connection follows the file, not the name.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  // The join must come before any ASSERT that can return: destroying a thread that is still
  // joinable ends the process, and the writer uses locals of this test.
  writer.join();
  ASSERT_TRUE(report) << app_error_debug(report.error());

  // The writer binds its values as text, hence the cast. The result holds an optional, so both the
  // query and the row are checked; -1 stands for either one missing.
  auto value_in = [](const fs::path& db) -> int64_t {
    auto conn = sql::Connection::open(db.string(), SQLITE_OPEN_READONLY);
    if (!conn) return -1;
    auto n = sql::query_int(conn->get(), "SELECT CAST(value AS INTEGER) FROM settings WHERE key = 'counter'");
    return n && *n ? **n : -1;
  };
  int64_t moved_in = value_in(db_path_);
  // At least, not equal: the new database may hold a commit that the writer had not yet marked as
  // confirmed.
  EXPECT_GE(moved_in, confirmed.load()) << "an update committed before the rename is missing";
  EXPECT_EQ(report->sha256, hash_of(db_path_));
  // Nothing the writer committed is lost: the renamed former database holds its last update.
  EXPECT_EQ(value_in(report->legacy_renamed_to), committed.load());
}

// An attempt killed within the same second left its backup (and an older carry-over a renamed
// file): the retry takes names of its own and never meets or replaces those files.
TEST_F(CarryOver, ARetryInTheSameSecondTakesNamesOfItsOwn) {
  make_former();
  fs::create_directories(data_dir_ / "backups");
  std::vector<fs::path> left;
  std::time_t now = std::time(nullptr);
  // Three seconds with two names each make six leftovers, so the names stay taken if the run
  // starts up to two seconds later.
  for (int d = 0; d < 3; ++d) {  // this second and the next ones, in case the clock turns
    std::time_t t = now + d;
    std::tm tm{};
    // Local time, because the leftovers only collide if they are stamped the way the carry-over
    // stamps its own files.
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    left.push_back(data_dir_ / "backups" / (std::string("wrenfold-finance-avant-migration-") + stamp + ".sqlite"));
    left.push_back(legacy_dir_ / (std::string("wrenfold-vodedud.db.migrated-") + stamp));
  }
  for (const auto& p : left) std::ofstream(p) << "left by an earlier attempt";
  auto report = run();
  ASSERT_TRUE(report) << app_error_debug(report.error());
  for (const auto& p : left) {
    EXPECT_EQ(read_text(p), "left by an earlier attempt") << p;
    EXPECT_NE(fs::path(report->backup_path), p);
    EXPECT_NE(fs::path(report->legacy_renamed_to), p);
  }
  // The extra number after the stamp shows that the collision really occurred; an undisturbed run
  // gives a name without it.
  std::regex backup_name(R"(wrenfold-finance-avant-migration-\d{8}-\d{6}-\d+\.sqlite)");
  EXPECT_TRUE(std::regex_match(fs::path(report->backup_path).filename().string(), backup_name)) << report->backup_path;
  EXPECT_EQ(read_text(report->backup_path + ".sha256"),
            report->backup_sha256 + "  " + fs::path(report->backup_path).filename().string() + "\n");
  // The leftovers are plain text, for which count gives -1, so a 1 shows that this is the real
  // former database.
  EXPECT_EQ(count(report->legacy_renamed_to, "organizations"), 1);
  EXPECT_EQ(count(db_path_, "organizations"), 1);
}

// The last component is replaced when it is a file name. A root, an empty path or a trailing ".."
// has none, so the name is appended.
TEST(SiblingPath, ReplacesTheFileNameOrAppends) {
  EXPECT_EQ(sibling_path("/data/quillmere.db", "quillmere.db-wal"), fs::path("/data/quillmere.db-wal"));
  EXPECT_EQ(sibling_path("quillmere.db", "x"), fs::path("x"));
  EXPECT_EQ(sibling_path("/", "x"), fs::path("/x"));
  EXPECT_EQ(sibling_path("", "x"), fs::path("x"));
  // Replacing the ".." would give "/data/x", a path in another folder than the one "/data/.."
  // stands for.
  EXPECT_EQ(sibling_path("/data/..", "x"), fs::path("/data/../x"));
}

TEST(RemoveSideFiles, DeletesTheThreeAndIgnoresTheMissing) {
  std::string tmpl = (fs::temp_directory_path() / "qm-side-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  fs::path dir = tmpl;
  fs::path db = dir / "quillmere.db";
  std::ofstream(db) << "db";
  remove_side_files(db);  // none present: silent
  for (const char* s : {"-wal", "-shm", "-journal"}) std::ofstream(db.string() + s) << "x";
  // Another database's log in the same folder must survive: the side files are chosen by the exact
  // database name, not by their ending.
  std::ofstream(dir / "other.db-wal") << "x";
  remove_side_files(db);
  EXPECT_TRUE(fs::exists(db));
  for (const char* s : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(db.string() + s)) << s;
  EXPECT_TRUE(fs::exists(dir / "other.db-wal"));
  fs::remove_all(dir);
}

TEST(Sha256File, DigestAndSize) {
  std::string tmpl = (fs::temp_directory_path() / "qm-sha-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  fs::path f = fs::path(tmpl) / "abc";
  // Binary mode and no newline, so the file holds exactly three bytes; one more would change the
  // digest. The temporary stream closes at the end of the statement, before the file is hashed.
  std::ofstream(f, std::ios::binary) << "abc";
  auto h = sha256_file(f);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->first, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(h->second, 3u);
  // A missing file is an Io error, while the folder below is refused as an INVARIANT, so callers
  // can tell the two apart.
  auto missing = sha256_file(fs::path(tmpl) / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, AppError::Kind::Io);
  // A folder is no file to hash: an error, never the digest of nothing.
  auto folder = sha256_file(fs::path(tmpl));
  ASSERT_FALSE(folder);
  EXPECT_EQ(app_error_to_wire(folder.error()), "INVARIANT:SOURCE_NOT_FILE");
  // An empty file has the digest of no bytes.
  fs::path empty = fs::path(tmpl) / "empty";
  // Opening the stream is enough to create the file; closing it unwritten leaves zero bytes.
  std::ofstream(empty, std::ios::binary).close();
  auto e = sha256_file(empty);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->first, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(e->second, 0u);
  fs::remove_all(tmpl);
}

}  // namespace
}  // namespace qm
