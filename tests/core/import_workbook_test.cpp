// Reading import workbooks: the sheet tables, the cell kinds of each format, the extension choice
// with its fallback, and the workbooks that are refused (damaged, hostile, too large).
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstring>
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

// Builds or picks a workbook, has it read and compares the table that comes back, or the error
// code. The files come from libxlsxwriter, from saved fixtures, and from XML parts and binary
// records put together by hand. must_read calls the reader directly and serves the checks of
// content; read_workbook goes through the command and serves the refusals. A sheet comes back with
// its first filled row as headers, blank rows left out, and two companions of its rows: lines, the
// row numbers in the source, and numeric, a flag for each cell.
std::string fixture(const std::string& name) { return std::string(QM_SOURCE_DIR) + "/tests/core/fixtures/import/" + name; }

commands::Answer read_workbook(const std::filesystem::path& p) {
  commands::Payload payload;
  payload.value = {{"path", p.string()}};
  return *commands::invoke_now("read_import_workbook", payload);
}

// Throws when the read fails: the fatal ASSERT macros need a function that returns void, and the
// exception makes GoogleTest fail the running test with the path and the error.
ReadImportWorkbookResult must_read(const std::filesystem::path& p) {
  auto r = read_import_workbook(p.string());
  if (!r) throw std::runtime_error(p.string() + ": " + app_error_debug(r.error()));
  return std::move(*r);
}

// Rows, lines and numeric run in parallel, so a row wrongly kept or dropped shows in all three.
// The checks are EXPECT, so one call reports each list that differs, under the sheet's name.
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
  // libxlsxwriter counts rows and columns from 0, so row 4 and column 2 are cell C5, and the data
  // rows 5, 8 and 9 are sheet rows 6, 9 and 10.
  lxw_workbook* wb = workbook_new(p.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Données");
  workbook_add_worksheet(wb, "Vide");
  lxw_format* datetime = workbook_add_format(wb);
  format_set_num_format(datetime, "dd/mm/yyyy hh:mm");
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "dd/mm/yyyy");
  lxw_format* builtin = workbook_add_format(wb);
  // Format 14 is a built-in date format: the file stores its number and no pattern, so the reader
  // has to know it as a date.
  format_set_num_format_index(builtin, 14);
  lxw_format* elapsed = workbook_add_format(wb);
  // A pattern of elapsed hours marks a duration, which must stay the number 1.5 and not turn into
  // a date.
  format_set_num_format(elapsed, "[h]:mm");
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  // The null title leaves D5 empty. The column still holds 42 and 1e15 further down, so it must
  // survive with an empty header.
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
  // Rich text is a list of runs ended by a null pointer. The runs "Bo" and "b" must be joined into
  // Bob.
  lxw_rich_string_tuple bo = {nullptr, const_cast<char*>("Bo")}, b = {bold, const_cast<char*>("b")};
  lxw_rich_string_tuple* runs[] = {&bo, &b, nullptr};
  worksheet_write_rich_string(ws, 8, 2, runs, nullptr);
  worksheet_write_number(ws, 8, 3, 42, nullptr);
  worksheet_write_number(ws, 8, 4, -0.0, nullptr);
  // Serial 60 is 29 February 1900, a day that exists in Excel's calendar but not in the real one,
  // and must be given as such.
  worksheet_write_number(ws, 8, 5, 60, date);
  worksheet_write_string(ws, 9, 2, "x", nullptr);
  worksheet_write_number(ws, 9, 3, 1e15, nullptr);
  worksheet_write_number(ws, 9, 4, 123456789012345.6, nullptr);
  worksheet_write_number(ws, 9, 5, 45000, builtin);
  worksheet_write_number(ws, 9, 6, 0.1, nullptr);
  // libxlsxwriter writes the file in workbook_close, which also frees the workbook, so wb and ws
  // must not be used after it.
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

