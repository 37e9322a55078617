// Office Open XML workbooks (xlsx, xlsm, xlam): the parts are found through their relationships,
// the number formats of the styles tell dates and durations from numbers, and each worksheet is
// parsed as a stream, row after row.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <map>
#include <vector>

#include "base/text.h"
#include "import/workbook.h"
#include "import/ooxml_parts.h"
#include "import/zip_xml.h"

namespace qm {

namespace {

using import::parse_entry;
using import::xml_local;
using import::XmlAttributes;
using import::XmlHandler;
using import::ZipArchive;
using import::folder_of;
using import::Relationship;
using import::RelsHandler;
using import::rels_of;
using import::resolve_target;
using import::type_is;

// The limits are one-based counts. A zero-based index is refused with >=, while a number as
// written in the file (1 to 1,048,576) is refused with >.
constexpr uint32_t kMaxRows = 1'048'576;
constexpr uint32_t kMaxCols = 16'384;
// Applied separately to the custom formats and to the cell formats, so a styles part cannot grow
// either list without end.
constexpr size_t kMaxFormats = 1'000'000;

AppError broken(std::string text) { return AppError::io(std::move(text)); }

// ---- workbook --------------------------------------------------------------------------------

struct SheetRef {
  std::string name;
  // Key into the relationships of the workbook part, through which XlsxReader::read finds the
  // worksheet.
  std::string rel_id;
};

// Gathers the sheets in document order, which is also the order in which XlsxReader::read hands
// them to the sink. seen_workbook lets open_office_open_xml refuse well-formed XML that is
// something else.
class WorkbookHandler : public XmlHandler {
 public:
  std::vector<SheetRef> sheets;
  bool date1904 = false;
  bool seen_workbook = false;
  Status start(const char* name, XmlAttributes a) override {
    auto n = xml_local(name);
    if (n == "workbook") {
      seen_workbook = true;
    } else if (n == "workbookPr") {
      // Without the attribute, or with another value, the flag stays false.
      if (const char* v = a.local("date1904")) date1904 = std::string_view(v) == "1" || std::string_view(v) == "true";
    } else if (n == "sheet") {
      const char* sheet_name = a.local("name");
      const char* id = a.local("id");
      // Missing attributes become empty strings and are not an error here. An id without a
      // relationship fails only in XlsxReader::read.
      sheets.push_back({sheet_name ? sheet_name : "", id ? id : ""});
    }
    return {};
  }
  Status end(const char*) override { return {}; }
};

// ---- styles ----------------------------------------------------------------------------------

class StylesHandler : public XmlHandler {
 public:
  // Format codes by numFmtId. An id not found here is taken as a built-in format by
  // XlsxReader::read.
  std::map<int, std::string> custom;
  // The position in this list is the style index that cells give in their "s" attribute, so order
  // and count must match the file.
  std::vector<int> xf_formats;
  Status start(const char* name, XmlAttributes a) override {
    auto n = xml_local(name);
    if (n == "numFmt") {
      const char* id = a.local("numFmtId");
      const char* code = a.local("formatCode");
      if (custom.size() >= kMaxFormats) return fail(broken("too many number formats"));
      // A repeated id keeps the last code.
      if (id && code) custom[std::atoi(id)] = code;
    } else if (n == "cellXfs") {
      // The styles part also has xf elements under cellStyleXfs. Counting those would shift every
      // style index, hence the flag.
      in_cell_xfs_ = true;
    } else if (n == "xf" && in_cell_xfs_) {
      // The format allows 65,490 cell formats; far more is no workbook.
      if (xf_formats.size() >= kMaxFormats) return fail(broken("too many cell formats"));
      const char* id = a.local("numFmtId");
      // An xf without numFmtId still adds an entry, as skipping it would move the formats after it
      // down by one.
      xf_formats.push_back(id ? std::atoi(id) : 0);
    }
    return {};
  }
  Status end(const char* name) override {
    if (xml_local(name) == "cellXfs") in_cell_xfs_ = false;
    return {};
  }

