// OpenDocument spreadsheets (ods): content.xml parsed as one stream. Repeated rows and columns
// are expanded only where they hold a value, and the count of such cells is checked before any
// of them is expanded.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "import/workbook.h"
#include "import/zip_xml.h"

namespace qm {

namespace {

using import::parse_entry;
using import::xml_local;
using import::xml_namespace;
using import::XmlAttributes;
using import::XmlHandler;
using import::ZipArchive;

constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcExt = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
// The sink receives rows and columns as uint32_t, so this bounds both of them before the casts in
// close_row.
constexpr uint64_t kMaxRow = 0xFFFF'FFFFull;

AppError broken(std::string text) { return AppError::io(std::move(text)); }

// A missing, malformed, zero or overflowing count reads as 1, so a row or cell always moves the
// position on: "3" gives 3, while "3x" and "0" give 1.
uint64_t repeat_of(const char* v) {
  if (!v) return 1;
  uint64_t n = 0;
  auto [p, ec] = std::from_chars(v, v + std::strlen(v), n);
  if (ec != std::errc() || *p != '\0' || n == 0) return 1;
  return n;
}

// The whole string must be a number: "+1.5" gives 1.5 once the plus sign, which from_chars does
// not accept, is dropped, while "1.5 kg" is refused.
bool parse_double(const char* s, double& out) {
  if (!s) return false;
  std::string_view v(s);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && p == v.data() + v.size();
}

// One run of equal cells in the open row, kept unexpanded until close_row has checked the row's
// total against the limit.
struct PendingCell {
  uint64_t col;
  uint64_t repeat;
  CellValue value;
};

// Turns the element stream into sink calls. The start of a row or cell records its repeat count,
// describe reads the value from the attributes, text gathers the paragraphs, close_cell chooses
// between the two and close_row expands the row. Columns restart with each row and rows with each
// sheet, but cells_ runs on, so the limit covers all sheets together.
class ContentHandler : public XmlHandler {
 public:
  explicit ContentHandler(WorkbookSink& sink) : sink_(sink) {}

  Status start(const char* name, XmlAttributes a) override {
    auto n = xml_local(name);
    auto ns = xml_namespace(name);
    if (ns == kTable && n == "table") {
      // Only the outermost table is a sheet. A nested one just raises the depth, and its contents
      // are ignored until the depth is back at 1.
      if (++table_depth_ > 1) return {};
      const char* sheet = a.qualified(kTable, "name");
      row_ = 0;
      return sink_.begin_sheet(sheet ? sheet : "");
    }
    if (table_depth_ != 1) return {};
    if (in_cell_) {
      if (ns == kOffice && n == "annotation") ++annotation_;
      // The text of a cell's annotation must not end up in the value, so nothing below runs while
      // one is open.
      if (annotation_ > 0) return {};
      if (ns == kText && n == "p") {
        if (paragraphs_++ > 0) text_ += '\n';
        ++in_p_;
      } else if (ns == kText && in_p_ > 0) {
        // One element can stand for many spaces; at most 1024 are added so that a huge count
        // cannot allocate memory ahead of the size check.
        if (n == "s") text_.append(std::min<uint64_t>(repeat_of(a.qualified(kText, "c")), 1024), ' ');
        if (text_.size() > kCellTextLimit) return fail(broken("too much text in a cell"));
        else if (n == "tab") text_ += '\t';
        else if (n == "line-break") text_ += '\n';
      }
      return {};
    }
    if (ns == kTable && n == "table-row") {
      rows_repeat_ = repeat_of(a.qualified(kTable, "number-rows-repeated"));
      col_ = 0;
      row_cells_ = 0;
      pending_.clear();
      in_row_ = true;
    } else if (in_row_ && ns == kTable && (n == "table-cell" || n == "covered-table-cell")) {
      // Covered cells are opened too, because they occupy columns and skipping them would shift
      // the rest of the row to the left.
      in_cell_ = true;
      cols_repeat_ = repeat_of(a.qualified(kTable, "number-columns-repeated"));
      text_.clear();
      paragraphs_ = 0;
      annotation_ = 0;
      in_p_ = 0;
      value_ = describe(a);
    }
    return {};
  }

  Status end(const char* name) override {
    auto n = xml_local(name);
    auto ns = xml_namespace(name);
    if (ns == kTable && n == "table") {
      if (--table_depth_ > 0) return {};
      return sink_.end_sheet();
    }
    if (table_depth_ != 1) return {};
    if (in_cell_) {
      if (ns == kTable && (n == "table-cell" || n == "covered-table-cell")) {
        in_cell_ = false;
        return close_cell();
      }
      if (ns == kOffice && n == "annotation") --annotation_;
      else if (annotation_ == 0 && ns == kText && n == "p") --in_p_;
      return {};
    }
    if (in_row_ && ns == kTable && n == "table-row") {
      in_row_ = false;
      return close_row();
    }
    return {};
  }

  Status text(std::string_view s) override {
    if (in_cell_ && annotation_ == 0 && in_p_ > 0) text_.append(s);
    // Text can arrive in several pieces, so the limit applies to the accumulated size and not to
    // the single piece.
    if (text_.size() > kCellTextLimit) return fail(broken("too much text in a cell"));
    return {};
  }

