// xlsb workbooks: the zip package of xlsx with its parts written as BIFF12 records. The workbook
// part lists the sheets (and the date system), the styles part gives the number format of every
// cell format, the shared strings part the strings, and each sheet part its rows and cells, read
// as a stream. Formula cells give the value cached with them.
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "import/little_endian.h"
#include "import/ooxml_parts.h"
#include "import/workbook.h"
#include "import/zip_xml.h"

namespace qm {

namespace {

using import::folder_of;
using import::parse_entry;
using import::RelsHandler;
using import::rels_of;
using import::resolve_target;
using import::type_is;
using import::ZipArchive;

AppError broken(std::string text) { return AppError::io("xlsb workbook: " + std::move(text)); }

// No record of a workbook comes near this: a cell of 32,767 characters takes 64 KiB.
constexpr uint32_t kMaxRecordSize = 4u << 20;
constexpr uint32_t kMaxRows = 1'048'576;
constexpr uint32_t kMaxCols = 16'384;

enum : uint32_t {
  kRowHdr = 0,
  kCellBlank = 1,
  kCellRk = 2,
  kCellError = 3,
  kCellBool = 4,
  kCellReal = 5,
  kCellSt = 6,
  kCellIsst = 7,
  kFmlaString = 8,
  kFmlaNum = 9,
  kFmlaBool = 10,
  kFmlaError = 11,
  kShortBlank = 12,
  kShortRk = 13,
  kShortError = 14,
  kShortBool = 15,
  kShortReal = 16,
  kShortSt = 17,
  kShortIsst = 18,
  kSstItem = 19,
  kFmt = 44,
  kXf = 47,
  kBeginSheetData = 145,
  kEndSheetData = 146,
  kWbProp = 153,
  kBundleSh = 156,
  kBeginCellXfs = 617,
  kEndCellXfs = 618,
};

using little_endian::f64;
using little_endian::u32;

double rk_value(uint32_t rk) {
  double v;
  if (rk & 0x02) {
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 0x01) ? v / 100 : v;
}

// An XLWideString at `offset`: a count of UTF-16 units on 4 bytes, then the units. False when it
// does not fit in the record.
bool wide_string(const unsigned char* d, size_t n, size_t offset, std::string& out, size_t* end = nullptr) {
  if (offset + 4 > n) return false;
  uint32_t cch = u32(d + offset);
  if (cch > (n - offset - 4) / 2) return false;
  append_utf16le(out, d + offset + 4, cch);
  if (end) *end = offset + 4 + 2 * static_cast<size_t>(cch);
  return true;
}

using RecordHandler = std::function<Status(uint32_t type, const unsigned char* data, size_t size)>;

// Cuts the bytes of a part, chunk by chunk, into records: a type of one or two bytes and a size
// of one to four, seven bits a byte with the high bit saying that another follows.
class RecordStream {
 public:
  explicit RecordStream(RecordHandler handler) : handler_(std::move(handler)) {}

  Status feed(std::string_view chunk) {
    if (done_) return {};
    buf_.append(chunk);
    size_t pos = 0;
    for (;;) {
      const auto* p = reinterpret_cast<const unsigned char*>(buf_.data());
      size_t i = pos;
      uint32_t type = 0, size = 0;
      if (!varint(p, i, 2, type) || !varint(p, i, 4, size)) break;
      if (size > kMaxRecordSize) return fail(broken("record too large"));
      if (buf_.size() - i < size) break;
      if (auto s = handler_(type, p + i, size); !s) return s;
      pos = i + size;
      if (done_) break;
    }
    buf_.erase(0, pos);
    return {};
  }

  Status finish() const {
    if (!done_ && !buf_.empty()) return fail(broken("part cut short"));
    return {};
  }

  // The records still to come are not needed.
  void stop() { done_ = true; }
  bool stopped() const { return done_; }

 private:
  // Reads a value of at most `max` bytes; false when the buffer ends first. A value longer than
  // `max` bytes is cut at `max` (its last byte's high bit is then ignored).
  bool varint(const unsigned char* p, size_t& i, int max, uint32_t& out) const {
    out = 0;
    for (int k = 0; k < max; ++k) {
      if (i >= buf_.size()) return false;
      unsigned char b = p[i++];
      out |= static_cast<uint32_t>(b & 0x7F) << (7 * k);
      if (!(b & 0x80)) return true;
    }
    return true;
  }