 private:
  bool in_cell_xfs_ = false;
};

// ---- strings ---------------------------------------------------------------------------------

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strings of the format write characters XML cannot hold as "_xHHHH_".
std::string unescape_ooxml(std::string s) {
  if (s.find("_x") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The bound makes sure the closing underscore is inside the string. "_x000D_" has seven
    // characters, so at i = 0 the test is 6 < 7; its digits give 13, a carriage return.
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
      int v = 0;
      bool ok = true;
      for (size_t k = 2; k < 6; ++k) {
        int h = hex_value(s[i + k]);
        if (h < 0) ok = false;
        v = v * 16 + (h < 0 ? 0 : h);
      }
      // Surrogate halves are not characters on their own, so such an escape stays as written, as
      // does one with a digit that is not hexadecimal.
      if (ok && !(v >= 0xD800 && v <= 0xDFFF)) {
        append_utf8(out, static_cast<char32_t>(v));
        // With the loop's own increment this skips all seven characters, and the result is not
        // scanned again: "_x005F_x000D_" gives "_" and then the plain text "x000D_".
        i += 6;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Collects the text of <t> elements inside a string item (<si> or <is>), runs included and
// phonetic guides left out.
class StringCollector {
 public:
  void start(std::string_view n) {
    // Text runs inside a phonetic guide are also <t> elements. The counter keeps them out until
    // the guide closes.
    if (n == "rPh") ++phonetic_;
    else if (n == "t" && phonetic_ == 0) in_t_ = true;
  }
  void end(std::string_view n) {
    if (n == "rPh") --phonetic_;
    else if (n == "t") in_t_ = false;
  }
  void text(std::string_view s) {
    if (in_t_) text_.append(s);
  }
  size_t size() const { return text_.size(); }
  // Returns the text and resets the state, so callers also use it just to clear the collector.
  // Unescaping waits until here because an escape may be split between two calls of text().
  std::string take() {
    in_t_ = false;
    phonetic_ = 0;
    return unescape_ooxml(std::exchange(text_, {}));
  }

 private:
  std::string text_;
  bool in_t_ = false;
  int phonetic_ = 0;
};

// Builds the table that cells of type "s" index by position. An empty <si> therefore still adds an
// empty string.
class SharedStringsHandler : public XmlHandler {
 public:
  std::vector<std::string> strings;
  Status start(const char* name, XmlAttributes) override {
    auto n = xml_local(name);
    if (n == "si") {
      in_si_ = true;
      // Called for the reset only; the result is dropped.
      collector_.take();
    } else if (in_si_) {
      collector_.start(n);
    }
    return {};
  }
  Status end(const char* name) override {
    auto n = xml_local(name);
    if (n == "si") {
      in_si_ = false;
      strings.push_back(collector_.take());
      bytes_ += strings.back().size();
      // More strings than a workbook may hold cells, or more text than an answer may hold.
      if (strings.size() > kWorkbookCellLimit || bytes_ > kWorkbookAnswerTextLimit) return fail(workbook_too_large());
    } else if (in_si_) {
      collector_.end(n);
    }
    return {};
  }
  Status text(std::string_view s) override {
    if (in_si_) collector_.text(s);
    // Checked at each piece of text, before unescaping, so an oversized string stops the parse
    // without being gathered whole.
    if (collector_.size() > kCellTextLimit) return fail(broken("string over the limit of one cell"));
    return {};
  }

 private:
  bool in_si_ = false;
  uint64_t bytes_ = 0;
  StringCollector collector_;
};

// ---- worksheet -------------------------------------------------------------------------------

// "B12" into a zero-based column and row; false when it is not a cell reference in the grid.
bool parse_ref(std::string_view ref, uint32_t& col, uint32_t& row, bool& has_row) {
  size_t i = 0;
  uint64_t c = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    // Base 26 with A as 1, and the bit 0x20 makes the letter lower case. "AB" gives 1 * 26 + 2 =
    // 28, so column 27 from zero; "XFD" gives 16,384, the last one allowed.
    c = c * 26 + static_cast<uint64_t>((ref[i] | 0x20) - 'a' + 1);
    // Testing inside the loop also keeps a long run of letters from overflowing c.
    if (c > kMaxCols) return false;
    ++i;
  }
  if (c == 0) return false;
  uint64_t r = 0;
  size_t digits = 0;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
    r = r * 10 + static_cast<uint64_t>(ref[i] - '0');
    if (r > kMaxRows) return false;
    ++i;
    ++digits;
  }
  if (i != ref.size()) return false;
  col = static_cast<uint32_t>(c - 1);
  // Letters alone, such as "B", are accepted. The row is then left untouched and the caller keeps
  // its own.
  has_row = digits > 0;
  if (has_row) {
    if (r == 0) return false;
    row = static_cast<uint32_t>(r - 1);
  }
  return true;
}

// from_chars takes neither a leading space nor a plus sign, so both are stripped first. The whole
// string must be used: "1,5" stops at the comma and gives false.
bool parse_double(std::string_view s, double& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '+')) s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Turns the elements of one worksheet into sink calls: start() sets the position, type and style
// of a cell, text() gathers its value, and the end of <c> emits it. The sink and both tables are
// held by reference and must outlive the handler.
class SheetHandler : public XmlHandler {
 public:
  SheetHandler(WorkbookSink& sink, const std::vector<std::string>& strings, const std::vector<NumberFormatClass>& xf_class)
      : sink_(sink), strings_(strings), xf_class_(xf_class) {}