const std::vector<std::string> kC5Headers = {"Nom", "", "Montant", "Date", "Durée", "Payé", "Formule"};
const Rows kC5Rows = {{"Alice", "", "42.5", "2024-03-05", "1.5", "true", "85"},
                      {"Bob", "42", "0", "1900-02-29", "", "", ""},
                      {"x", "1000000000000000", "123456789012345.6", "2023-03-15", "0.1", "", ""}};
// Plain numbers, durations and numeric formula results are flagged. Dates, booleans, texts and
// empty cells are not, though a date is stored as a number in the file.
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
  // The phonetic guide (rPh) must not enter the text, and _x000D_ is the escape for a carriage
  // return, so the second string reads a, CR, b. Index 99, used in D1 below, has no entry here and
  // gives an empty text.
  const std::string shared =
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Shared</t></si>)"
      R"(<si><t>a_x000D_b</t><rPh sb="0" eb="1"><t>phonetic</t></rPh></si></sst>)";
  // A cell's s picks an entry of cellXfs by position: 1 is format 164, a date whose dashes are
  // escaped, and 2 is format 165. The letters of the quoted "days" must not make that one a date,
  // so 2.5 stays a number.
  const std::string styles =
      R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="2">)"
      R"(<numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/><numFmt numFmtId="165" formatCode="&quot;days&quot; 0.00"/></numFmts>)"
      R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>)";
  const std::string rows =
      R"(<row r="1"><c r="A1" t="inlineStr"><is><t> Inline </t></is></c><c t="inlineStr"><is><r><t>Ri</t></r><r><t>ch</t></r></is></c><c r="C1" t="s"><v>0</v></c><c r="D1" t="s"><v>99</v></c></row>)"
      R"(<row><c t="e"><f>1/0</f><v>#DIV/0!</v></c><c t="str"><f>A1</f><v>calc</v></c><c t="b"><v>0</v></c><c s="2"><v>2.5</v></c></row>)"
      R"(<row r="4"><c r="A4" s="1"><v>0</v></c><c r="B4" t="d"><v>2024-03-05T14:30:00</v></c><c r="C4" t="s"><v>1</v></c><c r="D4" s="1"><v>45000.75</v></c></row>)";
  // The last argument chooses the 1904 date system, in which serial 0 is 1904-01-01. It runs 1462
  // days ahead of the 1900 one: 45000.75 drops its fraction and gives 2027-03-16, where the other
  // system gives 2023-03-15.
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
  EXPECT_EQ(r.sheets[0].rows[0][3], "true");
  EXPECT_FALSE(r.sheets[0].numeric[0][3]);
  EXPECT_EQ(r.sheets[0].rows[0][4], "");  // a formula saved without a computed value
  EXPECT_EQ(r.sheets[0].rows[1], (std::vector<std::string>{"2023-03-15", "1200", "x", "", ""}));
  EXPECT_EQ(r.sheets[0].numeric[1], (std::vector<bool>{false, true, false, false, false}));
  expect_sheet(r.sheets[1], {}, {}, {}, {});
}

// One sheet made in LibreOffice (loyers.fods: a formula column with a number, a text, an error
// and booleans, a date, a date with a time, [h]:mm durations, accents, a merged cell, a blank
// row), saved by it as xlsx and xls, and by SheetJS as xlsb (see make_loyers.sh).
const std::vector<std::string> kLoyersHeaders = {"Locataire", "Loyer", "Charges", "Total TTC", "Entrée",
                                                 "Durée",     "Payé",  "Libellé", "Contrôle"};
const Rows kLoyersRows = {
    {"Amélie Öztürk", "150000", "30000", "180000", "2024-03-05", "1.5", "true", "Amélie Öztürk – studio n°2", "1"},
    {"Kofi Mensah", "95000.5", "-1250", "190001", "2023-12-31", "0.25", "false", "", "0"},
    {"Résidence « Les Érables »", "", "", "370001", "1900-02-29", "100.75", "", "", "0.1"}};
const Flags kLoyersNumeric = {{false, true, true, true, false, true, false, false, true},
                              {false, true, true, true, false, true, false, false, true},
                              {false, false, false, true, false, true, false, false, true}};

