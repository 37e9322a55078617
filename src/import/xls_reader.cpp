// Legacy Excel workbooks (xls, xla): the compound file (its sector table, mini stream and mini
// sector table) gives the "Workbook" stream, whose BIFF8 records hold the sheets and their cells.
// Formula cells give the value cached with them (a text result in the STRING record that follows
// the formula); the cell formats of the XF and FORMAT records tell dates and durations from
// numbers.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "base/text.h"
#include "import/little_endian.h"
#include "import/text_file.h"
#include "import/workbook.h"

namespace qm {

namespace {

AppError broken(std::string text) { return AppError::io("legacy workbook: " + std::move(text)); }

using little_endian::f64;
using little_endian::u16;
using little_endian::u32;

// ---- compound file -------------------------------------------------------------------------

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

class CompoundFile {
 public:
  static Result<CompoundFile> parse(std::string bytes) {
    CompoundFile cf;
    cf.data_ = std::move(bytes);
    if (auto s = cf.load(); !s) return fail(s.error());
    return cf;
  }

  // The bytes of the stream with this name directly under the root storage (letter case
  // ignored), or none.
  Result<std::optional<std::string>> stream(std::u16string_view name) const {
    // The root's children form a tree through the sibling links; every entry is visited at most
    // once.
    std::vector<char> seen(entries_.size(), 0);
    std::vector<uint32_t> todo;
    if (!entries_.empty()) todo.push_back(entries_[0].child);
    while (!todo.empty()) {
      uint32_t i = todo.back();
      todo.pop_back();
      if (i >= entries_.size() || seen[i]) continue;
      seen[i] = 1;
      const Entry& e = entries_[i];
      todo.push_back(e.left);
      todo.push_back(e.right);
      if (e.type == 2 && same_name(e.name, name)) {
        auto bytes = e.size < mini_cutoff_ ? read_mini(e.start, e.size) : read_chain(e.start, e.size);
        if (!bytes) return fail(bytes.error());
        return std::optional<std::string>(std::move(*bytes));
      }
    }
    return std::optional<std::string>();
  }

 private:
  struct Entry {
    std::u16string name;
    uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t left = kFreeSector, right = kFreeSector, child = kFreeSector;
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
  };

  static bool same_name(const std::u16string& a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char16_t x = a[i], y = b[i];
      if (x >= 'a' && x <= 'z') x = static_cast<char16_t>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<char16_t>(y - 32);
      if (x != y) return false;
    }
    return true;
  }

  const unsigned char* at(uint64_t offset) const { return reinterpret_cast<const unsigned char*>(data_.data()) + offset; }

  uint64_t sector_count() const { return data_.size() <= sector_size_ ? 0 : (data_.size() - sector_size_) / sector_size_ + (((data_.size() - sector_size_) % sector_size_) != 0); }

  // The sector's bytes, or null when it lies outside the file (a last sector cut short reads as
  // far as the file goes).
  const unsigned char* sector(uint32_t n, size_t& len) const {
    uint64_t offset = (static_cast<uint64_t>(n) + 1) * sector_size_;
    if (n > kMaxRegularSector || offset >= data_.size()) return nullptr;
    len = static_cast<size_t>(std::min<uint64_t>(sector_size_, data_.size() - offset));
    return at(offset);
  }

