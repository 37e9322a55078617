// Reading the workbooks chosen for an import: one reader per format, each handing the cells of
// every sheet, in the workbook's order, to a sink; and the sheet tables built from those cells.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "wire/records/import_files.h"

namespace qm {

// The limits that keep a hostile workbook from exhausting the machine. Inflated sizes are
// counted while inflating, never taken from the archive's headers.
// Reading stops as soon as a count passes its limit.
inline constexpr uint64_t kZipEntryInflateLimit = 256ull << 20;  // one entry: 256 MiB
inline constexpr uint64_t kZipTotalInflateLimit = 512ull << 20;  // every entry of a workbook: 512 MiB
inline constexpr uint64_t kCellTextLimit = 1ull << 20;  // one cell's text: 1 MiB (Excel holds 32,767 characters)
inline constexpr uint64_t kXmlTokenLimit = 16ull << 20;  // XML read without a single element or text event
inline constexpr uint64_t kWorkbookCellLimit = 5'000'000;      // non-empty cells, repeats expanded
inline constexpr uint64_t kWorkbookAnswerCellLimit = 10'000'000;  // texts of the answer, padding included
inline constexpr uint64_t kWorkbookAnswerTextLimit = 256ull << 20;  // bytes of cell text in the answer

enum class CellKind {
  Empty,
  Number,       // `number`
  Text,         // `text`
  Boolean,      // `boolean`
  Date,         // `number`: a serial date (with or without a time of day)
  Duration,     // `number`: a serial duration in days
  IsoDate,      // `text`: an ISO 8601 date or date-time
  IsoDuration,  // `text`: an ISO 8601 duration
  Error,        // a formula error (#DIV/0! and the like)
};

struct CellValue {
  CellKind kind = CellKind::Empty;
  double number = 0;
  bool boolean = false;
  std::string text;
};

// A cell's text and numeric flag as the sheet tables give them.
struct CellText {
  std::string text;
  bool numeric = false;
};
CellText cell_text(const CellValue& v, bool date1904);

// What a number format makes of a number: a plain number, a date (with or without a time of day)
// or an elapsed duration.
enum class NumberFormatClass { Number, Date, Duration };
// The built-in formats of the Excel formats, by their identifiers.
NumberFormatClass builtin_number_format_class(int id);
// Reads the first section of a format code: quoted text, escaped and padding characters and
// bracketed colours or locales are skipped; elapsed-time brackets ("[h]") make a duration, and
// any of the letters y, m, d, h, s outside them make a date.
NumberFormatClass classify_number_format(std::string_view code);
CellKind number_cell_kind(NumberFormatClass c);

// Appends `units` UTF-16LE code units at `p` as UTF-8; a lone surrogate becomes U+FFFD.
void append_utf16le(std::string& out, const unsigned char* p, size_t units);

// The refusal of a workbook past the limits of what one import reads (cells, text, inflated
// size): the user is told to split the file.
AppError workbook_too_large();

// Plain decimal text of a double: whole values below 1e15 as integers, others the shortest text
// that reads back as the same value, never with an exponent.
std::string decimal_text(double x);
// "YYYY-MM-DD" of a serial date in the 1900 system (with its 29 February 1900) or the 1904 one.
std::string serial_date_text(double serial, bool date1904);

// Receives the cells of a workbook. Rows come in any order; a cell given twice keeps its last
// value. Returning an error stops the reading.
class WorkbookSink {
 public:
  virtual ~WorkbookSink() = default;
  virtual Status begin_sheet(std::string name) = 0;
  // Zero-based row and column.
  virtual Status cell(uint32_t row, uint32_t col, CellValue&& value) = 0;
  virtual Status end_sheet() = 0;
};

enum class WorkbookFormat { OfficeOpenXml, Xlsb, LegacyExcel, OpenDocument };

class WorkbookReader {
 public:
  virtual ~WorkbookReader() = default;
  virtual bool date1904() const = 0;
  // Every sheet in order: begin, its cells, end.
  virtual Status read(WorkbookSink& sink) = 0;
};

// Opens the file in one format; any failure is an error whose text is the reader's own.
Result<std::unique_ptr<WorkbookReader>> open_workbook(const std::string& path, WorkbookFormat format);
Result<std::unique_ptr<WorkbookReader>> open_office_open_xml(const std::string& path);
Result<std::unique_ptr<WorkbookReader>> open_open_document(const std::string& path);
Result<std::unique_ptr<WorkbookReader>> open_legacy_excel(const std::string& path);
Result<std::unique_ptr<WorkbookReader>> open_xlsb(const std::string& path);

// Reads every sheet of the workbook at `path` into tables of texts. "IMPORT_FILE_TOO_LARGE" above
// the import limit; "IMPORT_WORKBOOK_TOO_LARGE" past the limits of cells, text or inflated size;
// "IMPORT_WORKBOOK_UNREADABLE" when no format opens it or a sheet fails otherwise.
Result<ReadImportWorkbookResult> read_import_workbook(const std::string& path);

}  // namespace qm