  Status start(const char* name, XmlAttributes a) override {
    auto n = xml_local(name);
    // Inside a cell only <v> and <is> switch on the gathering of text, so the text of a formula
    // element is dropped and its cached value is used.
    if (in_cell_) {
      if (n == "v") in_v_ = true;
      else if (n == "is") in_is_ = true;
      else if (in_is_) collector_.start(n);
      return {};
    }
    if (n == "sheetData") {
      in_data_ = true;
    } else if (in_data_ && n == "row") {
      // A row without a number follows the previous one; the first is row 0.
      uint32_t next = started_ ? row_ + 1 : 0;
      if (const char* r = a.local("r")) {
        uint64_t v = 0;
        auto [p, ec] = std::from_chars(r, r + std::strlen(r), v);
        // The number must fill the whole attribute and counts from one, so "5" becomes row 4.
        if (ec != std::errc() || *p != '\0' || v == 0 || v > kMaxRows) return fail(broken("bad row number"));
        next = static_cast<uint32_t>(v - 1);
      }
      // Only a counted row can get here, one that follows the last row of the grid.
      if (next >= kMaxRows) return fail(broken("too many rows"));
      row_ = next;
      started_ = true;
      col_ = 0;
      first_cell_ = true;
    } else if (in_data_ && n == "c") {
      // A cell without a reference takes the next column, or column 0 at the start of a row.
      uint32_t col = first_cell_ ? 0 : col_ + 1;
      if (const char* r = a.local("r")) {
        uint32_t row = row_;
        bool has_row = false;
        if (!parse_ref(r, col, row, has_row)) return fail(broken("bad cell reference"));
        // The reference of the cell wins over its row. After "B12", further cells without a row
        // and the next unnumbered row count from row 11.
        if (has_row) row_ = row;
      }
      if (col >= kMaxCols) return fail(broken("too many columns"));
      col_ = col;
      first_cell_ = false;
      const char* t = a.local("t");
      type_ = t ? t : "n";
      const char* s = a.local("s");
      style_ = s ? std::atoi(s) : 0;
      in_cell_ = true;
      // Clears what the previous cell left, or a cell without a value would repeat it.
      value_.clear();
      collector_.take();
    }
    return {};
  }