  Status load() {
    if (data_.size() < 512 || std::memcmp(data_.data(), kSignature, 8) != 0) return fail(broken("not a compound file"));
    const unsigned char* h = at(0);
    if (u16(h + 0x1C) != 0xFFFE) return fail(broken("byte order"));
    uint16_t shift = u16(h + 0x1E), mini_shift = u16(h + 0x20);
    if ((shift != 9 && shift != 12) || mini_shift != 6) return fail(broken("sector size"));
    sector_size_ = 1u << shift;
    mini_size_ = 1u << mini_shift;
    uint32_t fat_sectors = u32(h + 0x2C), dir_start = u32(h + 0x30);
    mini_cutoff_ = u32(h + 0x38);
    uint32_t mini_fat_start = u32(h + 0x3C), mini_fat_sectors = u32(h + 0x40);
    uint32_t difat_start = u32(h + 0x44), difat_sectors = u32(h + 0x48);
    const uint64_t sectors = sector_count();
    if (fat_sectors > sectors || difat_sectors > sectors || mini_fat_sectors > sectors) return fail(broken("header counts"));

    // The sector table: its sectors listed in the header, then in the chain of DIFAT sectors.
    std::vector<uint32_t> fat_list;
    for (int i = 0; i < 109 && fat_list.size() < fat_sectors; ++i) {
      uint32_t s = u32(h + 0x4C + 4 * i);
      if (s <= kMaxRegularSector) fat_list.push_back(s);
    }
    uint32_t d = difat_start;
    for (uint32_t k = 0; k < difat_sectors && d <= kMaxRegularSector && fat_list.size() < fat_sectors; ++k) {
      size_t len = 0;
      const unsigned char* p = sector(d, len);
      if (!p || len < sector_size_) return fail(broken("DIFAT sector"));
      for (uint32_t i = 0; i + 1 < sector_size_ / 4 && fat_list.size() < fat_sectors; ++i) {
        uint32_t s = u32(p + 4 * i);
        if (s <= kMaxRegularSector) fat_list.push_back(s);
      }
      d = u32(p + sector_size_ - 4);
    }
    fat_.reserve(fat_list.size() * (sector_size_ / 4));
    for (uint32_t s : fat_list) {
      size_t len = 0;
      const unsigned char* p = sector(s, len);
      if (!p) return fail(broken("FAT sector"));
      for (size_t i = 0; i + 4 <= len; i += 4) fat_.push_back(u32(p + i));
    }

    // The directory.
    auto dir = read_chain(dir_start, UINT64_MAX);
    if (!dir) return fail(dir.error());
    const auto* dp = reinterpret_cast<const unsigned char*>(dir->data());
    for (size_t off = 0; off + 128 <= dir->size(); off += 128) {
      const unsigned char* e = dp + off;
      Entry entry;
      size_t name_bytes = std::min<size_t>(u16(e + 0x40), 64);
      for (size_t i = 0; i + 1 < name_bytes; i += 2) {
        char16_t c = static_cast<char16_t>(u16(e + i));
        if (c == 0) break;
        entry.name.push_back(c);
      }
      entry.type = e[0x42];
      entry.left = u32(e + 0x44);
      entry.right = u32(e + 0x48);
      entry.child = u32(e + 0x4C);
      entry.start = u32(e + 0x74);
      entry.size = u32(e + 0x78);
      // Version 4 files give the size on 64 bits; the high half of version 3 files may be junk.
      if (sector_size_ == 4096) entry.size |= static_cast<uint64_t>(u32(e + 0x7C)) << 32;
      entries_.push_back(std::move(entry));
    }
    if (entries_.empty() || entries_[0].type != 5) return fail(broken("no root entry"));

    // The mini stream (the root entry's chain) and its sector table.
    if (mini_fat_sectors > 0 && mini_fat_start <= kMaxRegularSector) {
      auto mf = read_chain(mini_fat_start, UINT64_MAX);
      if (!mf) return fail(mf.error());
      const auto* mp = reinterpret_cast<const unsigned char*>(mf->data());
      for (size_t i = 0; i + 4 <= mf->size(); i += 4) mini_fat_.push_back(u32(mp + i));
    }
    if (entries_[0].start <= kMaxRegularSector && entries_[0].size > 0) {
      auto ms = read_chain(entries_[0].start, entries_[0].size);
      if (!ms) return fail(ms.error());
      mini_stream_ = std::move(*ms);
    }
    return {};
  }

