// Reading import workbooks: the sheet tables, the cell kinds of each format, the extension choice
// with its fallback, and the workbooks that are refused (damaged, hostile, too large).
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>

#include "commands/dispatch.h"
#include "import/text_file.h"
#include "import/workbook.h"
#include "import_support.h"

namespace qm {
namespace {

using namespace qm::testing;
using Rows = std::vector<std::vector<std::string>>;
using Flags = std::vector<std::vector<bool>>;

std::string fixture(const std::string& name) { return std::string(QM_SOURCE_DIR) + "/tests/core/fixtures/import/" + name; }

commands::Answer read_workbook(const std::filesystem::path& p) {
  commands::Payload payload;
  payload.value = {{"path", p.string()}};
  return *commands::invoke_now("read_import_workbook", payload);
}

ReadImportWorkbookResult must_read(const std::filesystem::path& p) {
  auto r = read_import_workbook(p.string());
  if (!r) throw std::runtime_error(p.string() + ": " + app_error_debug(r.error()));
  return std::move(*r);
}

void expect_sheet(const WorkbookSheet& s, const std::vector<std::string>& headers, const Rows& rows,
                  const std::vector<int64_t>& lines, const Flags& numeric) {
  EXPECT_EQ(s.headers, headers) << s.name;
  EXPECT_EQ(s.rows, rows) << s.name;
  EXPECT_EQ(s.lines, lines) << s.name;
  EXPECT_EQ(s.numeric, numeric) << s.name;
}

// The table that starts at C5, written by libxlsxwriter: shared and rich strings, numbers,
// dates with a time, a duration, a boolean, a formula with its cached value, blank rows.
void write_c5_workbook(const std::filesystem::path& p) {
  lxw_workbook* wb = workbook_new(p.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Données");
  workbook_add_worksheet(wb, "Vide");
  lxw_format* datetime = workbook_add_format(wb);
  format_set_num_format(datetime, "dd/mm/yyyy hh:mm");
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "dd/mm/yyyy");
  lxw_format* builtin = workbook_add_format(wb);
  format_set_num_format_index(builtin, 14);
  lxw_format* elapsed = workbook_add_format(wb);
  format_set_num_format(elapsed, "[h]:mm");
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  const char* titles[] = {"Nom", nullptr, "Montant", "Date", "Durée", "Payé", "Formule"};
  for (int i = 0; i < 7; ++i)
    if (titles[i]) worksheet_write_string(ws, 4, static_cast<lxw_col_t>(2 + i), titles[i], nullptr);
  worksheet_write_string(ws, 5, 2, "  Alice\xC2\xA0 ", nullptr);
  worksheet_write_number(ws, 5, 4, 42.5, nullptr);
  lxw_datetime when = {2024, 3, 5, 14, 30, 0};
  worksheet_write_datetime(ws, 5, 5, &when, datetime);
  worksheet_write_number(ws, 5, 6, 1.5, elapsed);
  worksheet_write_boolean(ws, 5, 7, 1, nullptr);
  worksheet_write_formula_num(ws, 5, 8, "=E6*2", nullptr, 85);
  worksheet_write_string(ws, 7, 2, "   ", nullptr);  // spaces only: a blank row
  lxw_rich_string_tuple bo = {nullptr, const_cast<char*>("Bo")}, b = {bold, const_cast<char*>("b")};
  lxw_rich_string_tuple* runs[] = {&bo, &b, nullptr};
  worksheet_write_rich_string(ws, 8, 2, runs, nullptr);
  worksheet_write_number(ws, 8, 3, 42, nullptr);
  worksheet_write_number(ws, 8, 4, -0.0, nullptr);
  worksheet_write_number(ws, 8, 5, 60, date);
  worksheet_write_string(ws, 9, 2, "x", nullptr);
  worksheet_write_number(ws, 9, 3, 1e15, nullptr);
  worksheet_write_number(ws, 9, 4, 123456789012345.6, nullptr);
  worksheet_write_number(ws, 9, 5, 45000, builtin);
  worksheet_write_number(ws, 9, 6, 0.1, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

const std::vector<std::string> kC5Headers = {"Nom", "", "Montant", "Date", "Durée", "Payé", "Formule"};
const Rows kC5Rows = {{"Alice", "", "42.5", "2024-03-05", "1.5", "true", "85"},
                      {"Bob", "42", "0", "1900-02-29", "", "", ""},
                      {"x", "1000000000000000", "123456789012345.6", "2023-03-15", "0.1", "", ""}};
const Flags kC5Numeric = {{false, false, true, false, true, false, true},
                          {false, true, true, false, false, false, false},
                          {false, true, true, false, true, false, false}};

TEST(ImportWorkbook, ReadsTheC5TableOfAnXlsx) {
  TempDir dir;
  write_c5_workbook(dir / "table.xlsx");
  auto r = must_read(dir / "table.xlsx");
  EXPECT_EQ(r.bytes, static_cast<int64_t>(std::filesystem::file_size(dir / "table.xlsx")));
  ASSERT_EQ(r.sheets.size(), 2u);
  EXPECT_EQ(r.sheets[0].name, "Données");
  expect_sheet(r.sheets[0], kC5Headers, kC5Rows, {6, 9, 10}, kC5Numeric);
  EXPECT_EQ(r.sheets[1].name, "Vide");
  expect_sheet(r.sheets[1], {}, {}, {}, {});
}

TEST(ImportWorkbook, TheExtensionChoosesTheFormatOrTheFormatsAreTried) {
  TempDir dir;
  write_c5_workbook(dir / "table.xlsx");
  for (const char* name : {"X.XLSX", "sans-extension", "table.txt"}) {
    std::filesystem::copy_file(dir / "table.xlsx", dir / name);
    auto r = must_read(dir / name);
    ASSERT_EQ(r.sheets.size(), 2u) << name;
    expect_sheet(r.sheets[0], kC5Headers, kC5Rows, {6, 9, 10}, kC5Numeric);
  }
  // Named for another format, the xlsx is not tried as one.
  for (const char* name : {"table.ods", "table.xls", "table.xlsb"}) {
    std::filesystem::copy_file(dir / "table.xlsx", dir / name);
    auto a = read_workbook(dir / name);
    ASSERT_FALSE(a) << name;
    EXPECT_EQ(a.error(), "INVARIANT:IMPORT_WORKBOOK_UNREADABLE") << name;
  }
  std::filesystem::copy_file(fixture("payments.xls"), dir / "PAYMENTS.XLS");
  EXPECT_EQ(must_read(dir / "PAYMENTS.XLS").sheets.size(), 2u);
}

TEST(ImportWorkbook, XlsxStringKindsErrorsAnd1904Dates) {
  TempDir dir;
  const std::string shared =
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Shared</t></si>)"
      R"(<si><t>a_x000D_b</t><rPh sb="0" eb="1"><t>phonetic</t></rPh></si></sst>)";
  const std::string styles =
      R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="2">)"
      R"(<numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/><numFmt numFmtId="165" formatCode="&quot;days&quot; 0.00"/></numFmts>)"
      R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>)";
  const std::string rows =
      R"(<row r="1"><c r="A1" t="inlineStr"><is><t> Inline </t></is></c><c t="inlineStr"><is><r><t>Ri</t></r><r><t>ch</t></r></is></c><c r="C1" t="s"><v>0</v></c><c r="D1" t="s"><v>99</v></c></row>)"
      R"(<row><c t="e"><f>1/0</f><v>#DIV/0!</v></c><c t="str"><f>A1</f><v>calc</v></c><c t="b"><v>0</v></c><c s="2"><v>2.5</v></c></row>)"
      R"(<row r="4"><c r="A4" s="1"><v>0</v></c><c r="B4" t="d"><v>2024-03-05T14:30:00</v></c><c r="C4" t="s"><v>1</v></c><c r="D4" s="1"><v>45000.75</v></c></row>)";
  write_zip(dir / "kinds.xlsx", hand_xlsx({{"Feuil1", sheet_xml(rows)}}, shared, styles, true));
  auto r = must_read(dir / "kinds.xlsx");
  ASSERT_EQ(r.sheets.size(), 1u);
  expect_sheet(r.sheets[0], {"Inline", "Rich", "Shared", ""},
               {{"", "calc", "false", "2.5"}, {"1904-01-01", "2024-03-05", "a\rb", "2027-03-16"}}, {2, 4},
               {{false, false, false, true}, {false, false, false, false}});
}

TEST(ImportWorkbook, ReadsOdsKindsAndRepeats) {
  TempDir dir;
  const std::string tables =
      R"(<table:table table:name="Feuille 1"><table:table-column table:number-columns-repeated="1024"/>)"
      R"(<table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>)"
      R"(<table:table-row><table:table-cell/><table:table-cell office:value-type="string"><text:p>Nom</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="string"><text:p>Montant</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Date</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="string"><text:p>Durée</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Payé</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="string"><text:p>Erreur</text:p></table:table-cell></table:table-row>)"
      R"(<table:table-row><table:table-cell/><table:table-cell office:value-type="string"><office:annotation><text:p>note</text:p></office:annotation><text:p>Jean<text:s text:c="2"/>Paul</text:p><text:p>bis</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="currency" office:currency="XOF" office:value="1500.5"><text:p>1 500,50 F</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="date" office:date-value="2024-03-05T14:30:00"><text:p>05/03/2024</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="time" office:time-value="PT36H00M00S"><text:p>36:00</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>VRAI</text:p></table:table-cell>)"
      R"(<table:table-cell table:formula="of:=1/0" office:value-type="float" office:value="0" calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell></table:table-row>)"
      R"(<table:table-row table:number-rows-repeated="3"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>)"
      R"(<table:table-row table:number-rows-repeated="2"><table:table-cell/><table:table-cell table:number-columns-repeated="2" office:value-type="float" office:value="7"><text:p>7</text:p></table:table-cell>)"
      R"(<table:covered-table-cell/><table:table-cell office:value-type="percentage" office:value="0.25"><text:p>25 %</text:p></table:table-cell></table:table-row>)"
      R"(<table:table-row table:number-rows-repeated="1048000"><table:table-cell table:number-columns-repeated="1024"/></table:table-row></table:table>)"
      R"(<table:table table:name="Vide"><table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="16384"/></table:table-row></table:table>)";
  write_zip(dir / "kinds.ods", hand_ods(tables));
  write_zip(dir / "KINDS.ODS", hand_ods(tables));
  EXPECT_EQ(must_read(dir / "KINDS.ODS").sheets.size(), 2u);  // found by trying the formats in turn
  auto r = must_read(dir / "kinds.ods");
  ASSERT_EQ(r.sheets.size(), 2u);
  EXPECT_EQ(r.sheets[0].name, "Feuille 1");
  expect_sheet(r.sheets[0], {"Nom", "Montant", "Date", "Durée", "Payé", "Erreur"},
               {{"Jean  Paul\nbis", "1500.5", "2024-03-05", "PT36H00M00S", "true", ""},
                {"7", "7", "", "0.25", "", ""},
                {"7", "7", "", "0.25", "", ""}},
               {4, 8, 9},
               {{false, true, false, false, false, false},
                {true, true, false, true, false, false},
                {true, true, false, true, false, false}});
  expect_sheet(r.sheets[1], {}, {}, {}, {});
}

TEST(ImportWorkbook, ReadsALegacyExcelWorkbook) {
  auto r = must_read(fixture("payments.xls"));
  ASSERT_EQ(r.sheets.size(), 2u);
  EXPECT_EQ(r.sheets[0].name, "Paiements");
  EXPECT_EQ(r.sheets[0].headers, (std::vector<std::string>{"Date", "Montant", "Référence", "Payé", "Formule"}));
  ASSERT_EQ(r.sheets[0].rows.size(), 2u);
  EXPECT_EQ(r.sheets[0].lines, (std::vector<int64_t>{2, 4}));
  EXPECT_EQ(r.sheets[0].rows[0][0], "2024-03-05");
  EXPECT_EQ(r.sheets[0].rows[0][1], "42.5");
  EXPECT_EQ(r.sheets[0].rows[0][2], "REÇU-1");
  EXPECT_EQ(r.sheets[0].rows[0][4], "");  // formula cells come out empty
  EXPECT_EQ(r.sheets[0].rows[1], (std::vector<std::string>{"2023-03-15", "1200", "x", "", ""}));
  EXPECT_EQ(r.sheets[0].numeric[1], (std::vector<bool>{false, true, false, false, false}));
  expect_sheet(r.sheets[1], {}, {}, {}, {});
}

TEST(ImportWorkbook, RefusesDamagedHostileAndOversizedWorkbooks) {
  TempDir dir;
  write_c5_workbook(dir / "good.xlsx");
  std::string good;
  {
    std::ifstream in(dir / "good.xlsx", std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  write_file(dir / "text.xlsx", "nom;montant\nAlice;12\n");
  {
    std::ifstream in(fixture("payments.xls"), std::ios::binary);
    std::string xls((std::istreambuf_iterator<char>(in)), {});
    write_file(dir / "cut.xls", xls.substr(0, xls.size() / 2));
    std::string scrambled = xls;
    for (size_t i = 512; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
    write_file(dir / "scrambled.xls", scrambled);
  }
  write_file(dir / "truncated.xlsx", good.substr(0, good.size() / 2));
  write_file(dir / "protected.xlsx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(2000, '\0'));
  const std::string doctype = R"(<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)";
  write_zip(dir / "doctype.xlsx",
            hand_xlsx({{"S", doctype + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&b;</t></is></c></row></sheetData></worksheet>)"}}));
  write_zip(dir / "doctype-plain.ods",
            {{"content.xml", R"(<?xml version="1.0"?><!DOCTYPE x><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"/>)"}});
  write_zip(dir / "beyond.xlsx", hand_xlsx({{"S", sheet_xml(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)")}}));
  // A sheet entry of a few megabytes that inflates past the limit of one entry, with a lie in
  // its header about its size.
  {
    auto entries = hand_xlsx({{"S", ""}});
    std::vector<RawEntry> raw;
    for (auto& [name, data] : entries) {
      if (name == "xl/worksheets/sheet1.xml") {
        std::string prefix = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData> )";
        raw.push_back({name, deflate_bomb(prefix, (kZipEntryInflateLimit / 258) + 1000), true, 1000});
      } else {
        raw.push_back({name, data});
      }
    }
    write_file(dir / "bomb.xlsx", raw_zip(raw));
    ASSERT_LT(std::filesystem::file_size(dir / "bomb.xlsx"), kImportFileLimit);
  }
  // One non-empty cell repeated over the whole grid.
  write_zip(dir / "repeats.ods",
            hand_ods(R"(<table:table table:name="T"><table:table-row table:number-rows-repeated="1048576">)"
                     R"(<table:table-cell table:number-columns-repeated="16384" office:value-type="float" office:value="1"/>)"
                     R"(</table:table-row></table:table>)"));
  // Space runs that would expand one cell's text past the limit of the answer's text.
  {
    std::string runs;
    for (int i = 0; i < 300'000; ++i) runs += R"(<text:s text:c="1024"/>)";
    write_zip(dir / "spaces.ods", hand_ods(R"(<table:table table:name="T"><table:table-row><table:table-cell office:value-type="string"><text:p>a)" +
                                           runs + "b</text:p></table:table-cell></table:table-row></table:table>"));
  }
  // Two cells far apart: few values, but an answer of millions of padded texts.
  write_zip(dir / "padding.xlsx",
            hand_xlsx({{"S", sheet_xml([] {
                          std::string rows = R"(<row r="1"><c r="A1"><v>1</v></c><c r="XFD1"><v>1</v></c></row>)";
                          for (int i = 2; i <= 1000; ++i) rows += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\"><v>1</v></c></row>";
                          return rows;
                        }())}}));

  for (const char* name : {"text.xlsx", "cut.xls", "scrambled.xls", "truncated.xlsx", "protected.xlsx", "doctype.xlsx", "doctype-plain.ods",
                           "beyond.xlsx", "bomb.xlsx", "repeats.ods", "spaces.ods", "padding.xlsx"}) {
    auto a = read_workbook(dir / name);
    ASSERT_FALSE(a) << name;
    EXPECT_EQ(a.error(), "INVARIANT:IMPORT_WORKBOOK_UNREADABLE") << name;
  }

  {
    std::ofstream(dir / "big.xlsx", std::ios::binary);
  }
  std::filesystem::resize_file(dir / "big.xlsx", kImportFileLimit + 1);
  auto big = read_workbook(dir / "big.xlsx");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "INVARIANT:IMPORT_FILE_TOO_LARGE");
  auto missing = read_workbook(dir / "missing.xlsx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("IO:", 0), 0u) << missing.error();
}

TEST(ImportWorkbook, DecimalTextsAndSerialDates) {
  const std::vector<std::pair<double, std::string>> numbers = {
      {42, "42"}, {42.5, "42.5"}, {-0.0, "0"}, {-3, "-3"}, {0.1, "0.1"}, {1234.5, "1234.5"},
      {123456789012345.6, "123456789012345.6"}, {1e15, "1000000000000000"}, {-1e15, "-1000000000000000"},
      {1e-7, "0.0000001"}, {1e20, "100000000000000000000"}, {-2.5e-3, "-0.0025"}};
  for (const auto& [x, text] : numbers) EXPECT_EQ(decimal_text(x), text) << x;
  const std::vector<std::tuple<double, bool, std::string>> dates = {
      {0, false, "1899-12-31"},    {1, false, "1900-01-01"},    {59, false, "1900-02-28"},
      {60, false, "1900-02-29"},   {61, false, "1900-03-01"},   {45000, false, "2023-03-15"},
      {45356.604, false, "2024-03-05"}, {-5, false, "1899-12-31"}, {2958465, false, "9999-12-31"},
      {0, true, "1904-01-01"},     {1, true, "1904-01-02"},     {43538, true, "2023-03-15"}};
  for (const auto& [s, d1904, text] : dates) EXPECT_EQ(serial_date_text(s, d1904), text) << s << " " << d1904;
}

}  // namespace
}  // namespace qm
