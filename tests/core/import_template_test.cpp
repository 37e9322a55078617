// The xlsx import template: its sheets, formats, drop-down lists and frozen header, read back
// from the unzipped file; and the targets and models that are refused.
#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "import/template_writer.h"
#include "import/workbook.h"
#include "import_support.h"

namespace qm {
namespace {

using namespace qm::testing;

// Sends a JSON model through the write_import_template command and checks the workbook it leaves
// on disk, first as raw XML parts and then as the import reader sees it. The tests that write
// files start from a fresh valid model of 28 columns and either use it as it is or spoil one part
// of it, so that a refusal points at that part. write_template hands back the command's answer:
// the size of the written file, or an error text that the tests compare. The last test calls the
// column and formula helpers directly.
wire::Json template_model(bool defaults) {
  wire::Json columns = wire::Json::array();
  wire::Json nineteen = wire::Json::array();
  for (int i = 1; i <= 19; ++i) nineteen.push_back("Valeur " + std::to_string(i));
  columns.push_back({{"header", "Nom"}, {"kind", "text"}, {"required", true}});
  columns.push_back({{"header", "Nombre"}, {"kind", "integer"}, {"width", 10}});
  columns.push_back({{"header", "Type"}, {"kind", "date"}, {"list", nineteen}});
  columns.push_back({{"header", "Courriel"}, {"kind", "email"}, {"width", 30.5}});
  columns.push_back({{"header", "Montant"}, {"kind", "number"}, {"required", false}});
  // Twenty-two filler columns take indexes 5 to 26, so Statut lands on index 27, column AB, and
  // the list of a two-letter column is covered.
  for (int i = 5; i < 27; ++i) columns.push_back({{"header", "C" + std::to_string(i)}, {"kind", "text"}});
  columns.push_back({{"header", "Statut"}, {"kind", "text"}, {"list", wire::Json::array({"actif", "archivé"})}});
  wire::Json model = wire::Json::parse(R"({
    "entity": "tenants", "fileName": "modele.xlsx",
    "data": {"name": "Locataires"},
    "instructions": {"name": "Instructions", "headers": ["Colonne", "Obligatoire", "Format", "Exemple", "Explication"],
                     "rows": [["Nom", "oui", "texte", "Alice", "Le nom complet du locataire"]]},
    "example": {"name": "Exemple", "headers": ["Nom", "Nombre"], "rows": [["Alice", ""], ["", "3"]]}
  })");
  model["data"]["columns"] = columns;
  if (!defaults) {
    model["dateFormat"] = "yyyy-mm-dd";
    // The apostrophe must be doubled where the name is quoted in a formula, but stays single in
    // workbook.xml.
    model["listsName"] = "Listes d'import";
  }
  return model;
}

commands::Answer write_template(const std::filesystem::path& p, const wire::Json& model) {
  commands::Payload payload;
  payload.value = {{"path", p.string()}, {"model", model}};
  return *commands::invoke_now("write_import_template", payload);
}

bool has(const std::string& xml, const std::string& part) { return xml.find(part) != std::string::npos; }

TEST(ImportTemplate, LaysTheModelOutOnFourSheets) {
  TempDir dir;
  // Neither folder exists yet, so the command has to create both; the upper-case extension must
  // pass too.
  auto target = dir / "nouveau" / "dossier" / "modele.XLSX";
  auto a = write_template(target, template_model(false));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->get<int64_t>(), static_cast<int64_t>(std::filesystem::file_size(target)));

  std::string workbook = read_zip_entry(target, "xl/workbook.xml");
  auto at = [&](const char* s) { return workbook.find(s); };
  ASSERT_NE(at("name=\"Locataires\""), std::string::npos);
  // find gives npos, the largest value, for a missing name. A missing sheet in the middle
  // therefore breaks the next comparison, and the hidden-sheet check below covers the last one.
  EXPECT_LT(at("name=\"Locataires\""), at("name=\"Instructions\""));
  EXPECT_LT(at("name=\"Instructions\""), at("name=\"Exemple\""));
  EXPECT_LT(at("name=\"Exemple\""), at("name=\"Listes d'import\""));
  EXPECT_TRUE(has(workbook, "<sheet name=\"Listes d'import\" sheetId=\"4\" state=\"hidden\""));