  // The bytes of a chain of sectors, cut to `size` (the whole chain when `size` is the maximum).
  // A chain that loops or leaves the file is refused.
  Result<std::string> read_chain(uint32_t start, uint64_t size) const {
    std::string out;
    if (size != UINT64_MAX) {
      if (size > data_.size()) return fail(broken("stream larger than the file"));
      out.reserve(static_cast<size_t>(size));
    }
    // Each sector is read at most once: a chain that comes back on itself is damaged.
    std::vector<char> seen(fat_.size(), 0);
    uint32_t s = start;
    while (s != kEndOfChain && out.size() < size) {
      if (s >= fat_.size() || seen[s]) return fail(broken("sector chain"));
      seen[s] = 1;
      size_t len = 0;
      const unsigned char* p = sector(s, len);
      if (!p) return fail(broken("sector outside the file"));
      out.append(reinterpret_cast<const char*>(p), len);
      s = fat_[s];
    }
    if (size != UINT64_MAX) {
      if (out.size() < size) return fail(broken("stream cut short"));
      out.resize(static_cast<size_t>(size));
    }
    return out;
  }

  Result<std::string> read_mini(uint32_t start, uint64_t size) const {
    std::string out;
    out.reserve(static_cast<size_t>(size));
    std::vector<char> seen(mini_fat_.size(), 0);
    uint32_t s = start;
    while (out.size() < size) {
      if (s >= mini_fat_.size() || seen[s]) return fail(broken("mini sector chain"));
      seen[s] = 1;
      uint64_t offset = static_cast<uint64_t>(s) * mini_size_;
      if (offset + mini_size_ > mini_stream_.size()) return fail(broken("mini sector outside the mini stream"));
      out.append(mini_stream_, static_cast<size_t>(offset), mini_size_);
      s = mini_fat_[s];
    }
    out.resize(static_cast<size_t>(size));
    return out;
  }

  std::string data_;
  uint32_t sector_size_ = 512, mini_size_ = 64, mini_cutoff_ = 4096;
  std::vector<uint32_t> fat_, mini_fat_;
  std::vector<Entry> entries_;
  std::string mini_stream_;
};

// ---- BIFF8 records ---------------------------------------------------------------------------

enum : uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

struct Record {
  uint16_t type = 0;
  const unsigned char* data = nullptr;
  size_t size = 0;
  size_t next = 0;  // offset of the record after this one
};

// The record at `pos` of the stream, or none past its end or when it is cut short.
std::optional<Record> record_at(const std::string& s, size_t pos) {
  if (pos + 4 > s.size()) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  Record r{u16(p), p + 4, u16(p + 2), 0};
  if (pos + 4 + r.size > s.size()) return std::nullopt;
  r.next = pos + 4 + r.size;
  return r;
}

// A record's data followed by the data of the CONTINUE records after it, with the offsets at which
// each continuation begins: a string whose characters cross one starts there anew with its
// compression flag.
struct Continued {
  std::string bytes;
  std::vector<size_t> breaks;
};

Continued gather(const std::string& stream, const Record& first, size_t& next) {
  Continued c;
  c.bytes.assign(reinterpret_cast<const char*>(first.data), first.size);
  next = first.next;
  while (auto r = record_at(stream, next)) {
    if (r->type != kContinue) break;
    c.breaks.push_back(c.bytes.size());
    c.bytes.append(reinterpret_cast<const char*>(r->data), r->size);
    next = r->next;
  }
  return c;
}

// Reads the unicode strings of BIFF8 (XLUnicodeString and XLUnicodeRichExtendedString) from
// bytes that may be continued.
class StringReader {
 public:
  StringReader(const unsigned char* data, size_t size, const std::vector<size_t>* breaks = nullptr)
      : p_(data), size_(size), breaks_(breaks) {}

  size_t pos() const { return pos_; }
  bool skip(size_t n) {
    if (n > size_ - pos_) return false;
    pos_ += n;
    return true;
  }
  bool read16(uint16_t& v) {
    if (size_ - pos_ < 2) return false;
    v = u16(p_ + pos_);
    pos_ += 2;
    return true;
  }
  bool read32(uint32_t& v) {
    if (size_ - pos_ < 4) return false;
    v = u32(p_ + pos_);
    pos_ += 4;
    return true;
  }
  bool read8(uint8_t& v) {
    if (size_ - pos_ < 1) return false;
    v = p_[pos_++];
    return true;
  }

