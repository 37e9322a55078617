/*
 * Turns a template model into an xlsx workbook through libxlsxwriter and stages it before it takes
 * its place at the user's path. The target's extension and the model's texts are checked first,
 * then the sheets are laid out in memory, closing the workbook writes them to the staged file, and
 * the commit comes last. A column's index ties the sheets together: data column i takes its
 * drop-down from column i of the lists sheet. Any refused step ends the run with an error before
 * the commit.
 */
#include "import/template_writer.h"

#include <xlsxwriter.h>

#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "storage/user_files.h"

namespace qm {

namespace {

constexpr uint32_t kValidatedRows = 2000;  // data rows 2 to 2001 get the drop-down
constexpr lxw_color_t kRequiredFill = 0xA4602B;
constexpr lxw_color_t kOptionalFill = 0x0F3B2E;

AppError write_failed() { return invariant("IMPORT_TEMPLATE_WRITE_FAILED"); }

// The workbook owns the formats it hands out and frees them with itself, so they are neither freed
// here nor shared with another workbook.
lxw_format* header_format(lxw_workbook* wb, lxw_color_t fill) {
  lxw_format* f = workbook_add_format(wb);
  format_set_bold(f);
  format_set_font_color(f, LXW_COLOR_WHITE);
  format_set_text_wrap(f);
  format_set_bottom(f, LXW_BORDER_THIN);
  format_set_pattern(f, LXW_PATTERN_SOLID);
  format_set_bg_color(f, fill);
  return f;
}

lxw_format* number_format(lxw_workbook* wb, const std::string& code) {
  lxw_format* f = workbook_add_format(wb);
  format_set_num_format(f, code.c_str());
  return f;
}

// "@", "0" and "General" are formats built into the xlsx format: referred to by their index.
lxw_format* builtin_format(lxw_workbook* wb, uint8_t index) {
  lxw_format* f = workbook_add_format(wb);
  format_set_num_format_index(f, index);
  return f;
}

// Lays the model out; false when the writer refuses any step.
bool lay_out(lxw_workbook* wb, const ImportTemplateModel& model) {
  lxw_format* required = header_format(wb, kRequiredFill);
  lxw_format* optional = header_format(wb, kOptionalFill);
  lxw_format* text = builtin_format(wb, 49);     // "@"
  lxw_format* integer = builtin_format(wb, 1);   // "0"
  lxw_format* number = builtin_format(wb, 0);    // "General"
  lxw_format* date = number_format(wb, model.date_format.value_or("dd/mm/yyyy"));
  lxw_format* wrap = workbook_add_format(wb);
  format_set_text_wrap(wrap);
  const std::string lists_name = model.lists_name.value_or("Lists");

  lxw_worksheet* data = workbook_add_worksheet(wb, model.data.name.c_str());
  // The library answers null for a name xlsx does not accept, such as one over 31 characters or
  // one already used by another sheet in any letter case.
  if (!data) return false;
  const auto& columns = model.data.columns;
  // Checked before the indexes are narrowed to the 16-bit lxw_col_t, where index 65536 would
  // become column 0 again.
  if (columns.size() > LXW_COL_MAX) return false;
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto& column = columns[i];
    auto c = static_cast<lxw_col_t>(i);
    if (worksheet_write_string(data, 0, c, column.header.c_str(), column.required ? required : optional) != LXW_NO_ERROR)
      return false;
    // Any other kind falls back to text, under which a typed 00123 keeps its zeros.
    lxw_format* cells = column.kind == "date"      ? date
                        : column.kind == "number"  ? number
                        : column.kind == "integer" ? integer
                                                   : text;
    // The format is the default of cells still to be filled in; the header cell keeps the one it
    // was written with.
    if (worksheet_set_column(data, c, c, column.width.value_or(16), cells) != LXW_NO_ERROR) return false;
    // An empty list gets no drop-down, as its range would end at row 0; the column then takes free
    // entry.
    if (column.list && !column.list->empty()) {
      std::string formula = list_source_formula(lists_name, c, column.list->size());
      lxw_data_validation dv{};
      dv.validate = LXW_VALIDATION_TYPE_LIST_FORMULA;
      dv.value_formula = formula.data();
      if (worksheet_data_validation_range(data, 1, c, kValidatedRows, c, &dv) != LXW_NO_ERROR) return false;
    }
  }
  worksheet_freeze_panes(data, 1, 0);
  if (worksheet_set_row(data, 0, 32.25, nullptr) != LXW_NO_ERROR) return false;