  RecordHandler handler_;
  std::string buf_;
  bool done_ = false;
};

Status parse_records(ZipArchive& zip, std::string_view name, RecordStream& records) {
  auto s = zip.stream(name, [&](std::string_view chunk) -> Status { return records.feed(chunk); });
  if (!s) return s;
  return records.finish();
}

struct SheetRef {
  std::string name;
  std::string rel_id;
};

class XlsbReader : public WorkbookReader {
 public:
  XlsbReader(std::unique_ptr<ZipArchive> zip, std::string part, std::vector<SheetRef> sheets,
             std::map<std::string, import::Relationship> rels, bool date1904)
      : zip_(std::move(zip)), part_(std::move(part)), sheets_(std::move(sheets)), rels_(std::move(rels)),
        date1904_(date1904) {}

  bool date1904() const override { return date1904_; }

  Status read(WorkbookSink& sink) override {
    std::string folder = folder_of(part_);
    std::string styles_part = folder + "styles.bin", strings_part = folder + "sharedStrings.bin";
    for (const auto& [id, rel] : rels_) {
      if (type_is(rel.type, "styles")) styles_part = resolve_target(folder, rel.target);
      else if (type_is(rel.type, "sharedStrings")) strings_part = resolve_target(folder, rel.target);
    }
    if (zip_->has(styles_part)) {
      if (auto s = read_styles(styles_part); !s) return s;
    }
    if (zip_->has(strings_part)) {
      if (auto s = read_strings(strings_part); !s) return s;
    }
    for (const auto& sheet : sheets_) {
      auto rel = rels_.find(sheet.rel_id);
      if (rel == rels_.end()) return fail(broken("sheet without a part"));
      if (auto s = sink.begin_sheet(sheet.name); !s) return s;
      // A chart sheet holds no cells.
      if (!type_is(rel->second.type, "chartsheet")) {
        if (auto s = read_sheet(resolve_target(folder, rel->second.target), sink); !s) return s;
      }
      if (auto s = sink.end_sheet(); !s) return s;
    }
    return {};
  }

 private:
  Status read_styles(const std::string& part) {
    std::map<uint32_t, std::string> formats;
    std::vector<uint32_t> xf_formats;
    bool in_cell_xfs = false;
    RecordStream records([&](uint32_t type, const unsigned char* d, size_t n) -> Status {
      if (type == kFmt && n >= 2) {
        std::string code;
        if (!wide_string(d, n, 2, code)) return fail(broken("number format"));
        formats[static_cast<uint32_t>(d[0] | (d[1] << 8))] = std::move(code);
      } else if (type == kBeginCellXfs) {
        in_cell_xfs = true;
      } else if (type == kEndCellXfs) {
        in_cell_xfs = false;
      } else if (type == kXf && in_cell_xfs && n >= 4) {
        xf_formats.push_back(static_cast<uint32_t>(d[2] | (d[3] << 8)));
      }
      return {};
    });
    if (auto s = parse_records(*zip_, part, records); !s) return s;
    for (uint32_t id : xf_formats) {
      auto it = formats.find(id);
      xf_class_.push_back(it != formats.end() ? classify_number_format(it->second)
                                              : builtin_number_format_class(static_cast<int>(id)));
    }
    return {};
  }

  Status read_strings(const std::string& part) {
    uint64_t bytes = 0;
    RecordStream records([&](uint32_t type, const unsigned char* d, size_t n) -> Status {
      if (type != kSstItem) return {};
      // A flags byte (rich runs, phonetic text), then the text; what follows it is formatting.
      std::string s;
      if (!wide_string(d, n, 1, s)) return fail(broken("shared string"));
      bytes += s.size();
      if (strings_.size() >= kWorkbookCellLimit || bytes > kWorkbookAnswerTextLimit) return fail(workbook_too_large());
      strings_.push_back(std::move(s));
      return {};
    });
    return parse_records(*zip_, part, records);
  }

  CellValue number(uint32_t style, double x) const {
    CellValue v;
    v.kind = number_cell_kind(style < xf_class_.size() ? xf_class_[style] : NumberFormatClass::Number);
    v.number = x;
    return v;
  }