  // A string of `cch` characters whose flags byte comes first; `rich` reads the run count and
  // extension size of the rich form and skips those parts after the characters.
  bool string(uint32_t cch, bool rich, std::string& out) {
    uint8_t flags = 0;
    if (!read8(flags)) return false;
    uint16_t runs = 0;
    uint32_t ext = 0;
    if (rich && (flags & 0x08) && !read16(runs)) return false;
    if (rich && (flags & 0x04) && !read32(ext)) return false;
    bool wide = flags & 0x01;
    uint32_t left = cch;
    while (left > 0) {
      // Characters cut by a continuation go on after a new flags byte that says their width.
      if (breaks_ && std::binary_search(breaks_->begin(), breaks_->end(), pos_)) {
        if (!read8(flags)) return false;
        wide = flags & 0x01;
      }
      size_t end = size_;
      if (breaks_) {
        auto next = std::upper_bound(breaks_->begin(), breaks_->end(), pos_);
        if (next != breaks_->end()) end = *next;
      }
      size_t width = wide ? 2 : 1;
      size_t fit = (end - pos_) / width;
      if (fit == 0) return false;
      size_t take = std::min<size_t>(fit, left);
      if (wide) append_utf16le(out, p_ + pos_, take);
      else
        for (size_t i = 0; i < take; ++i) append_utf8(out, p_[pos_ + i]);
      pos_ += take * width;
      left -= static_cast<uint32_t>(take);
    }
    return skip(4ull * runs) && skip(ext);
  }

 private:
  const unsigned char* p_;
  size_t size_;
  size_t pos_ = 0;
  const std::vector<size_t>* breaks_;
};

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

struct SheetRef {
  std::string name;
  uint32_t offset;
  uint8_t kind;  // 0 worksheet, 1 macro sheet, 2 chart, 6 module
};

class XlsReader : public WorkbookReader {
 public:
  XlsReader(std::string stream, std::vector<SheetRef> sheets, std::vector<std::string> strings,
            std::vector<NumberFormatClass> xf_class, bool date1904)
      : stream_(std::move(stream)), sheets_(std::move(sheets)), strings_(std::move(strings)),
        xf_class_(std::move(xf_class)), date1904_(date1904) {}

  bool date1904() const override { return date1904_; }

  Status read(WorkbookSink& sink) override {
    for (const auto& sheet : sheets_) {
      if (sheet.kind == 6) continue;  // a Visual Basic module is no sheet
      if (auto s = sink.begin_sheet(sheet.name); !s) return s;
      if (sheet.kind == 0 || sheet.kind == 1) {
        if (auto s = read_cells(sheet.offset, sink); !s) return s;
      }
      if (auto s = sink.end_sheet(); !s) return s;
    }
    return {};
  }

 private:
  CellValue number(uint16_t xf, double x) const {
    CellValue v;
    v.kind = number_cell_kind(xf < xf_class_.size() ? xf_class_[xf] : NumberFormatClass::Number);
    v.number = x;
    return v;
  }

