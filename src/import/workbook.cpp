// The sheet tables of an import workbook: the format chosen by the extension (or tried in turn),
// the cells converted to texts, blank rows skipped, the first row as headers.
#include "import/workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <vector>

#include "base/text.h"
#include "import/text_file.h"
#include "storage/user_files.h"

namespace qm {

namespace {

AppError unreadable() { return invariant("IMPORT_WORKBOOK_UNREADABLE"); }

bool is_too_large(const AppError& e) { return e == workbook_too_large(); }

// Year, month and day of a count of days from 1970-01-01 (proleptic Gregorian calendar).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

std::string two(unsigned v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); }

std::string first_chars(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    size_t len = utf8_sequence_length(s, i);
    i += len == 0 ? 1 : len;
    ++count;
  }
  return std::string(s.substr(0, i));
}

// Collects the cells of one sheet, then builds its table.
class TableSink : public WorkbookSink {
 public:
  explicit TableSink(bool date1904) : date1904_(date1904) {}

  std::vector<WorkbookSheet> sheets;

  Status begin_sheet(std::string name) override {
    sheets.push_back({});
    sheets.back().name = std::move(name);
    cells_.clear();
    ordered_ = true;
    return {};
  }

  Status cell(uint32_t row, uint32_t col, CellValue&& value) override {
    if (value.kind == CellKind::Empty) return {};
    if (++non_empty_ > kWorkbookCellLimit) return fail(workbook_too_large());
    CellText t = cell_text(value, date1904_);
    text_bytes_ += t.text.size();
    if (text_bytes_ > kWorkbookAnswerTextLimit) return fail(workbook_too_large());
    if (!cells_.empty() && (cells_.back().row > row || (cells_.back().row == row && cells_.back().col >= col)))
      ordered_ = false;
    cells_.push_back({row, col, std::move(t.text), t.numeric});
    return {};
  }

  Status end_sheet() override {
    if (cells_.empty()) return {};
    if (!ordered_) {
      std::stable_sort(cells_.begin(), cells_.end(),
                       [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    }
    uint32_t first_col = UINT32_MAX, last_col = 0;
    for (const auto& c : cells_) {
      first_col = std::min(first_col, c.col);
      last_col = std::max(last_col, c.col);
    }
    const size_t width = static_cast<size_t>(last_col - first_col) + 1;
    WorkbookSheet& sheet = sheets.back();
    bool have_headers = false;
    std::vector<std::string> texts;
    std::vector<bool> flags;
    for (size_t i = 0; i < cells_.size();) {
      uint32_t row = cells_[i].row;
      size_t j = i;
      bool any = false;
      while (j < cells_.size() && cells_[j].row == row) {
        if (!cells_[j].text.empty()) any = true;
        ++j;
      }
      if (any) {
        answer_cells_ += width;
        if (answer_cells_ > kWorkbookAnswerCellLimit) return fail(workbook_too_large());
        texts.assign(width, std::string());
        flags.assign(width, false);
        // A cell given twice keeps its last value: the later one overwrites.
        for (size_t k = i; k < j; ++k) {
          texts[cells_[k].col - first_col] = std::move(cells_[k].text);
          flags[cells_[k].col - first_col] = cells_[k].numeric;
        }
        if (!have_headers) {
          sheet.headers = std::move(texts);
          have_headers = true;
        } else {
          sheet.rows.push_back(std::move(texts));
          sheet.numeric.push_back(std::move(flags));
          sheet.lines.push_back(static_cast<int64_t>(row) + 1);
        }
        texts = {};
        flags = {};
      }
      i = j;
    }
    cells_.clear();
    cells_.shrink_to_fit();
    return {};
  }

 private:
  struct Cell {
    uint32_t row, col;
    std::string text;
    bool numeric;
  };
  bool date1904_;
  std::vector<Cell> cells_;
  bool ordered_ = true;
  uint64_t non_empty_ = 0, text_bytes_ = 0, answer_cells_ = 0;
};

}  // namespace

AppError workbook_too_large() { return invariant("IMPORT_WORKBOOK_TOO_LARGE"); }

NumberFormatClass builtin_number_format_class(int id) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58) || id == 45 || id == 47)
    return NumberFormatClass::Date;
  if (id == 46) return NumberFormatClass::Duration;
  return NumberFormatClass::Number;
}

NumberFormatClass classify_number_format(std::string_view code) {
  bool date = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == ';') break;
    if (c == '"') {
      auto close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      auto close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      std::string_view inside = code.substr(i + 1, close - i - 1);
      bool elapsed = !inside.empty();
      for (char x : inside) {
        char l = static_cast<char>(x | 0x20);
        if (l != 'h' && l != 'm' && l != 's') elapsed = false;
      }
      if (elapsed) return NumberFormatClass::Duration;
      i = close;
    } else {
      char l = static_cast<char>(c | 0x20);
      if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') date = true;
    }
  }
  return date ? NumberFormatClass::Date : NumberFormatClass::Number;
}