TEST(ImportWorkbook, OneSheetSavedAsXlsxXlsAndXlsbReadsAlikeCellByCell) {
  // name is a std::string and not a const char*, so the comparison with "loyers.xls" below looks
  // at the text and not at the pointer.
  for (std::string name : {"loyers.xlsx", "loyers.xls", "loyers.xlsb"}) {
    auto r = must_read(fixture(name));
    ASSERT_EQ(r.sheets.size(), 2u) << name;
    EXPECT_EQ(r.sheets[0].name, "Loyers") << name;
    // Copies, because the xls case changes one cell and the next file must be compared with the
    // unchanged table.
    Rows rows = kLoyersRows;
    Flags numeric = kLoyersNumeric;
    if (name == "loyers.xls") {
      // LibreOffice's xls writer caches 0 for a formula whose result is a text, and writes no
      // STRING record after it: the file holds no text to read there.
      rows[0][7] = "0";
      numeric[0][7] = true;
    }
    expect_sheet(r.sheets[0], kLoyersHeaders, rows, {2, 3, 5}, numeric);
    EXPECT_EQ(r.sheets[1].name, "Vide") << name;
    expect_sheet(r.sheets[1], {}, {}, {}, {});
  }
}

TEST(ImportWorkbook, ReadsAnXlsWhoseStreamLiesInTheMiniStream) {
  // Written by SheetJS: the whole file is 4 KiB, so its workbook stream is below the compound
  // file's cutoff and lives in the mini stream.
  ASSERT_LE(std::filesystem::file_size(fixture("mini.xls")), 4096u);
  auto r = must_read(fixture("mini.xls"));
  ASSERT_EQ(r.sheets.size(), 1u);
  EXPECT_EQ(r.sheets[0].name, "Feuil1");
  expect_sheet(r.sheets[0], {"Nom", "Loyer", "Payé", "Entrée"}, {{"Élodie", "1250.5", "true", "2024-03-05"}, {"Kwame", "-3", "false", ""}},
               {2, 3}, {{false, true, false, false}, {false, true, false, false}});
}

// ---- xlsb written record by record -----------------------------------------------------------

std::string varint(uint32_t v, int max) {
  std::string out;
  // Seven bits go into each byte, the lowest first, and the high bit says that another byte
  // follows. 131 is 0x83: its low seven bits are 3, with 1 left over, so the bytes are 0x83 0x01.
  // A value that needs more than max bytes would be cut: 2 bytes reach 16,383 and 4 reach
  // 268,435,455.
  for (int i = 0; i < max; ++i) {
    unsigned char b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out += static_cast<char>(b);
    if (!v) break;
  }
  return out;
}
std::string brt(uint32_t type, const std::string& body) { return varint(type, 2) + varint(static_cast<uint32_t>(body.size()), 4) + body; }
std::string le32(uint32_t v) {
  std::string s;
  put32(s, v);
  return s;
}
std::string le16(uint32_t v) {
  std::string s;
  put16(s, v);
  return s;
}
std::string le64(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return le32(static_cast<uint32_t>(bits)) + le32(static_cast<uint32_t>(bits >> 32));
}
std::string wide(std::u16string_view s) {
  std::string out = le32(static_cast<uint32_t>(s.size()));
  for (char16_t c : s) put16(out, c);
  return out;
}
// A cell: column, style, then the value; the short forms leave the column out.
std::string cell(uint32_t col, uint32_t style, const std::string& value) { return le32(col) + le32(style) + value; }
std::string short_cell(uint32_t style, const std::string& value) { return le32(style) + value; }
const std::string kNoFormula = le16(0) + le32(0) + le32(0);  // flags, then an empty formula