  Status read_cells(uint32_t offset, WorkbookSink& sink) {
    auto bof = record_at(stream_, offset);
    if (!bof || bof->type != kBof) return fail(broken("sheet without its start record"));
    size_t pos = bof->next;
    // A formula whose text result comes in the STRING record after it.
    bool pending = false;
    uint16_t pending_row = 0, pending_col = 0;
    int depth = 0;  // substreams nested in the sheet (charts placed on it) end with their own EOF
    for (;;) {
      auto r = record_at(stream_, pos);
      if (!r) return fail(broken("sheet cut short"));
      pos = r->next;
      const unsigned char* d = r->data;
      const size_t n = r->size;
      if (r->type == kBof) {
        ++depth;
        continue;
      }
      if (r->type == kEof) {
        if (depth-- == 0) return {};
        continue;
      }
      if (depth > 0) continue;
      if (r->type == kString) {
        if (!pending) continue;
        size_t next = 0;
        Continued c = gather(stream_, *r, next);
        pos = next;
        StringReader sr(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), &c.breaks);
        uint16_t cch = 0;
        CellValue v;
        v.kind = CellKind::Text;
        if (!sr.read16(cch) || !sr.string(cch, false, v.text)) return fail(broken("formula text"));
        pending = false;
        if (auto s = sink.cell(pending_row, pending_col, std::move(v)); !s) return s;
        continue;
      }
      // Records between a formula and its STRING (shared and array formulas) keep it pending.
      if (r->type != 0x04BC && r->type != 0x0221 && r->type != 0x0236) pending = false;
      if (n < 6) continue;
      const uint16_t row = u16(d), col = u16(d + 2), xf = u16(d + 4);
      switch (r->type) {
        case kNumber:
          if (n >= 14) {
            if (auto s = sink.cell(row, col, number(xf, f64(d + 6))); !s) return s;
          }
          break;
        case kRk:
          if (n >= 10) {
            if (auto s = sink.cell(row, col, number(xf, rk_value(u32(d + 6)))); !s) return s;
          }
          break;
        case kMulRk: {
          // Column of the first cell, then (XF, RK) pairs, then the column of the last cell.
          for (size_t k = 0; 4 + 6 * (k + 1) + 2 <= n; ++k) {
            const unsigned char* c = d + 4 + 6 * k;
            if (auto s = sink.cell(row, static_cast<uint32_t>(col + k), number(u16(c), rk_value(u32(c + 2)))); !s)
              return s;
          }
          break;
        }
        case kLabelSst:
          if (n >= 10) {
            uint32_t i = u32(d + 6);
            if (i < strings_.size()) {
              CellValue v;
              v.kind = CellKind::Text;
              v.text = strings_[i];
              if (auto s = sink.cell(row, col, std::move(v)); !s) return s;
            }
          }
          break;
        case kLabel:
        case kRString: {
          StringReader sr(d + 6, n - 6);
          uint16_t cch = 0;
          CellValue v;
          v.kind = CellKind::Text;
          if (!sr.read16(cch) || !sr.string(cch, false, v.text)) return fail(broken("label"));
          if (auto s = sink.cell(row, col, std::move(v)); !s) return s;
          break;
        }
        case kBoolErr:
          if (n >= 8) {
            CellValue v;
            if (d[7] == 0) {
              v.kind = CellKind::Boolean;
              v.boolean = d[6] != 0;
            } else {
              v.kind = CellKind::Error;
            }
            if (auto s = sink.cell(row, col, std::move(v)); !s) return s;
          }
          break;
        case kFormula:
          if (n >= 14) {
            const unsigned char* value = d + 6;
            CellValue v;
            if (value[6] == 0xFF && value[7] == 0xFF) {
              switch (value[0]) {
                case 0:  // a text, in the STRING record that follows
                  pending = true;
                  pending_row = row;
                  pending_col = col;
                  continue;
                case 1:
                  v.kind = CellKind::Boolean;
                  v.boolean = value[2] != 0;
                  break;
                case 2:
                  v.kind = CellKind::Error;
                  break;
                default:  // an empty text
                  break;
              }
            } else if (n >= 24 && u16(d + 20) == 2 && d[22] == 0x1D) {
              // A formula that is only the constant TRUE or FALSE: how LibreOffice saves a
              // boolean cell, with 1 or 0 as its cached number.
              v.kind = CellKind::Boolean;
              v.boolean = d[23] != 0;
            } else {
              v = number(xf, f64(value));
            }
            if (auto s = sink.cell(row, col, std::move(v)); !s) return s;
          }
          break;
        default:  // BLANK, MULBLANK and the records that hold no value
          break;
      }
    }
  }

  std::string stream_;
  std::vector<SheetRef> sheets_;
  std::vector<std::string> strings_;
  std::vector<NumberFormatClass> xf_class_;
  bool date1904_;
};

