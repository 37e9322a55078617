// Helpers of the import file tests: zip archives written by hand (libzip, or raw bytes for the
// hostile ones), minimal xlsx and ods packages around given XML, and reading an entry back.
#pragma once
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace qm::testing {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Each string becomes one entry, added in the order given. The bytes go in from the caller's
// memory, so entries must stay alive and unchanged until zip_close has returned.
inline void write_zip(const std::filesystem::path& p, const ZipEntries& entries) {
  std::filesystem::create_directories(p.parent_path());
  int err = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open");
  for (const auto& [name, data] : entries) {
    // libzip reads this buffer only when the archive is closed, so data has to refer to the
    // caller's string, not to a copy made in the loop. The last argument, 0, leaves ownership with
    // the caller.
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    // With the overwrite flag a repeated name replaces the earlier entry instead of failing.
    if (!s || zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip_file_add");
  }
  // The file is written here, so compression and disk errors show up at this call.
  if (zip_close(z) != 0) throw std::runtime_error("zip_close");
}

inline std::string read_zip_entry(const std::filesystem::path& p, const std::string& name) {
  int err = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("zip_open");
  zip_file_t* f = zip_fopen(z, name.c_str(), 0);
  if (!f) {
    zip_discard(z);
    throw std::runtime_error("no entry " + name);
  }
  std::string out;
  char buf[65536];
  // Signed, since zip_fread returns -1 on error and that must end the loop before the cast to
  // size_t.
  zip_int64_t n;
  while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  zip_fclose(f);
  zip_discard(z);
  return out;
}

// One entry of a raw archive: stored as it is, or given as raw deflate data with a declared
// inflated size (which may lie).
struct RawEntry {
  std::string name;
  std::string data;
  bool deflated = false;
  // Used only when deflated is set; a stored entry always gets its real size.
  uint32_t declared_size = 0;
};

// Low byte first, as zip wants: 0x1234 is appended as 34 12. Bits above the sixteenth are dropped.
inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// Local headers and data go straight to out while the central directory grows beside it, to be
// appended at the end. There are no zip64 records, so the entry count must fit 16 bits and sizes
// and offsets 32.
inline std::string raw_zip(const std::vector<RawEntry>& entries) {
  std::string out, central;
  for (const auto& e : entries) {
    // The inflated bytes of a deflated entry are not known here, so its CRC field is just 0.
    uint32_t crc = e.deflated ? 0 : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                                 static_cast<uInt>(e.data.size())));
    uint32_t usize = e.deflated ? e.declared_size : static_cast<uint32_t>(e.data.size());
    // Taken before the local header is appended, because the central record must point at that
    // header's first byte.
    uint32_t offset = static_cast<uint32_t>(out.size());
    // The 26 bytes that local and central headers have in common, from the version needed to the
    // extra field length. One writer keeps both copies in agreement, a false declared size
    // included.
    auto common = [&](std::string& s) {
      put16(s, 20);
      put16(s, 0);
      put16(s, e.deflated ? 8 : 0);
      put16(s, 0);
      put16(s, 0x21);
      put32(s, crc);
      put32(s, static_cast<uint32_t>(e.data.size()));
      put32(s, usize);
      put16(s, static_cast<uint32_t>(e.name.size()));
      put16(s, 0);
    };
    put32(out, 0x04034b50);
    common(out);
    out += e.name;
    out += e.data;
    put32(central, 0x02014b50);
    put16(central, 20);
    common(central);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central += e.name;
  }
  // Must be read before central is appended, or it would point past the directory.
  uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The count appears twice: entries on this disk, then entries in total.
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

// Raw deflate data (one fixed-Huffman block) that inflates to `prefix` followed by `repeats`
// times 258 copies of the prefix's last byte: a few megabytes that inflate past a gigabyte.
inline std::string deflate_bomb(const std::string& prefix, uint64_t repeats) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  // Deflate fills each byte from its lowest bit up.
  auto bit = [&](uint32_t b) {
    acc |= (b & 1) << bits;
    if (++bits == 8) {
      out += static_cast<char>(acc);
      acc = 0;
      bits = 0;
    }
  };
  // Huffman codes go in from their highest bit, the reverse of other deflate fields.
  auto code = [&](uint32_t c, int len) {
    for (int i = len - 1; i >= 0; --i) bit(c >> i);
  };
  bit(1);  // final block
  bit(1);  // fixed Huffman codes (type 01, low bit first)
  bit(0);
  for (unsigned char ch : prefix) {
    // Fixed codes: 'A' (65) becomes 0x71 in 8 bits, while bytes from 144 up take 9.
    if (ch < 144) code(0x30 + ch, 8);
    else code(0x190 + (ch - 144), 9);
  }
  for (uint64_t i = 0; i < repeats; ++i) {
    // Each round costs 13 bits and yields 258 bytes, about 159 to 1. Distance 1 copies the byte
    // just written, so prefix must not be empty when repeats is above zero.
    code(0xC5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  code(0, 7);  // end of block
  // Flushes the last partial byte, its unused high bits zero.
  if (bits) out += static_cast<char>(acc);
  return out;
}

// The target must match the workbook path used in hand_xlsx.
inline const char* kRelsXml =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";

// A minimal xlsx around the given worksheets (name, sheet XML), shared strings and styles.
inline ZipEntries hand_xlsx(const std::vector<std::pair<std::string, std::string>>& sheets, const std::string& shared = "",
                            const std::string& styles = "", bool date1904 = false) {
  std::string wb = R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
  if (date1904) wb += R"(<workbookPr date1904="1"/>)";
  wb += "<sheets>";
  std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  ZipEntries entries;
  for (size_t i = 0; i < sheets.size(); ++i) {
    // Counted from 1, this number ties the parts together: the second sheet has sheetId 2, rId2
    // and worksheets/sheet2.xml, a target relative to xl/.
    std::string n = std::to_string(i + 1);
    // The name goes in unescaped, so a caller must pass it already XML-escaped.
    wb += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + n + ".xml\"/>";
    entries.push_back({"xl/worksheets/sheet" + n + ".xml", sheets[i].second});
  }
  wb += "</sheets></workbook>";
  rels += "</Relationships>";
  entries.push_back({"_rels/.rels", kRelsXml});
  entries.push_back({"xl/workbook.xml", wb});
  entries.push_back({"xl/_rels/workbook.xml.rels", rels});
  // Left out when empty. Neither part is listed in rels, so a reader has to find it by its path.
  if (!shared.empty()) entries.push_back({"xl/sharedStrings.xml", shared});
  if (!styles.empty()) entries.push_back({"xl/styles.xml", styles});
  return entries;
}

// Takes ready-made row elements; the result serves as the second half of a hand_xlsx sheet pair.
inline std::string sheet_xml(const std::string& rows) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         rows + "</sheetData></worksheet>";
}

// A minimal ods around the given tables of content.xml.
inline ZipEntries hand_ods(const std::string& tables) {
  // The given tables may use the office, table, text and calcext prefixes, which are declared on
  // this root element.
  std::string content =
      R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" office:version="1.3"><office:body><office:spreadsheet>)" +
      tables + "</office:spreadsheet></office:body></office:document-content>";
  // OpenDocument wants mimetype as the first entry, and write_zip keeps this order.
  return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}};
}

}  // namespace qm::testing