  std::string data = read_zip_entry(target, "xl/worksheets/sheet1.xml");
  EXPECT_TRUE(has(data, R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"));
  EXPECT_TRUE(has(data, R"(<row r="1" spans="1:28" ht="32.25" customHeight="1">)"));
  // The list for column C sits in column C of the lists sheet too, rows 1 to 19 for 19 values. The
  // drop-down covers 2000 rows under the header: 2 to 2001.
  EXPECT_TRUE(has(data, R"(sqref="C2:C2001"><formula1>'Listes d''import'!$C$1:$C$19</formula1>)"));
  EXPECT_TRUE(has(data, R"(sqref="AB2:AB2001"><formula1>'Listes d''import'!$AB$1:$AB$2</formula1>)"));
  EXPECT_TRUE(has(data, R"(<dataValidation type="list" allowBlank="1" showInputMessage="1" showErrorMessage="1" sqref="C2)"));
  EXPECT_FALSE(has(data, "prompt"));  // no input prompt
  EXPECT_FALSE(has(data, "showDropDown"));  // set only to hide the arrow
  EXPECT_EQ(data.find("sqref=\"A2"), std::string::npos);  // no list, no validation
  // Widths (the writer adds its padding to the character count) and the formats of the columns.
  EXPECT_TRUE(has(data, R"(<col min="1" max="1" width="16.7109375" style=")"));
  // Both widths fit 7 pixels a character plus 5 of padding, cut to 1/256: 10 gives 75 / 7 =
  // 10.7109375, and 30.5 gives 213.5, rounded to 214, then 219 / 7 = 31.28515625.
  EXPECT_TRUE(has(data, R"(<col min="2" max="2" width="10.7109375" style=")"));
  EXPECT_TRUE(has(data, R"(<col min="4" max="4" width="31.28515625" style=")"));

  std::string styles = read_zip_entry(target, "xl/styles.xml");
  EXPECT_TRUE(has(styles, R"(formatCode="yyyy-mm-dd")"));
  EXPECT_TRUE(has(styles, R"(<fgColor rgb="FFA4602B"/>)"));
  EXPECT_TRUE(has(styles, R"(<fgColor rgb="FF0F3B2E"/>)"));
  EXPECT_TRUE(has(styles, R"(<color rgb="FFFFFFFF"/>)"));
  // The built-in formats "@" (49), "0" (1) and "General" (0) of the text, integer and number columns.
  EXPECT_TRUE(has(styles, R"(<xf numFmtId="49" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"));
  EXPECT_TRUE(has(styles, R"(<xf numFmtId="1" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"));
  EXPECT_FALSE(has(styles, R"(formatCode="General")"));

  std::string instructions = read_zip_entry(target, "xl/worksheets/sheet2.xml");
  EXPECT_TRUE(has(instructions, R"(<col min="5" max="5" width="70.7109375")"));
  EXPECT_TRUE(has(instructions, R"(<col min="1" max="1" width="22.7109375")"));
  EXPECT_TRUE(has(instructions, R"(state="frozen")"));
  std::string example = read_zip_entry(target, "xl/worksheets/sheet3.xml");
  EXPECT_FALSE(has(example, R"(r="B2")"));  // an empty text leaves no cell
  EXPECT_FALSE(has(example, R"(r="A3")"));
  EXPECT_TRUE(has(example, R"(r="B3")"));

  // Read back as an import workbook: the data headers, and the lists in their columns.
  auto r = read_import_workbook(target.string());
  ASSERT_TRUE(r) << app_error_debug(r.error());
  ASSERT_EQ(r->sheets.size(), 4u);
  EXPECT_EQ(r->sheets[0].headers.size(), 28u);
  EXPECT_EQ(r->sheets[0].headers[2], "Type");
  EXPECT_TRUE(r->sheets[0].rows.empty());
  const auto& lists = r->sheets[3];
  // The lists sheet has no titles of its own, so the reader takes its first row as headers: 19
  // values become one header and 18 rows. Columns A and B hold no list and are dropped, which
  // leaves indexes 2 to 27, or 26 columns.
  EXPECT_EQ(lists.headers.size(), 26u);  // columns C to AB
  EXPECT_EQ(lists.headers.front(), "Valeur 1");
  EXPECT_EQ(lists.headers.back(), "actif");
  ASSERT_EQ(lists.rows.size(), 18u);
  EXPECT_EQ(lists.rows[0].back(), "archivé");
  EXPECT_EQ(lists.rows[17].front(), "Valeur 19");
  // Cells left out of the file come back as empty texts, so the rows equal those of the model.
  EXPECT_EQ(r->sheets[2].rows, (std::vector<std::vector<std::string>>{{"Alice", ""}, {"", "3"}}));
}

TEST(ImportTemplate, DefaultsForTheDateFormatAndTheListsSheet) {
  TempDir dir;
  auto target = dir / "modele.xlsx";
  ASSERT_TRUE(write_template(target, template_model(true)));
  EXPECT_TRUE(has(read_zip_entry(target, "xl/workbook.xml"), R"(<sheet name="Lists" sheetId="4" state="hidden")"));
  EXPECT_TRUE(has(read_zip_entry(target, "xl/styles.xml"), R"(formatCode="dd/mm/yyyy")"));
  EXPECT_TRUE(has(read_zip_entry(target, "xl/worksheets/sheet1.xml"), "<formula1>'Lists'!$C$1:$C$19</formula1>"));
}

TEST(ImportTemplate, RefusesTargetsAndModelsTheWriterCannotSave) {
  TempDir dir;
  // The last extension decides, so modele.xlsx.bak is refused, and a refusal must leave no file
  // behind.
  for (const char* name : {"modele.xls", "modele.csv", "modele", "modele.xlsx.bak"}) {
    auto a = write_template(dir / name, template_model(true));
    ASSERT_FALSE(a) << name;
    EXPECT_EQ(a.error(), "INVARIANT:TEMPLATE_TARGET_EXTENSION") << name;
    EXPECT_FALSE(std::filesystem::exists(dir / name));
  }
  auto bad_name = template_model(true);
  // Excel allows no square brackets in a sheet name.
  bad_name["data"]["name"] = "Feuille[1]";
  auto same_names = template_model(true);
  // Two sheets of one workbook may not share a name.
  same_names["example"]["name"] = "Instructions";
  auto long_text = template_model(true);
  // A cell holds at most 32,767 characters.
  long_text["example"]["rows"][0][0] = std::string(40000, 'x');
  std::filesystem::create_directories(dir / "dossier.xlsx");
  const std::vector<std::pair<std::filesystem::path, wire::Json>> failing = {
      {dir / "a.xlsx", bad_name},
      {dir / "b.xlsx", same_names},
      {dir / "c.xlsx", long_text},
      {dir / "dossier.xlsx", template_model(true)},  // a folder stands at the target
  };
  for (const auto& [path, model] : failing) {
    auto a = write_template(path, model);
    ASSERT_FALSE(a) << path;
    // A folder is no file to replace: refused before anything is written.
    EXPECT_EQ(a.error(), path.filename() == "dossier.xlsx" ? "INVARIANT:TARGET_NOT_FILE"
                                                           : "INVARIANT:IMPORT_TEMPLATE_WRITE_FAILED")
        << path;
  }
  // A plain file stands where a folder is needed, so the folder cannot be created; the test fixes
  // the IO: prefix and leaves the rest of the text open.
  write_file(dir / "fichier", "x");
  auto under_file = write_template(dir / "fichier" / "modele.xlsx", template_model(true));
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().rfind("IO:", 0), 0u) << under_file.error();

  auto missing = template_model(true);
  missing["data"].erase("columns");
  auto refused = write_template(dir / "m.xlsx", missing);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("columns"), std::string::npos) << refused.error();
}

TEST(ImportTemplate, ColumnLettersAndListFormulas) {
  // Indexes start at 0 and the letters have no zero digit: Z is 25, then 26 gives AA, 701 gives ZZ
  // and 702 gives AAA. 16383 is XFD, the last column of an xlsx sheet.
  const std::vector<std::pair<uint32_t, std::string>> letters = {
      {0, "A"}, {2, "C"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
  for (const auto& [c, l] : letters) EXPECT_EQ(column_letters(c), l) << c;
  EXPECT_EQ(list_source_formula("Listes", 2, 19), "='Listes'!$C$1:$C$19");
  EXPECT_EQ(list_source_formula("Listes d'import", 2, 19), "='Listes d''import'!$C$1:$C$19");
}

}  // namespace
}  // namespace qm