// The shared strings of the SST record and its continuations.
Status read_sst(const Continued& c, std::vector<std::string>& out) {
  StringReader sr(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), &c.breaks);
  uint32_t total = 0, unique = 0;
  if (!sr.read32(total) || !sr.read32(unique)) return fail(broken("string table"));
  // Each string takes at least three bytes: a count beyond that is a damaged table.
  if (unique > c.bytes.size() / 3) return fail(broken("string table count"));
  uint64_t bytes = 0;
  out.reserve(unique);
  for (uint32_t i = 0; i < unique; ++i) {
    uint16_t cch = 0;
    std::string s;
    if (!sr.read16(cch) || !sr.string(cch, true, s)) return fail(broken("string table entry"));
    bytes += s.size();
    if (bytes > kWorkbookAnswerTextLimit) return fail(workbook_too_large());
    out.push_back(std::move(s));
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_legacy_excel(const std::string& path) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(broken("cannot open"));
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      bytes.append(buf, static_cast<size_t>(in.gcount()));
      if (bytes.size() > kImportFileLimit) return fail(broken("file over the import limit"));
    }
  }
  auto cf = CompoundFile::parse(std::move(bytes));
  if (!cf) return fail(cf.error());
  auto stream = cf->stream(u"Workbook");
  if (!stream) return fail(stream.error());
  if (!*stream) return fail(broken("no BIFF8 workbook stream"));
  std::string wb = std::move(**stream);

  auto bof = record_at(wb, 0);
  if (!bof || bof->type != kBof || bof->size < 4 || u16(bof->data) != 0x0600 || u16(bof->data + 2) != 0x0005)
    return fail(broken("not a BIFF8 workbook"));
  std::vector<SheetRef> sheets;
  std::vector<std::string> strings;
  std::map<uint16_t, std::string> formats;
  std::vector<uint16_t> xf_formats;
  bool date1904 = false;
  size_t pos = bof->next;
  for (;;) {
    auto r = record_at(wb, pos);
    if (!r) return fail(broken("workbook globals cut short"));
    pos = r->next;
    if (r->type == kEof) break;
    const unsigned char* d = r->data;
    const size_t n = r->size;
    switch (r->type) {
      case kFilePass:
        return fail(broken("protected workbook"));
      case kDateMode:
        if (n >= 2) date1904 = u16(d) == 1;
        break;
      case kBoundSheet: {
        if (n < 8) return fail(broken("sheet record"));
        StringReader sr(d + 6, n - 6);
        uint8_t cch = 0;
        SheetRef ref{{}, u32(d), d[5]};
        if (!sr.read8(cch) || !sr.string(cch, false, ref.name)) return fail(broken("sheet name"));
        sheets.push_back(std::move(ref));
        break;
      }
      case kSst: {
        size_t next = 0;
        Continued c = gather(wb, *r, next);
        pos = next;
        if (auto s = read_sst(c, strings); !s) return fail(s.error());
        break;
      }
      case kFormat: {
        if (n < 2) break;
        size_t next = 0;
        Continued c = gather(wb, *r, next);
        pos = next;
        StringReader sr(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), &c.breaks);
        uint16_t cch = 0;
        std::string code;
        if (!sr.skip(2) || !sr.read16(cch) || !sr.string(cch, false, code)) return fail(broken("number format"));
        formats[u16(d)] = std::move(code);
        break;
      }
      case kXf:
        if (n >= 4) xf_formats.push_back(u16(d + 2));
        break;
      default:
        break;
    }
  }
  std::vector<NumberFormatClass> xf_class;
  xf_class.reserve(xf_formats.size());
  for (uint16_t id : xf_formats) {
    auto it = formats.find(id);
    xf_class.push_back(it != formats.end() ? classify_number_format(it->second) : builtin_number_format_class(id));
  }
  return std::unique_ptr<WorkbookReader>(
      new XlsReader(std::move(wb), std::move(sheets), std::move(strings), std::move(xf_class), date1904));
}

}  // namespace qm
