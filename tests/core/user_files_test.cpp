// Files at a path the user chose: every writer refuses a link, a folder, a FIFO, a relative path
// and the files of the live database before anything is written; the import readers refuse what
// is not a regular file at once, without waiting on a FIFO; so do the readers of images and
// backups and of the files beside a backup.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "security/repair.h"
#include "security_fixture.h"

using namespace qm;
using namespace qm::testing;

namespace {

nlohmann::json template_model() {
  return nlohmann::json::parse(R"({
    "entity": "tenants", "fileName": "modele.xlsx",
    "data": {"name": "Locataires", "columns": [{"header": "Nom", "kind": "text", "required": true}]},
    "instructions": {"name": "Instructions", "headers": ["Colonne"], "rows": [["Nom"]]},
    "example": {"name": "Exemple", "headers": ["Nom"], "rows": [["Alice"]]}
  })");
}

class UserFiles : public TemplatesTest {
 protected:
  void SetUp() override { start(false); }
  // The first bytes of the live database, which every refusal must leave as they are.
  std::string head_of_database() { return read_text(db()).substr(0, 100); }
};

}  // namespace

TEST_F(UserFiles, EveryWriterRefusesALinkAFolderAFifoARelativePathAndTheDatabasesFiles) {
  const std::string head = head_of_database();
  // What the targets below point at or stand for.
  fs::create_symlink(db(), tmp / "modele.xlsx");
  fs::create_symlink(db(), tmp / "export.csv");
  fs::create_symlink(db(), tmp / "fiche.pdf");
  fs::create_directories(tmp / "dossier.xlsx");
  fs::create_directories(tmp / "dossier.csv");
  fs::create_directories(tmp / "dossier.pdf");
  for (const char* fifo : {"tube.xlsx", "tube.csv", "tube.pdf"}) ASSERT_EQ(::mkfifo((tmp / fifo).c_str(), 0600), 0);
  fs::create_directories(tmp / "backups");
  write_file(tmp / "backups" / "ancienne.csv", "a backup's neighbour");
  const std::string data_link = (tmp / "donnees").string();
  fs::create_directory_symlink(tmp.path(), data_link);

  struct Case {
    std::string command;
    nlohmann::json args;
    std::string error;
  };
  auto tpl = [&](const fs::path& p) { return nlohmann::json{{"path", p.string()}, {"model", template_model()}}; };
  auto text = [&](const fs::path& p) { return nlohmann::json{{"path", p.string()}, {"text", "a;b\r\n"}}; };
  auto sheet = [&](const fs::path& p) {
    return nlohmann::json{{"targetPath", p.string()}, {"recoveryCode", "ABCDE-FGHJK-MNPQR-STVWX-YZ012-34567-89ABC-DEFGH"}};
  };
  const std::vector<Case> cases = {
      {"write_import_template", tpl(tmp / "modele.xlsx"), "INVARIANT:TARGET_PROTECTED"},
      {"write_import_template", tpl(tmp / "dossier.xlsx"), "INVARIANT:TARGET_NOT_FILE"},
      {"write_import_template", tpl(tmp / "tube.xlsx"), "INVARIANT:TARGET_NOT_FILE"},
      {"write_import_template", tpl("modele-relatif.xlsx"), "INVARIANT:PATH_NOT_ABSOLUTE"},
      {"write_import_template", tpl(tmp / "quillmere.db.xlsx"), "INVARIANT:TARGET_PROTECTED"},
      {"write_import_template", tpl(fs::path(data_link) / "quillmere.db-wal.xlsx"), "INVARIANT:TARGET_PROTECTED"},
      {"write_text_file", text(tmp / "export.csv"), "INVARIANT:TARGET_PROTECTED"},
      {"write_text_file", text(tmp / "dossier.csv"), "INVARIANT:TEXT_TARGET_NOT_FILE"},
      {"write_text_file", text(tmp / "tube.csv"), "INVARIANT:TEXT_TARGET_NOT_FILE"},
      {"write_text_file", text("export-relatif.csv"), "INVARIANT:PATH_NOT_ABSOLUTE"},
      {"write_text_file", text(tmp / "backups" / "ancienne.csv"), "INVARIANT:TARGET_PROTECTED"},
      {"write_text_file", text(tmp / "quillmere.db.security.json.csv"), "INVARIANT:TARGET_PROTECTED"},
      {"write_recovery_sheet", sheet(tmp / "fiche.pdf"), "INVARIANT:TARGET_PROTECTED"},
      {"write_recovery_sheet", sheet(tmp / "dossier.pdf"), "INVARIANT:TARGET_NOT_FILE"},
      {"write_recovery_sheet", sheet(tmp / "tube.pdf"), "INVARIANT:TARGET_NOT_FILE"},
      {"write_recovery_sheet", sheet("fiche-relative.pdf"), "INVARIANT:PATH_NOT_ABSOLUTE"},
      {"write_recovery_sheet", sheet(tmp / "quillmere.db.restoring.pdf"), "INVARIANT:TARGET_PROTECTED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    EXPECT_EQ(error_of(c.command, c.args), c.error);
    EXPECT_EQ(head_of_database(), head);
  }
  // Nothing was left behind, and the links and the FIFOs are as they were.
  for (auto& e : fs::directory_iterator(tmp.path())) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  EXPECT_TRUE(fs::is_symlink(tmp / "modele.xlsx"));
  EXPECT_TRUE(fs::is_fifo(tmp / "tube.xlsx"));
  EXPECT_EQ(read_text(tmp / "backups" / "ancienne.csv"), "a backup's neighbour");
  EXPECT_GE(count("SELECT count(*) FROM settings"), 0);  // the database still opens and answers

  // A plain file at an absolute path is replaced whole by each writer.
  write_file(tmp / "ok.csv", "old");
  EXPECT_TRUE(call("write_text_file", text(tmp / "ok.csv")));
  EXPECT_EQ(read_text(tmp / "ok.csv"), "a;b\r\n");
  EXPECT_TRUE(call("write_import_template", tpl(tmp / "ok.xlsx")));
  EXPECT_EQ(read_text(tmp / "ok.xlsx").substr(0, 2), "PK");
  EXPECT_TRUE(call("write_recovery_sheet", sheet(tmp / "ok.pdf")));
  EXPECT_EQ(read_text(tmp / "ok.pdf").substr(0, 5), "%PDF-");
}

TEST_F(UserFiles, TheImportReadersRefuseWhatIsNotARegularFileAtOnce) {
  ASSERT_EQ(::mkfifo((tmp / "tube.csv").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((tmp / "tube.xlsx").c_str(), 0600), 0);
  fs::create_directories(tmp / "dossier.xlsx");
  write_file(tmp / "locataires.csv", "Nom;Prenom\r\nKoffi;Awa\r\n");
  fs::create_symlink(tmp / "locataires.csv", tmp / "lien.csv");
  struct Case {
    std::string command;
    std::string path;
    std::string error;  // empty: read
  } cases[] = {
      {"read_import_file", (tmp / "tube.csv").string(), "INVARIANT:SOURCE_NOT_FILE"},
      {"read_import_workbook", (tmp / "tube.xlsx").string(), "INVARIANT:SOURCE_NOT_FILE"},
      {"read_import_workbook", (tmp / "dossier.xlsx").string(), "INVARIANT:SOURCE_NOT_FILE"},
      {"read_import_file", "/dev/zero", "INVARIANT:SOURCE_NOT_FILE"},
      {"read_import_file", "locataires.csv", "INVARIANT:PATH_NOT_ABSOLUTE"},
      {"read_import_workbook", "modele.xlsx", "INVARIANT:PATH_NOT_ABSOLUTE"},
      {"read_import_file", (tmp / "lien.csv").string(), ""},
      {"read_import_file", (tmp / "locataires.csv").string(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.path);
    auto a = call(c.command, {{"path", c.path}});
    if (c.error.empty()) {
      ASSERT_TRUE(a) << a.error();
      EXPECT_EQ(nlohmann::json::parse(a->dump())["text"], "Nom;Prenom\r\nKoffi;Awa\r\n");
    } else {
      EXPECT_EQ(a ? "answered" : a.error(), c.error);
    }
  }
}

// Every other read of a file a caller names: an organization's image, a backup to inspect or
// restore, and the checksum and key files beside a backup. Each is refused at once when it is not
// a regular file, and the next command answers. A call still waiting after the deadline is
// released (its FIFO opened for writing and closed) so that a failure does not hang the suite.
TEST_F(UserFiles, EveryReadAtAChosenPathRefusesWhatIsNotARegularFileAtOnce) {
  ok("save_organization", {{"input", {{"name", "Agence Sud"}, {"countryCode", "BJ"}, {"reportingCurrency", "XOF"},
                                      {"accountingStandard", "SYSCOHADA"}}}});
  const fs::path tube = tmp / "tube.png";
  ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
  fs::create_directories(tmp / "dossier.png");
  // A plain backup, then the same beside a FIFO standing as its checksum file, and as its key file.
  const std::string plain = ok("backup_database", {{"targetDir", (tmp / "copies").string()}})["path"];
  auto copy_beside = [&](const std::string& name, const std::string& suffix) {
    fs::create_directories(tmp / name);
    fs::path copy = tmp / name / "quillmere-copie.sqlite";
    fs::copy_file(plain, copy);
    fs::path fifo = copy;
    fifo += suffix;
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    return std::pair(copy.string(), fifo);
  };
  auto [checksum_case, checksum_fifo] = copy_beside("somme", ".sha256");
  auto [key_case, key_fifo] = copy_beside("cle", ".security.json");
  const fs::path backup_tube = tmp / "tube.sqlite";
  ASSERT_EQ(::mkfifo(backup_tube.c_str(), 0600), 0);

  struct Case {
    std::string command;
    nlohmann::json args;
    fs::path waits_on;  // the FIFO a call blocked on would wait for
  } cases[] = {
      {"set_organization_image", {{"kind", "logo"}, {"sourcePath", tube.string()}}, tube},
      {"set_organization_image", {{"kind", "stamp"}, {"sourcePath", "/dev/zero"}}, {}},
      {"set_organization_image", {{"kind", "logo"}, {"sourcePath", (tmp / "dossier.png").string()}}, {}},
      {"inspect_backup", {{"path", backup_tube.string()}}, backup_tube},
      {"inspect_backup", {{"path", "/dev/zero"}}, {}},
      {"inspect_backup", {{"path", checksum_case}}, checksum_fifo},
      {"inspect_backup", {{"path", key_case}}, key_fifo},
      {"restore_backup", {{"path", backup_tube.string()}, {"acknowledged", true}}, backup_tube},
      {"restore_backup", {{"path", checksum_case}, {"acknowledged", true}}, checksum_fifo},
      {"restore_backup", {{"path", key_case}, {"acknowledged", true}}, key_fifo},
  };
  const int64_t events = count("SELECT count(*) FROM audit_events");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto answer = std::async(std::launch::async, [&] { return error_of(c.command, c.args); });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting";
      int fd = ::open(c.waits_on.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(answer.get(), "INVARIANT:SOURCE_NOT_FILE");
    EXPECT_EQ(ok("security_status")["locked"], false);
  }
  // Nothing was written, and the plain backup itself still inspects as plain and verified.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), events);
  EXPECT_EQ(count("SELECT count(*) FROM organizations WHERE logo_path IS NOT NULL OR stamp_path IS NOT NULL"), 0);
  auto inspected = ok("inspect_backup", {{"path", plain}});
  EXPECT_EQ(inspected["backup"]["encrypted"], false);
  EXPECT_EQ(inspected["backup"]["checksum"], "verified");
}