ZipEntries hand_xlsb(const std::string& sheet, bool date1904) {
  const std::string rels =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.bin"/>)"
      R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.bin"/>)"
      R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.bin"/></Relationships>)";
  const std::string root =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>)";
  // Record 153 carries the date system in the lowest bit of its first field. Record 156 ties the
  // sheet name Feuil1 to rId1, the id given to sheet1.bin above.
  std::string workbook = brt(131, "") + brt(153, le32(date1904 ? 1 : 0) + le32(0) + wide(u"")) + brt(143, "") +
                         brt(156, le32(0) + le32(1) + wide(u"rId1") + wide(u"Feuil1")) + brt(144, "") + brt(132, "");
  auto xf = [](uint32_t fmt) { return brt(47, le16(0xFFFF) + le16(fmt) + std::string(12, '\0')); };
  // Cell styles index the second list of formats, the one with three entries: 0 is plain, 1 is
  // format 14, a date, and 2 is format 164, a duration. The list of one entry before it must not
  // be counted. If it were, style 1 would be plain and the date cell would be read as a number.
  std::string styles = brt(278, "") + brt(615, le32(1)) + brt(44, le16(164) + wide(u"[h]:mm:ss")) + brt(616, "") +
                       brt(626, le32(1)) + xf(0) + brt(627, "") + brt(617, le32(3)) + xf(0) + xf(14) + xf(164) +
                       brt(618, "") + brt(279, "");
  std::string strings = brt(159, le32(1) + le32(1)) + brt(19, std::string(1, '\0') + wide(u"  Partagé  ")) + brt(160, "");
  return {{"_rels/.rels", root},
          {"xl/workbook.bin", workbook},
          {"xl/_rels/workbook.bin.rels", rels},
          {"xl/styles.bin", styles},
          {"xl/sharedStrings.bin", strings},
          {"xl/worksheets/sheet1.bin", brt(129, "") + brt(145, "") + sheet + brt(146, "") + brt(130, "")}};
}

std::string row_header(uint32_t row) { return brt(0, le32(row) + std::string(21, '\0')); }

TEST(ImportWorkbook, XlsbCellRecordsFormulasAndThe1904System) {
  TempDir dir;
  std::string headers = row_header(0);
  const char16_t* titles[] = {u"Partagé", u"Rk", u"Rk/100", u"Rk réel", u"Réel", u"Date", u"Durée",
                              u"Booléen", u"Erreur", u"F texte", u"F nombre", u"F booléen", u"F erreur"};
  for (uint32_t c = 0; c < 13; ++c) headers += brt(6, cell(c, 0, wide(titles[c])));
  const std::string values =
      row_header(2) + brt(7, cell(0, 0, le32(0))) + brt(2, cell(1, 0, le32((42u << 2) | 2))) +
      brt(2, cell(2, 0, le32((12345u << 2) | 3))) + brt(2, cell(3, 0, le32(0x40040000))) +
      brt(5, cell(4, 0, le64(1e-7))) + brt(5, cell(5, 1, le64(43538.75))) + brt(5, cell(6, 2, le64(1.5))) +
      brt(4, cell(7, 0, "\x01")) + brt(3, cell(8, 0, "\x07")) +
      brt(8, cell(9, 0, wide(u" résultat ") + kNoFormula)) + brt(9, cell(10, 0, le64(180000) + kNoFormula)) +
      brt(10, cell(11, 0, std::string(1, '\0') + kNoFormula)) + brt(11, cell(12, 0, "\x07" + kNoFormula)) +
      brt(1, cell(13, 0, ""));
  // The short forms take the column after the previous cell of the row.
  const std::string shorts = row_header(3) + brt(6, cell(0, 0, wide(u"x"))) + brt(13, short_cell(0, le32((7u << 2) | 2))) +
                             brt(15, short_cell(0, "\x01")) + brt(12, short_cell(0, "")) + brt(16, short_cell(2, le64(0.25))) +
                             brt(18, short_cell(0, le32(0))) + brt(17, short_cell(0, wide(u"é")));
  write_zip(dir / "records.xlsb", hand_xlsb(headers + values + shorts, true));
  auto r = must_read(dir / "records.xlsb");
  ASSERT_EQ(r.sheets.size(), 1u);
  EXPECT_EQ(r.sheets[0].name, "Feuil1");
  // In the second row the short cells follow "x" one by one: 7 in column 1, true in 2, a blank in
  // 3, 0.25 in 4, the shared string in 5 and "é" in 6. The blank has no value but still moves the
  // column on; without that, 0.25 would land in column 3.
  expect_sheet(r.sheets[0],
               {"Partagé", "Rk", "Rk/100", "Rk réel", "Réel", "Date", "Durée", "Booléen", "Erreur", "F texte", "F nombre",
                "F booléen", "F erreur"},
               {{"Partagé", "42", "123.45", "2.5", "0.0000001", "2023-03-15", "1.5", "true", "", "résultat", "180000",
                 "false", ""},
                {"x", "7", "true", "", "0.25", "Partagé", "é", "", "", "", "", "", ""}},
               {3, 4},
               {{false, true, true, true, true, false, true, false, false, false, true, false, false},
                {false, true, false, false, true, false, false, false, false, false, false, false, false}});
  // The same records in the 1900 system move the date.
  write_zip(dir / "records1900.xlsb", hand_xlsb(headers + values, false));
  // Serial 43538.75 counts from a start 1462 days earlier here, which turns 2023-03-15 into
  // 2019-03-14.
  EXPECT_EQ(must_read(dir / "records1900.xlsb").sheets[0].rows[0][5], "2019-03-14");
}