  // Both explanatory sheets share this layout; the flag only widens the fifth column of the
  // instructions.
  auto table = [&](const TemplateTable& t, bool instructions) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, t.name.c_str());
    if (!ws) return false;
    if (t.headers.size() > LXW_COL_MAX) return false;
    for (size_t i = 0; i < t.headers.size(); ++i) {
      auto c = static_cast<lxw_col_t>(i);
      if (worksheet_write_string(ws, 0, c, t.headers[i].c_str(), optional) != LXW_NO_ERROR) return false;
      if (worksheet_set_column(ws, c, c, instructions && i == 4 ? 70 : 22, nullptr) != LXW_NO_ERROR) return false;
    }
    // The header takes row 0, so one row fewer fits than in the lists sheet, which has no header
    // and is checked with > instead.
    if (t.rows.size() >= LXW_ROW_MAX) return false;
    for (size_t r = 0; r < t.rows.size(); ++r) {
      if (t.rows[r].size() > LXW_COL_MAX) return false;
      for (size_t i = 0; i < t.rows[r].size(); ++i) {
        if (t.rows[r][i].empty()) continue;
        if (worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(i), t.rows[r][i].c_str(),
                                   wrap) != LXW_NO_ERROR)
          return false;
      }
    }
    worksheet_freeze_panes(ws, 1, 0);
    return true;
  };
  // Sheets appear in the order they are added. The data sheet comes first and is the one shown on
  // opening, which lets the lists sheet be hidden.
  if (!table(model.instructions, true) || !table(model.example, false)) return false;

  lxw_worksheet* lists = workbook_add_worksheet(wb, lists_name.c_str());
  if (!lists) return false;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i].list) continue;
    const auto& values = *columns[i].list;
    if (values.size() > LXW_ROW_MAX) return false;
    // Value r lands in sheet row r + 1 with no heading above it, matching the formula's range from
    // row 1 to the list's size.
    for (size_t r = 0; r < values.size(); ++r) {
      if (worksheet_write_string(lists, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(i), values[r].c_str(),
                                 nullptr) != LXW_NO_ERROR)
        return false;
    }
  }
  worksheet_hide(lists);
  return true;
}

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

// Texts with a NUL byte would be cut short silently by the writer's C interface.
bool model_has_nul(const ImportTemplateModel& m) {
  if (has_nul(m.data.name) || (m.lists_name && has_nul(*m.lists_name)) || (m.date_format && has_nul(*m.date_format)))
    return true;
  // A column's kind is left out: it is only compared, never passed to the writer.
  for (const auto& c : m.data.columns) {
    if (has_nul(c.header)) return true;
    if (c.list)
      for (const auto& v : *c.list)
        if (has_nul(v)) return true;
  }
  for (const TemplateTable* t : {&m.instructions, &m.example}) {
    if (has_nul(t->name)) return true;
    for (const auto& h : t->headers)
      if (has_nul(h)) return true;
    for (const auto& row : t->rows)
      for (const auto& v : row)
        if (has_nul(v)) return true;
  }
  return false;
}

}  // namespace

std::string column_letters(uint32_t col) {
  std::string out;
  // One-based and widened first: the highest uint32_t plus one would otherwise wrap to 0 and give
  // no letters.
  uint64_t n = static_cast<uint64_t>(col) + 1;
  while (n > 0) {
    // There is no zero digit, hence the n - 1. Column 27: n = 28 gives 'B' and leaves 1, which
    // gives 'A' in front: "AB".
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return out;
}

std::string list_source_formula(const std::string& lists_sheet, uint32_t col, size_t count) {
  std::string quoted;
  for (char ch : lists_sheet) {
    quoted += ch;
    if (ch == '\'') quoted += '\'';
  }
  std::string letters = column_letters(col);
  // For a sheet "Owner's lists", column 2 and 5 values: ='Owner''s lists'!$C$1:$C$5. The $ signs
  // keep the range from shifting between the validated rows.
  return "='" + quoted + "'!$" + letters + "$1:$" + letters + "$" + std::to_string(count);
}

Result<int64_t> write_import_template(const std::string& path, const ImportTemplateModel& model) {
  std::filesystem::path target(path);
  if (ascii_upper(target.extension().string()) != ".XLSX") return fail(invariant("TEMPLATE_TARGET_EXTENSION"));
  if (model_has_nul(model)) return fail(write_failed());
  // The workbook is saved into the temporary file of the one writer of files at a user's path,
  // which refuses a link, a folder, a FIFO or a file of the database before anything is written.
  int64_t size = 0;
  auto staged = StagedUserFile::stage_with(target, [&](const std::filesystem::path& temp) -> Status {
    lxw_workbook* wb = workbook_new(temp.c_str());
    if (!wb) return fail(write_failed());
    if (!lay_out(wb, model)) {
      // Closing would save a half-laid workbook: free it without writing.
      lxw_workbook_free(wb);
      return fail(write_failed());
    }
    // Closing writes the file and frees the workbook even when it fails, so wb must not be freed
    // or used after this.
    if (workbook_close(wb) != LXW_NO_ERROR) return fail(write_failed());
    std::error_code ec;
    // Measured only now, since the file is complete once the workbook is closed.
    auto bytes = std::filesystem::file_size(temp, ec);
    if (ec) return fail(AppError::io(ec.message()));
    size = static_cast<int64_t>(bytes);
    return {};
  });
  if (!staged) return fail(staged.error());
  if (auto r = staged->commit(); !r) return fail(r.error());
  return size;
}

}  // namespace qm