  Status end(const char* name) override {
    auto n = xml_local(name);
    if (in_cell_) {
      if (n == "c") {
        in_cell_ = in_v_ = in_is_ = false;
        // The status of the sink is passed on, so a sink that fails ends the parse.
        return emit();
      }
      if (n == "v") in_v_ = false;
      else if (n == "is") in_is_ = false;
      else if (in_is_) collector_.end(n);
      return {};
    }
    if (n == "sheetData") in_data_ = false;
    return {};
  }

  Status text(std::string_view s) override {
    // Appended, not assigned, as the text of one element can come in several pieces.
    if (in_v_) value_.append(s);
    else if (in_is_) collector_.text(s);
    if (value_.size() > kCellTextLimit || collector_.size() > kCellTextLimit) return fail(broken("cell over the limit of one cell"));
    return {};
  }

 private:
  // Returning {} without calling the sink skips the cell; that is the outcome for empty or
  // unusable values, while parsing goes on.
  Status emit() {
    CellValue v;
    if (type_ == "s") {
      uint64_t i = 0;
      std::string_view vs = value_;
      auto [p, ec] = std::from_chars(vs.data(), vs.data() + vs.size(), i);
      // An index that is missing, unreadable or past the table skips the cell instead of failing
      // the workbook.
      if (ec != std::errc() || i >= strings_.size()) return {};
      v.kind = CellKind::Text;
      v.text = strings_[i];
    } else if (type_ == "inlineStr") {
      v.kind = CellKind::Text;
      // take() has already unescaped this text, unlike value_ in the "str" case below.
      v.text = collector_.take();
    } else if (type_ == "str") {
      v.kind = CellKind::Text;
      v.text = unescape_ooxml(value_);
    } else if (type_ == "b") {
      if (value_ == "1" || value_ == "true") v = {CellKind::Boolean, 0, true, {}};
      else if (value_ == "0" || value_ == "false") v = {CellKind::Boolean, 0, false, {}};
      else return {};
    } else if (type_ == "e") {
      v.kind = CellKind::Error;
    } else if (type_ == "d") {
      if (value_.empty()) return {};
      // ISO 8601 durations start with P, as in "PT1H30M", or here with a minus sign before it. The
      // text is passed on unparsed.
      v.kind = value_.front() == 'P' || value_.front() == '-' ? CellKind::IsoDuration : CellKind::IsoDate;
      v.text = value_;
    } else {
      // Reached for type "n", for a missing type and for types not listed above. A cell that has
      // only a style ends here.
      if (value_.empty()) return {};
      double x = 0;
      if (!parse_double(value_, x)) {
        // Content that is no number is kept as text, so it is not lost.
        v.kind = CellKind::Text;
        v.text = value_;
      } else {
        // A style outside the table counts as a plain number: with two formats, 0 and 1 are valid
        // and 2 falls back.
        NumberFormatClass fc = style_ >= 0 && static_cast<size_t>(style_) < xf_class_.size() ? xf_class_[style_]
                                                                                                     : NumberFormatClass::Number;
        v.kind = number_cell_kind(fc);
        v.number = x;
      }
    }
    return sink_.cell(row_, col_, std::move(v));
  }

  WorkbookSink& sink_;
  const std::vector<std::string>& strings_;
  const std::vector<NumberFormatClass>& xf_class_;
  bool in_data_ = false, in_cell_ = false, in_v_ = false, in_is_ = false;
  // started_ tells "no row yet" from "row 0 was read", since row_ is 0 in both cases; first_cell_
  // does the same for col_.
  bool started_ = false, first_cell_ = true;
  uint32_t row_ = 0, col_ = 0;
  std::string type_;
  int style_ = 0;
  std::string value_;
  StringCollector collector_;
};

// ---- the reader ------------------------------------------------------------------------------

class XlsxReader : public WorkbookReader {
 public:
  XlsxReader(std::unique_ptr<ZipArchive> zip, std::string workbook_part, std::vector<SheetRef> sheets,
             std::map<std::string, Relationship> rels, bool date1904)
      : zip_(std::move(zip)), part_(std::move(workbook_part)), sheets_(std::move(sheets)), rels_(std::move(rels)),
        date1904_(date1904) {}