// ---- xls written record by record ------------------------------------------------------------

std::string biff(uint16_t type, const std::string& body) { return le16(type) + le16(static_cast<uint32_t>(body.size())) + body; }
std::string utf16(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) put16(out, c);
  return out;
}

// A version 3 compound file holding one stream named "Workbook" in regular sectors: the sector
// table in sector 0, the directory in sector 1, the stream from sector 2.
std::string compound_file(std::string stream) {
  if (stream.size() < 4096) stream.resize(4096, '\0');  // past the mini stream's cutoff
  const uint32_t n = static_cast<uint32_t>((stream.size() + 511) / 512);
  stream.resize(static_cast<size_t>(n) * 512, '\0');
  std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header += std::string(16, '\0');
  header += le16(0x3E) + le16(3) + le16(0xFFFE) + le16(9) + le16(6) + std::string(6, '\0');
  header += le32(0) + le32(1) + le32(1) + le32(0) + le32(4096) + le32(0xFFFFFFFE) + le32(0) + le32(0xFFFFFFFE) + le32(0);
  header += le32(0);
  // The header has 109 slots for the numbers of table sectors. The first, above, is sector 0; the
  // other 108 are marked free, which brings the header to 512 bytes.
  for (int i = 1; i < 109; ++i) header += le32(0xFFFFFFFF);
  std::string fat = le32(0xFFFFFFFD) + le32(0xFFFFFFFE);
  // Entry k of the table gives the sector after k. Stream sector i is at 2 + i, so its entry holds
  // 3 + i, and the last one ends the chain: with 8 sectors, 2 leads to 3 and 9 ends it. One table
  // sector has 128 entries, two of them taken, so the stream may have at most 126 sectors; the
  // resize below would cut off more.
  for (uint32_t i = 0; i < n; ++i) fat += le32(i + 1 < n ? 3 + i : 0xFFFFFFFE);
  fat.resize(512, '\xFF');
  auto entry = [](std::u16string_view name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
    std::string e = utf16(name);
    e.resize(64, '\0');
    e += le16(static_cast<uint32_t>(2 * (name.size() + 1)));
    e += static_cast<char>(type);
    e += '\x01';
    e += le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le32(child) + std::string(16 + 4 + 16, '\0') + le32(start) + le32(size) + le32(0);
    return e;
  };
  // The root's child is entry 1, the stream, which starts at sector 2. Its size is the padded one,
  // so zeros follow its last record.
  std::string dir = entry(u"Root Entry", 5, 1, 0xFFFFFFFE, 0) + entry(u"Workbook", 2, 0xFFFFFFFF, 2, n * 512);
  dir.resize(512, '\0');
  // The order fixes the sector numbers used above: the table is sector 0, the directory 1, and the
  // stream starts at 2.
  return header + fat + dir + stream;
}

