#include "import/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/text.h"
#include "storage/user_files.h"

namespace qm {

namespace {

// Bytes 0x80 to 0x9F of Windows-1252; its five undefined bytes stand for the C1 control of the
// same value.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80 to 0xFF of Mac OS Roman (0xDB is the euro sign, 0xF0 the Apple logo).
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

std::string decode_utf16(std::string_view b, bool little) {
  size_t units = b.size() / 2;
  std::string out;
  out.reserve(units * 3 / 2);
  auto unit = [&](size_t i) -> char32_t {
    auto lo = static_cast<unsigned char>(b[2 * i + (little ? 0 : 1)]);
    auto hi = static_cast<unsigned char>(b[2 * i + (little ? 1 : 0)]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  for (size_t i = 0; i < units; ++i) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < units) {
        char32_t v = unit(i + 1);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
          ++i;
          continue;
        }
      }
      append_utf8(out, 0xFFFD);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

ReadImportFileResult single_byte(std::string_view b, int64_t n) {
  bool cr = b.find('\r') != std::string_view::npos;
  bool lf = b.find('\n') != std::string_view::npos;
  bool mac = cr && !lf;
  std::string out;
  out.reserve(b.size());
  for (char ch : b) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else if (mac) {
      append_utf8(out, kMacRoman[c - 0x80]);
    } else if (c < 0xA0) {
      append_utf8(out, kWindows1252[c - 0x80]);
    } else {
      append_utf8(out, c);
    }
  }
  return {std::move(out), mac ? "mac-roman" : "windows-1252", n};
}

// UTF-16 saved without a byte-order mark: plain text then has a NUL in the high byte of almost
// every unit and none in the low bytes, which no text in a single-byte code page or UTF-8 has.
// Answers "utf-16le", "utf-16be" or an empty view when the bytes are not that plainly UTF-16.
std::string_view unmarked_utf16(std::string_view b) {
  const size_t units = b.size() / 2;
  if (units < 2) return {};
  size_t even = 0, odd = 0;
  for (size_t i = 0; i < units * 2; ++i) {
    if (b[i] != '\0') continue;
    if (i % 2 == 0) ++even;
    else ++odd;
  }
  // At least three units in five with a NUL high byte, and not one NUL low byte.
  auto plainly = [&](size_t high, size_t low) { return low == 0 && high * 5 >= units * 3; };
  if (plainly(odd, even)) return "utf-16le";
  if (plainly(even, odd)) return "utf-16be";
  return {};
}

}  // namespace

ReadImportFileResult decode_import_bytes(std::string_view b) {
  auto n = static_cast<int64_t>(b.size());
  auto starts = [&](std::string_view mark) { return b.substr(0, mark.size()) == mark; };
  if (starts("\xFF\xFE")) return {decode_utf16(b.substr(2), true), "utf-16le", n};
  if (starts("\xFE\xFF")) return {decode_utf16(b.substr(2), false), "utf-16be", n};
  if (starts("\xEF\xBB\xBF")) {
    std::string_view rest = b.substr(3);
    if (is_valid_utf8(rest)) return {std::string(rest), "utf-8-bom", n};
    return single_byte(rest, n);
  }
  if (auto unmarked = unmarked_utf16(b); !unmarked.empty())
    return {decode_utf16(b, unmarked == "utf-16le"), std::string(unmarked), n};
  if (is_valid_utf8(b)) return {std::string(b), "utf-8", n};
  return single_byte(b, n);
}

Result<ReadImportFileResult> read_import_file(const std::string& path) {
  // Opened without blocking and only when it is a regular file: a FIFO or a device given as the
  // path never holds a worker.
  auto opened = OpenedUserFile::open(path);
  if (!opened) return fail(opened.error());
  if (opened->size() > kImportFileLimit) return fail(invariant("IMPORT_FILE_TOO_LARGE"));
  // Read to the end, never past the limit: the file may have grown since its size was taken.
  auto bytes = opened->read_up_to(kImportFileLimit + 1);
  if (!bytes) return fail(bytes.error());
  if (bytes->size() > kImportFileLimit) return fail(invariant("IMPORT_FILE_TOO_LARGE"));
  return decode_import_bytes(*bytes);
}

}  // namespace qm
