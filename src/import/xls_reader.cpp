// Legacy Excel workbooks (xls, xla) through FreeXL. FreeXL gives dates as ISO texts, and
// formula cells as empty cells.
#include <freexl.h>

#include "import/workbook.h"

namespace qm {

namespace {

AppError broken(int code) { return AppError::io("legacy workbook error " + std::to_string(code)); }

// Cells that FreeXL allocates for the sheets at open, past which the file is refused before it
// is loaded.
constexpr uint64_t kAllocatedCellLimit = 20'000'000;

class XlsReader : public WorkbookReader {
 public:
  XlsReader(const void* handle, bool date1904) : handle_(handle), date1904_(date1904) {}
  ~XlsReader() override { freexl_close(handle_); }
  bool date1904() const override { return date1904_; }

  Status read(WorkbookSink& sink) override {
    unsigned int count = 0;
    if (int rc = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count); rc != FREEXL_OK) return fail(broken(rc));
    for (unsigned short i = 0; i < count; ++i) {
      const char* name = nullptr;
      if (int rc = freexl_get_worksheet_name(handle_, i, &name); rc != FREEXL_OK) return fail(broken(rc));
      if (auto s = sink.begin_sheet(name ? name : ""); !s) return s;
      if (int rc = freexl_select_active_worksheet(handle_, i); rc != FREEXL_OK) return fail(broken(rc));
      unsigned int rows = 0;
      unsigned short cols = 0;
      if (int rc = freexl_worksheet_dimensions(handle_, &rows, &cols); rc != FREEXL_OK) return fail(broken(rc));
      for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
          FreeXL_CellValue cell;
          if (int rc = freexl_get_cell_value(handle_, r, c, &cell); rc != FREEXL_OK) return fail(broken(rc));
          CellValue v;
          switch (cell.type) {
            case FREEXL_CELL_INT:
              v.kind = CellKind::Number;
              v.number = cell.value.int_value;
              break;
            case FREEXL_CELL_DOUBLE:
              v.kind = CellKind::Number;
              v.number = cell.value.double_value;
              break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
              v.kind = CellKind::Text;
              v.text = cell.value.text_value ? cell.value.text_value : "";
              break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
              v.kind = CellKind::IsoDate;
              v.text = cell.value.text_value ? cell.value.text_value : "";
              break;
            case FREEXL_CELL_TIME:
              // A time of day alone: FreeXL gives "HH:MM:SS", kept as that text.
              v.kind = CellKind::Text;
              v.text = cell.value.text_value ? cell.value.text_value : "";
              break;
            default:
              continue;
          }
          if (auto s = sink.cell(r, c, std::move(v)); !s) return s;
        }
      }
      if (auto s = sink.end_sheet(); !s) return s;
    }
    return {};
  }

 private:
  const void* handle_;
  bool date1904_;
};

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_legacy_excel(const std::string& path) {
  // A first look without the cells: a protected workbook, or sheets whose declared size would
  // have FreeXL allocate more than the limit, are refused before anything is loaded.
  {
    const void* info = nullptr;
    int rc = freexl_open_info(path.c_str(), &info);
    if (rc != FREEXL_OK) {
      if (info) freexl_close(info);
      return fail(broken(rc));
    }
    unsigned int password = 0, count = 0;
    freexl_get_info(info, FREEXL_BIFF_PASSWORD, &password);
    freexl_get_info(info, FREEXL_BIFF_SHEET_COUNT, &count);
    uint64_t cells = 0;
    for (unsigned short i = 0; i < count; ++i) {
      unsigned int rows = 0;
      unsigned short cols = 0;
      if (freexl_select_active_worksheet(info, i) == FREEXL_OK && freexl_worksheet_dimensions(info, &rows, &cols) == FREEXL_OK)
        cells += static_cast<uint64_t>(rows) * cols;
    }
    freexl_close(info);
    if (password == FREEXL_BIFF_OBFUSCATED) return fail(AppError::io("protected workbook"));
    if (cells > kAllocatedCellLimit) return fail(AppError::io("too many cells"));
  }
  const void* handle = nullptr;
  int rc = freexl_open(path.c_str(), &handle);
  if (rc != FREEXL_OK) {
    if (handle) freexl_close(handle);
    return fail(broken(rc));
  }
  unsigned int mode = 0;
  freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &mode);
  return std::unique_ptr<WorkbookReader>(new XlsReader(handle, mode == FREEXL_BIFF_DATEMODE_1904));
}

}  // namespace qm