TEST(ImportWorkbook, XlsFormulaResultsAndStringsContinuedAcrossRecords) {
  TempDir dir;
  const std::string bof_globals = biff(0x0809, le16(0x0600) + le16(0x0005) + std::string(12, '\0'));
  // The shared strings: "Alpha", then "Ünïcode" cut by a CONTINUE record after "Ün", the rest
  // written one byte a character.
  const std::string sst = biff(0x00FC, le32(2) + le32(2) + le16(5) + '\0' + "Alpha" + le16(7) + '\x01' + utf16(u"Ün")) +
                          biff(0x003C, std::string(1, '\0') + "\xEF" "code");
  auto sheet_record = [](uint32_t offset) { return biff(0x0085, le32(offset) + std::string(2, '\0') + '\x06' + '\0' + "Feuil1"); };
  const std::string globals_tail = sst + biff(0x000A, "");
  // The sheet record comes before the sheet and must hold its offset in the stream. The offset is
  // a field of fixed size, so a record built with 0 has the final length and can be measured
  // first.
  const size_t sheet_at = bof_globals.size() + sheet_record(0).size() + globals_tail.size();
  auto label = [](uint16_t row, uint16_t col, const std::string& latin1) {
    return biff(0x0204, le16(row) + le16(col) + le16(0) + le16(static_cast<uint32_t>(latin1.size())) + '\0' + latin1);
  };
  auto formula = [](uint16_t row, uint16_t col, const std::string& value, const std::string& tokens = "") {
    return biff(0x0006, le16(row) + le16(col) + le16(0) + value + le16(0) + le32(0) + le16(static_cast<uint32_t>(tokens.size())) + tokens);
  };
  // A formula result is 8 bytes, normally a double. With 0xFF 0xFF at the end it is something
  // else, and the first byte tells what: 0 a text in the record that follows, 1 a boolean, 2 an
  // error, 3 an empty text. The third byte holds the boolean or the error code.
  auto special = [](uint8_t kind, uint8_t v) { return std::string{static_cast<char>(kind), '\0', static_cast<char>(v), '\0', '\0', '\0', '\xFF', '\xFF'}; };
  // The text result declares 11 units, 6 in its own record (Éloïse) and 5 in the continuation,
  // which starts with a width flag of its own. Literals such as "Bool\xE9" "en" are split because
  // the e after the escape would be read as another hex digit.
  const std::string sheet =
      biff(0x0809, le16(0x0600) + le16(0x0010) + std::string(12, '\0')) + label(0, 0, "Libell\xE9") + label(0, 1, "Bool\xE9" "en") +
      label(0, 2, "Nombre") + label(0, 3, "Erreur") +
      // A text result in the STRING record after its formula, itself continued.
      formula(1, 0, special(0, 0)) + biff(0x0207, le16(11) + '\x01' + utf16(u"Éloïse")) + biff(0x003C, '\x01' + utf16(u" – T2")) +
      formula(1, 1, special(1, 1)) + formula(1, 2, le64(180000)) + formula(1, 3, special(2, 7)) +
      // LibreOffice's boolean: the formula TRUE() with 1 cached as a number.
      biff(0x00FD, le16(2) + le16(0) + le16(0) + le32(1)) + biff(0x00FD, le16(2) + le16(1) + le16(0) + le32(0)) +
      formula(2, 2, le64(1), "\x1D\x01") + formula(2, 3, special(3, 0)) + biff(0x000A, "");
  write_file(dir / "records.xls", compound_file(bof_globals + sheet_record(static_cast<uint32_t>(sheet_at)) + globals_tail + sheet));
  auto r = must_read(dir / "records.xls");
  ASSERT_EQ(r.sheets.size(), 1u);
  EXPECT_EQ(r.sheets[0].name, "Feuil1");
  expect_sheet(r.sheets[0], {"Libellé", "Booléen", "Nombre", "Erreur"}, {{"Éloïse – T2", "true", "180000", ""}, {"Ünïcode", "Alpha", "true", ""}},
               {2, 3}, {{false, false, true, false}, {false, false, false, false}});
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
    // The header, the first 512 bytes, stays whole, so the damage lies in what it points to. The
    // changed bytes follow a fixed pattern, the same in each run.
    for (size_t i = 512; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
    write_file(dir / "scrambled.xls", scrambled);
  }
  // A zip keeps its directory at the end, so half a file has lost it.
  write_file(dir / "truncated.xlsx", good.substr(0, good.size() / 2));
  write_file(dir / "protected.xlsx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(2000, '\0'));
  // b stands for ten times a, 100 characters: the expansion is small, so it is the DOCTYPE that
  // must be refused and not the size.
  const std::string doctype = R"(<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)";
  write_zip(dir / "doctype.xlsx",
            hand_xlsx({{"S", doctype + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&b;</t></is></c></row></sheetData></worksheet>)"}}));
  write_zip(dir / "doctype-plain.ods",
            {{"content.xml", R"(<?xml version="1.0"?><!DOCTYPE x><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"/>)"}});
  // XFD is the last column of a sheet; XFE is one past it.
  write_zip(dir / "beyond.xlsx", hand_xlsx({{"S", sheet_xml(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)")}}));
  // A sheet entry of a few megabytes that inflates past the limit of one entry, with a lie in
  // its header about its size.
  {
    auto entries = hand_xlsx({{"S", ""}});
    std::vector<RawEntry> raw;
    for (auto& [name, data] : entries) {
      if (name == "xl/worksheets/sheet1.xml") {
        std::string prefix = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData> )";
        // One deflate match yields at most 258 bytes, so limit / 258 + 1000 matches pass the limit
        // by about 258,000 bytes. The size declared in the header is 1000, so the limit has to be
        // applied to the bytes that really come out.
        raw.push_back({name, deflate_bomb(prefix, (kZipEntryInflateLimit / 258) + 1000), true, 1000});
      } else {
        raw.push_back({name, data});
      }
    }
    write_file(dir / "bomb.xlsx", raw_zip(raw));
    // The packed file must stay below the file limit, or it would be refused for its size before
    // it is unpacked.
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
                          // XFD1 makes the table 16,384 columns wide. The 999 rows below have one
                          // value each and would be padded to that width, about 16.4 million texts
                          // from 1001 values.
                          std::string rows = R"(<row r="1"><c r="A1"><v>1</v></c><c r="XFD1"><v>1</v></c></row>)";
                          for (int i = 2; i <= 1000; ++i) rows += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\"><v>1</v></c></row>";
                          return rows;
                        }())}}));

  // A compound file whose directory chain comes back on itself.
  {
    std::ifstream in(fixture("loyers.xls"), std::ios::binary);
    std::string xls((std::istreambuf_iterator<char>(in)), {});
    auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(xls[i]) | static_cast<unsigned char>(xls[i + 1]) << 8 |
                                                           static_cast<unsigned char>(xls[i + 2]) << 16 | static_cast<unsigned char>(xls[i + 3]) << 24); };
    uint32_t fat0 = at(0x4C), directory = at(0x30);
    std::string entry;
    put32(entry, directory);
    // The header comes before sector 0, so sector s starts at (s + 1) * 512, and an entry has 4
    // bytes. The directory sector now names itself as its successor; a reader that follows the
    // chain without a bound would not end.
    xls.replace((fat0 + 1) * 512 + 4 * directory, 4, entry);
    write_file(dir / "loop.xls", xls);
  }
  {
    std::ifstream in(fixture("loyers.xlsb"), std::ios::binary);
    std::string xlsb((std::istreambuf_iterator<char>(in)), {});
    write_file(dir / "cut.xlsb", xlsb.substr(0, xlsb.size() - 300));
  }
  // A sheet record that declares 128 MiB.
  write_zip(dir / "record.xlsb", hand_xlsb(row_header(0) + varint(6, 2) + varint(128u << 20, 4) + std::string(64, 'x'), false));
  // One cell whose text inflates to 300 MiB: refused once the text passes what a cell may hold,
  // long before the archive's limit.
  {
    auto entries = hand_xlsx({{"S", ""}});
    std::vector<RawEntry> raw;
    for (auto& [name, data] : entries) {
      if (name == "xl/worksheets/sheet1.xml") {
        std::string prefix = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>a)";
        // 300 MiB / 258 matches come to about 300 MiB, and this time the declared size agrees with
        // the content. The code differs from that of bomb.xlsx: unreadable, not too large.
        raw.push_back({name, deflate_bomb(prefix, (300ull << 20) / 258), true, 300u << 20});
      } else {
        raw.push_back({name, data});
      }
    }
    write_file(dir / "cell-bomb.xlsx", raw_zip(raw));
  }
  const std::vector<std::pair<const char*, const char*>> refused = {
      {"text.xlsx", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"cut.xls", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"scrambled.xls", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"loop.xls", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"truncated.xlsx", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"cut.xlsb", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"record.xlsb", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"protected.xlsx", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"doctype.xlsx", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"doctype-plain.ods", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"beyond.xlsx", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"cell-bomb.xlsx", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      {"spaces.ods", "INVARIANT:IMPORT_WORKBOOK_UNREADABLE"},
      // Past the limits of one import: the user is told to split the file.
      {"bomb.xlsx", "INVARIANT:IMPORT_WORKBOOK_TOO_LARGE"},
      {"repeats.ods", "INVARIANT:IMPORT_WORKBOOK_TOO_LARGE"},
      {"padding.xlsx", "INVARIANT:IMPORT_WORKBOOK_TOO_LARGE"},
  };
  for (const auto& [name, code] : refused) {
    auto a = read_workbook(dir / name);
    ASSERT_FALSE(a) << name;
    EXPECT_EQ(a.error(), code) << name;
  }

  {
    std::ofstream(dir / "big.xlsx", std::ios::binary);
  }
  // One byte past the limit is enough, and resizing an empty file avoids writing that much
  // content.
  std::filesystem::resize_file(dir / "big.xlsx", kImportFileLimit + 1);
  auto big = read_workbook(dir / "big.xlsx");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "INVARIANT:IMPORT_FILE_TOO_LARGE");
  auto missing = read_workbook(dir / "missing.xlsx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("IO:", 0), 0u) << missing.error();
}

TEST(ImportWorkbook, DecimalTextsAndSerialDates) {
  // No exponent may appear for these very large and very small numbers: 1e-7 gives 0.0000001 and
  // 1e20 is written out in full.
  const std::vector<std::pair<double, std::string>> numbers = {
      {42, "42"}, {42.5, "42.5"}, {-0.0, "0"}, {-3, "-3"}, {0.1, "0.1"}, {1234.5, "1234.5"},
      {123456789012345.6, "123456789012345.6"}, {1e15, "1000000000000000"}, {-1e15, "-1000000000000000"},
      {1e-7, "0.0000001"}, {1e20, "100000000000000000000"}, {-2.5e-3, "-0.0025"}};
  for (const auto& [x, text] : numbers) EXPECT_EQ(decimal_text(x), text) << x;
  // Serials 59, 60 and 61 step over the 29 February 1900 of Excel's calendar. 45356.604 loses its
  // fraction, and -5 is held at 1899-12-31, the date of serial 0. In the 1904 system 43538 is
  // 2023-03-15, the same day as 43538 + 1462 = 45000 in the 1900 one.
  const std::vector<std::tuple<double, bool, std::string>> dates = {
      {0, false, "1899-12-31"},    {1, false, "1900-01-01"},    {59, false, "1900-02-28"},
      {60, false, "1900-02-29"},   {61, false, "1900-03-01"},   {45000, false, "2023-03-15"},
      {45356.604, false, "2024-03-05"}, {-5, false, "1899-12-31"}, {2958465, false, "9999-12-31"},
      {0, true, "1904-01-01"},     {1, true, "1904-01-02"},     {43538, true, "2023-03-15"}};
  for (const auto& [s, d1904, text] : dates) EXPECT_EQ(serial_date_text(s, d1904), text) << s << " " << d1904;
}

}  // namespace
}  // namespace qm