  Status read_sheet(const std::string& part, WorkbookSink& sink) {
    uint32_t row = 0;
    int64_t col = -1;  // the column of the row's last cell
    bool in_data = false;
    RecordStream* self = nullptr;
    RecordStream records([&](uint32_t type, const unsigned char* d, size_t n) -> Status {
      if (type == kBeginSheetData) {
        in_data = true;
        return {};
      }
      if (!in_data) return {};
      if (type == kEndSheetData) {
        self->stop();
        return {};
      }
      if (type == kRowHdr) {
        if (n < 4) return fail(broken("row header"));
        row = u32(d);
        if (row >= kMaxRows) return fail(broken("row beyond the grid"));
        col = -1;
        return {};
      }
      if (type > kShortIsst) return {};
      // A cell: its column on 4 bytes (the short forms take the next column), then its style on
      // 3 bytes and a byte of flags, then its value.
      size_t at = 0;
      if (type >= kShortBlank) {
        col += 1;
      } else {
        if (n < 4) return fail(broken("cell"));
        col = u32(d);
        at = 4;
      }
      if (col >= kMaxCols) return fail(broken("column beyond the grid"));
      if (n < at + 4) return fail(broken("cell"));
      const uint32_t style = u32(d + at) & 0xFFFFFF;
      const unsigned char* v = d + at + 4;
      const size_t left = n - at - 4;
      CellValue value;
      switch (type) {
        case kCellBlank:
        case kShortBlank:
          return {};
        case kCellRk:
        case kShortRk:
          if (left < 4) return fail(broken("cell"));
          value = number(style, rk_value(u32(v)));
          break;
        case kCellReal:
        case kShortReal:
        case kFmlaNum:
          if (left < 8) return fail(broken("cell"));
          value = number(style, f64(v));
          break;
        case kCellBool:
        case kShortBool:
        case kFmlaBool:
          if (left < 1) return fail(broken("cell"));
          value.kind = CellKind::Boolean;
          value.boolean = v[0] != 0;
          break;
        case kCellError:
        case kShortError:
        case kFmlaError:
          value.kind = CellKind::Error;
          break;
        case kCellSt:
        case kShortSt:
        case kFmlaString:
          value.kind = CellKind::Text;
          if (!wide_string(v, left, 0, value.text)) return fail(broken("cell text"));
          break;
        case kCellIsst:
        case kShortIsst: {
          if (left < 4) return fail(broken("cell"));
          uint32_t i = u32(v);
          if (i >= strings_.size()) return {};
          value.kind = CellKind::Text;
          value.text = strings_[i];
          break;
        }
        default:
          return {};
      }
      return sink.cell(row, static_cast<uint32_t>(col), std::move(value));
    });
    self = &records;
    return parse_records(*zip_, part, records);
  }

  std::unique_ptr<ZipArchive> zip_;
  std::string part_;
  std::vector<SheetRef> sheets_;
  std::map<std::string, import::Relationship> rels_;
  bool date1904_;
  std::vector<NumberFormatClass> xf_class_;
  std::vector<std::string> strings_;
};

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_xlsb(const std::string& path) {
  auto zip = ZipArchive::open(path);
  if (!zip) return fail(zip.error());
  std::string part = "xl/workbook.bin";
  if ((*zip)->has("_rels/.rels")) {
    RelsHandler root;
    if (auto s = parse_entry(**zip, "_rels/.rels", root); !s) return fail(s.error());
    for (const auto& [id, rel] : root.by_id)
      if (type_is(rel.type, "officeDocument")) part = resolve_target("", rel.target);
  }
  if (part.size() < 4 || part.substr(part.size() - 4) != ".bin" || !(*zip)->has(part))
    return fail(broken("no binary workbook part"));
  std::vector<SheetRef> sheets;
  bool date1904 = false, seen_props = false;
  RecordStream records([&](uint32_t type, const unsigned char* d, size_t n) -> Status {
    if (type == kWbProp && n >= 4) {
      date1904 = (d[0] & 0x01) != 0;
      seen_props = true;
    } else if (type == kBundleSh) {
      // Visibility and tab identifier, the relationship id (null when the count is all ones),
      // then the name.
      if (n < 12) return fail(broken("sheet record"));
      SheetRef ref;
      size_t at = 8;
      if (u32(d + 8) == 0xFFFFFFFF) at = 12;
      else if (!wide_string(d, n, 8, ref.rel_id, &at)) return fail(broken("sheet record"));
      if (!wide_string(d, n, at, ref.name)) return fail(broken("sheet name"));
      sheets.push_back(std::move(ref));
    }
    return {};
  });
  if (auto s = parse_records(**zip, part, records); !s) return fail(s.error());
  if (!seen_props && sheets.empty()) return fail(broken("not a workbook"));
  RelsHandler rels;
  std::string rels_part = rels_of(part);
  if ((*zip)->has(rels_part)) {
    if (auto s = parse_entry(**zip, rels_part, rels); !s) return fail(s.error());
  }
  return std::unique_ptr<WorkbookReader>(
      new XlsbReader(std::move(*zip), part, std::move(sheets), std::move(rels.by_id), date1904));
}

}  // namespace qm