 private:
  // The value that the cell's attributes give; a text value waits for the cell's paragraphs.
  CellValue describe(XmlAttributes a) {
    CellValue v;
    const char* ext = a.qualified(kCalcExt, "value-type");
    if (ext && std::string_view(ext) == "error") {
      v.kind = CellKind::Error;
      return v;
    }
    const char* type = a.qualified(kOffice, "value-type");
    std::string_view t = type ? type : "";
    if (t == "float" || t == "percentage" || t == "currency") {
      if (parse_double(a.qualified(kOffice, "value"), v.number)) v.kind = CellKind::Number;
    } else if (t == "date") {
      if (const char* d = a.qualified(kOffice, "date-value")) v = {CellKind::IsoDate, 0, false, d};
    } else if (t == "time") {
      if (const char* d = a.qualified(kOffice, "time-value")) v = {CellKind::IsoDuration, 0, false, d};
    } else if (t == "boolean") {
      const char* b = a.qualified(kOffice, "boolean-value");
      v = {CellKind::Boolean, 0, b && std::string_view(b) == "true", {}};
    } else if (t == "string") {
      v.kind = CellKind::Text;
      if (const char* s = a.qualified(kOffice, "string-value")) {
        v.text = s;
        has_string_value_ = true;
      } else {
        has_string_value_ = false;
      }
    } else {
      has_string_value_ = false;
    }
    if (v.kind != CellKind::Text) has_string_value_ = true;  // the paragraphs are not the value
    return v;
  }

  Status close_cell() {
    // A string-value attribute wins over the paragraphs, even when it is empty.
    if (value_.kind == CellKind::Text && !has_string_value_) value_.text = std::move(text_);
    else if (value_.kind == CellKind::Empty && !text_.empty()) value_ = {CellKind::Text, 0, false, std::move(text_)};
    if (value_.kind != CellKind::Empty) {
      if (col_ > kMaxRow) return fail(broken("column beyond the grid"));
      // The first test keeps a huge repeat out of the sum, so row_cells_ cannot wrap around.
      if (cols_repeat_ > kWorkbookCellLimit || (row_cells_ += cols_repeat_) > kWorkbookCellLimit)
        return fail(workbook_too_large());
      pending_.push_back({col_, cols_repeat_, std::move(value_)});
    }
    // Empty cells move the column as well: a blank repeated 5 times at the start of a row puts the
    // next cell at column 5.
    col_ += cols_repeat_;
    value_ = {};
    return {};
  }

  Status close_row() {
    if (!pending_.empty()) {
      uint64_t per_row = 0;
      for (const auto& c : pending_) {
        if (c.repeat > kWorkbookCellLimit || (per_row += c.repeat) > kWorkbookCellLimit)
          return fail(workbook_too_large());
      }
      // The total is settled before the first cell is sent: runs of 3 and 2 cells in a row
      // repeated 4 times need 5 * 4 = 20. cells_ stays within the limit, so the subtraction cannot
      // go below zero.
      if (rows_repeat_ > kWorkbookCellLimit || per_row * rows_repeat_ > kWorkbookCellLimit - cells_)
        return fail(workbook_too_large());
      if (row_ + rows_repeat_ - 1 > kMaxRow) return fail(broken("row beyond the grid"));
      cells_ += per_row * rows_repeat_;
      for (uint64_t r = 0; r < rows_repeat_; ++r) {
        for (const auto& c : pending_) {
          if (c.col + c.repeat - 1 > kMaxRow) return fail(broken("column beyond the grid"));
          for (uint64_t k = 0; k < c.repeat; ++k) {
            CellValue copy = c.value;
            if (auto s = sink_.cell(static_cast<uint32_t>(row_ + r), static_cast<uint32_t>(c.col + k), std::move(copy));
                !s)
              return s;
          }
        }
      }
    }
    // Rows without values advance the position too, so a blank row repeated 1000 times costs no
    // sink call but still pushes the next row 1000 down.
    row_ += rows_repeat_;
    pending_.clear();
    return {};
  }

  WorkbookSink& sink_;
  int table_depth_ = 0;
  bool in_row_ = false, in_cell_ = false;
  int annotation_ = 0, in_p_ = 0, paragraphs_ = 0;
  bool has_string_value_ = false;
  uint64_t row_ = 0, col_ = 0, rows_repeat_ = 1, cols_repeat_ = 1, cells_ = 0, row_cells_ = 0;
  std::string text_;
  CellValue value_;
  std::vector<PendingCell> pending_;
};

class OdsReader : public WorkbookReader {
 public:
  explicit OdsReader(std::unique_ptr<ZipArchive> zip) : zip_(std::move(zip)) {}
  bool date1904() const override { return false; }
  Status read(WorkbookSink& sink) override {
    // A new handler for each read starts the positions and the cell count from zero.
    ContentHandler handler(sink);
    return parse_entry(*zip_, "content.xml", handler);
  }

 private:
  std::unique_ptr<ZipArchive> zip_;
};

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_open_document(const std::string& path) {
  auto zip = ZipArchive::open(path);
  if (!zip) return fail(zip.error());
  // The entry may be absent, but when present it must name a spreadsheet. Only its start is
  // compared, so the spreadsheet-template type passes as well.
  if ((*zip)->has("mimetype")) {
    auto mime = (*zip)->read("mimetype");
    if (!mime) return fail(mime.error());
    if (mime->rfind("application/vnd.oasis.opendocument.spreadsheet", 0) != 0) return fail(broken("not a spreadsheet"));
  }
  if (!(*zip)->has("content.xml")) return fail(broken("no content"));
  return std::unique_ptr<WorkbookReader>(new OdsReader(std::move(*zip)));
}

}  // namespace qm