  bool date1904() const override { return date1904_; }

  Status read(WorkbookSink& sink) override {
    std::string folder = folder_of(part_);
    // The usual names serve when no relationship names the part.
    std::string styles_part = folder + "styles.xml", strings_part = folder + "sharedStrings.xml";
    for (const auto& [id, rel] : rels_) {
      if (type_is(rel.type, "styles")) styles_part = resolve_target(folder, rel.target);
      else if (type_is(rel.type, "sharedStrings")) strings_part = resolve_target(folder, rel.target);
    }
    // Each cell format is classified once here, so a cell needs only a lookup by its style index.
    std::vector<NumberFormatClass> xf_class;
    if (zip_->has(styles_part)) {
      StylesHandler styles;
      if (auto s = parse_entry(*zip_, styles_part, styles); !s) return s;
      for (int id : styles.xf_formats) {
        auto it = styles.custom.find(id);
        xf_class.push_back(it != styles.custom.end() ? classify_number_format(it->second) : builtin_number_format_class(id));
      }
    }
    // The strings must be complete before the first sheet, because cells are emitted while
    // streaming and refer to them by index. Without the part the table is empty and cells of type
    // "s" are skipped.
    SharedStringsHandler strings;
    if (zip_->has(strings_part)) {
      if (auto s = parse_entry(*zip_, strings_part, strings); !s) return s;
    }
    for (const auto& sheet : sheets_) {
      auto rel = rels_.find(sheet.rel_id);
      if (rel == rels_.end()) return fail(broken("sheet without a part"));
      if (auto s = sink.begin_sheet(sheet.name); !s) return s;
      // A new handler for each sheet starts the row count and the cell state afresh.
      SheetHandler handler(sink, strings.strings, xf_class);
      if (auto s = parse_entry(*zip_, resolve_target(folder, rel->second.target), handler); !s) return s;
      // Reached only when the sheet was parsed to its end; after an error the sink gets no
      // end_sheet.
      if (auto s = sink.end_sheet(); !s) return s;
    }
    return {};
  }

 private:
  std::unique_ptr<ZipArchive> zip_;
  std::string part_;
  std::vector<SheetRef> sheets_;
  std::map<std::string, Relationship> rels_;
  bool date1904_;
};

}  // namespace

// Reads only the workbook part and the relationships. Styles, strings and cells wait for
// XlsxReader::read, so a fault in those shows up there.
Result<std::unique_ptr<WorkbookReader>> open_office_open_xml(const std::string& path) {
  auto zip = ZipArchive::open(path);
  if (!zip) return fail(zip.error());
  // Used when the package relationships are absent or name no office document.
  std::string part = "xl/workbook.xml";
  if ((*zip)->has("_rels/.rels")) {
    RelsHandler root;
    if (auto s = parse_entry(**zip, "_rels/.rels", root); !s) return fail(s.error());
    for (const auto& [id, rel] : root.by_id)
      if (type_is(rel.type, "officeDocument")) part = resolve_target("", rel.target);
  }
  if (!(*zip)->has(part)) return fail(broken("no workbook part"));
  WorkbookHandler workbook;
  if (auto s = parse_entry(**zip, part, workbook); !s) return fail(s.error());
  if (!workbook.seen_workbook) return fail(broken("not a workbook"));
  RelsHandler rels;
  std::string rels_part = rels_of(part);
  if ((*zip)->has(rels_part)) {
    if (auto s = parse_entry(**zip, rels_part, rels); !s) return fail(s.error());
  }
  // The archive moves into the reader, which still needs it to stream the other parts.
  return std::unique_ptr<WorkbookReader>(new XlsxReader(std::move(*zip), part, std::move(workbook.sheets),
                                                        std::move(rels.by_id), workbook.date1904));
}

}  // namespace qm