CellKind number_cell_kind(NumberFormatClass c) {
  return c == NumberFormatClass::Date ? CellKind::Date : c == NumberFormatClass::Duration ? CellKind::Duration : CellKind::Number;
}

void append_utf16le(std::string& out, const unsigned char* p, size_t units) {
  for (size_t i = 0; i < units; ++i) {
    char32_t u = static_cast<char32_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      char32_t lo = static_cast<char32_t>(p[2 * i + 2] | (p[2 * i + 3] << 8));
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    append_utf8(out, u);
  }
}

std::string decimal_text(double x) {
  if (!std::isfinite(x)) return {};
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) return std::to_string(static_cast<int64_t>(x));
  char buf[400];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (ec != std::errc()) return {};
  return std::string(buf, p);
}

std::string serial_date_text(double serial, bool date1904) {
  double f = std::isnan(serial) || serial < 0 ? 0 : std::floor(serial);
  auto d = static_cast<int64_t>(std::min(f, 1e9));
  if (!date1904 && d == 60) return "1900-02-29";
  int64_t days;  // from 1970-01-01
  if (date1904) days = d - 24107;
  else if (d < 60) days = d - 25568;  // d = 0 is 1899-12-31
  else days = d - 25569;
  int64_t y = 0;
  unsigned m = 0, dd = 0;
  civil_from_days(days, y, m, dd);
  std::string year = std::to_string(y);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year + "-" + two(m) + "-" + two(dd);
}

CellText cell_text(const CellValue& v, bool date1904) {
  switch (v.kind) {
    case CellKind::Number: {
      std::string t = decimal_text(v.number);
      return {t, !t.empty()};
    }
    case CellKind::Duration: {
      std::string t = decimal_text(v.number);
      return {t, !t.empty()};
    }
    case CellKind::Text:
      return {std::string(trim_unicode(v.text)), false};
    case CellKind::Boolean:
      return {v.boolean ? "true" : "false", false};
    case CellKind::Date:
      return {serial_date_text(v.number, date1904), false};
    case CellKind::IsoDate:
      return {first_chars(v.text, 10), false};
    case CellKind::IsoDuration:
      return {v.text, false};
    case CellKind::Error:
    case CellKind::Empty:
      break;
  }
  return {};
}

Result<std::unique_ptr<WorkbookReader>> open_workbook(const std::string& path, WorkbookFormat format) {
  switch (format) {
    case WorkbookFormat::OfficeOpenXml:
      return open_office_open_xml(path);
    case WorkbookFormat::OpenDocument:
      return open_open_document(path);
    case WorkbookFormat::LegacyExcel:
      return open_legacy_excel(path);
    case WorkbookFormat::Xlsb:
      return open_xlsb(path);
  }
  return fail(AppError::io("unknown format"));
}

Result<ReadImportWorkbookResult> read_import_workbook(const std::string& path) {
  // Opened without blocking and only when it is a regular file; the readers reopen this very
  // file through its descriptor.
  auto opened = OpenedUserFile::open(path);
  if (!opened) return fail(opened.error());
  const uint64_t size = opened->size();
  if (size > kImportFileLimit) return fail(invariant("IMPORT_FILE_TOO_LARGE"));
  const std::string source = opened->reopen_path();
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::vector<WorkbookFormat> order;
  if (ext == "xlsx" || ext == "xlsm" || ext == "xlam") order = {WorkbookFormat::OfficeOpenXml};
  else if (ext == "xlsb") order = {WorkbookFormat::Xlsb};
  else if (ext == "xls" || ext == "xla") order = {WorkbookFormat::LegacyExcel};
  else if (ext == "ods") order = {WorkbookFormat::OpenDocument};
  else
    order = {WorkbookFormat::LegacyExcel, WorkbookFormat::OfficeOpenXml, WorkbookFormat::Xlsb,
             WorkbookFormat::OpenDocument};
  std::unique_ptr<WorkbookReader> reader;
  bool too_large = false;
  for (auto format : order) {
    auto workbook = open_workbook(source, format);
    if (workbook) {
      reader = std::move(*workbook);
      break;
    }
    too_large = too_large || is_too_large(workbook.error());
  }
  if (!reader) return fail(too_large ? workbook_too_large() : unreadable());
  TableSink sink(reader->date1904());
  if (auto read = reader->read(sink); !read) return fail(is_too_large(read.error()) ? workbook_too_large() : unreadable());
  return ReadImportWorkbookResult{std::move(sink.sheets), static_cast<int64_t>(size)};
}

}  // namespace qm
