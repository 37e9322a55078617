// Reading import text files: the byte-order marks, strict UTF-8, the two code pages and the size
// limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/dispatch.h"
#include "import/text_file.h"
#include "test_support.h"

namespace qm {
namespace {

using testing::TempDir;
using testing::write_file;

struct ByteCase {
  std::string bytes;
  std::string text;
  std::string encoding;
};

TEST(ImportTextFile, DecodesEveryByteCase) {
  const std::vector<ByteCase> cases = {
      {"", "", "utf-8"},
      {"\xFF\xFE", "", "utf-16le"},
      {"\xFF\xFE\x41", "", "utf-16le"},                          // an odd last byte is ignored
      {std::string("\xFE\xFF\x00\x41", 4), "A", "utf-16be"},
      {std::string("\xFF\xFE\x00\xD8\x41\x00", 6), "\xEF\xBF\xBD" "A", "utf-16le"},  // lone high surrogate
      {std::string("\xFF\xFE\x00\xDC\x41\x00", 6), "\xEF\xBF\xBD" "A", "utf-16le"},  // lone low surrogate
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80", "utf-16le"},  // a surrogate pair
      {std::string("\xFF\xFE\x3D\xD8", 4), "\xEF\xBF\xBD", "utf-16le"},              // pair cut at the end
      {std::string("\xFF\xFE\xE9\x00\x0D\x00\x0A\x00", 8), "\xC3\xA9\r\n", "utf-16le"},
      {"\xFF\xFE\xEF\xBB\xBF", "\xEB\xAF\xAF", "utf-16le"},      // the UTF-16 marks come first
      {"\xEF\xBB\xBF" "A", "A", "utf-8-bom"},
      {"\xEF\xBB\xBF", "", "utf-8-bom"},
      {"\xEF\xBB\xBF\x8E\x0D", "\xC3\xA9\r", "mac-roman"},       // invalid after the mark: mark dropped
      {"caf\x8E\x0D", "caf\xC3\xA9\r", "mac-roman"},
      {"caf\xE9\x0D\x0A", "caf\xC3\xA9\r\n", "windows-1252"},
      {"caf\xE9\x0A", "caf\xC3\xA9\n", "windows-1252"},
      {"caf\xE9", "caf\xC3\xA9", "windows-1252"},               // no line end at all
      {"\x80", "\xE2\x82\xAC", "windows-1252"},
      {"\x81", "\xC2\x81", "windows-1252"},
      {"\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "windows-1252"},
      {"\x9F\xA0\xFF", "\xC5\xB8\xC2\xA0\xC3\xBF", "windows-1252"},
      {"\xDB\xF0\xFF\x0D", "\xE2\x82\xAC\xEF\xA3\xBF\xCB\x87\r", "mac-roman"},
      {"a\rb\r", "a\rb\r", "utf-8"},                             // ASCII with CR only is UTF-8
      {"d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0", "utf-8"},
      {"\xC0\xAF\x0D", "\xC2\xBF\xC3\x98\r", "mac-roman"},       // overlong: not UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", "windows-1252"},  // a surrogate code point
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC", "windows-1252"},  // above U+10FFFF
      {"ab\xC3", "ab\xC3\x83", "windows-1252"},                  // truncated sequence at the end
      // UTF-16 without a mark: a NUL high byte in most units and no NUL low byte.
      {std::string("N\0o\0m\0;\0\xE9\0\r\0\n\0", 14), "Nom;\xC3\xA9\r\n", "utf-16le"},
      {std::string("\0N\0o\0m\0;\0\xE9\0\r\0\n", 14), "Nom;\xC3\xA9\r\n", "utf-16be"},
      {std::string("A\0\xAC\x20" "B\0", 6), "A\xE2\x82\xAC" "B", "utf-16le"},  // a euro sign has no NUL
      {std::string("A\0B\0C", 5), "AB", "utf-16le"},                           // an odd last byte is ignored
      {std::string("A\0", 2), std::string("A\0", 2), "utf-8"},                 // one unit is not plain enough
      {std::string("abc\0def\0", 8), std::string("abc\0def\0", 8), "utf-8"},  // NULs in text, not UTF-16
      {std::string("A\0B\0\0C", 6), std::string("A\0B\0\0C", 6), "utf-8"},   // a NUL low byte too
  };
  for (const auto& c : cases) {
    auto r = decode_import_bytes(c.bytes);
    EXPECT_EQ(r.text, c.text) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(r.encoding, c.encoding) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(r.bytes, static_cast<int64_t>(c.bytes.size()));
  }
}

TEST(ImportTextFile, CodePageTablesMapEveryHighByte) {
  std::string all;
  for (int b = 0x80; b <= 0xFF; ++b) all += static_cast<char>(b);
  auto w = decode_import_bytes(all + "\n");
  auto m = decode_import_bytes(all + "\r");
  ASSERT_EQ(w.encoding, "windows-1252");
  ASSERT_EQ(m.encoding, "mac-roman");
  // Spot checks across both tables: first, last and a few notable positions.
  EXPECT_EQ(w.text.substr(0, 3), "\xE2\x82\xAC");  // 0x80 euro
  EXPECT_NE(w.text.find("\xE2\x80\x9A"), std::string::npos);  // 0x82 low quotation mark
  EXPECT_NE(w.text.find("\xC5\x92"), std::string::npos);      // 0x8C OE
  EXPECT_EQ(m.text.substr(0, 2), "\xC3\x84");                 // 0x80 A diaeresis
  EXPECT_NE(m.text.find("\xEF\xAC\x81"), std::string::npos);  // 0xDE fi ligature
  EXPECT_NE(m.text.find("\xC4\xB1"), std::string::npos);      // 0xF5 dotless i
  EXPECT_EQ(m.text.substr(m.text.size() - 3), "\xCB\x87\r");  // 0xFF caron
}

TEST(ImportTextFile, TheLimitIsOnTheFileSize) {
  TempDir dir;
  auto at = dir / "at.csv";
  auto over = dir / "over.csv";
  { std::ofstream(at, std::ios::binary); }
  { std::ofstream(over, std::ios::binary); }
  std::filesystem::resize_file(at, kImportFileLimit);
  std::filesystem::resize_file(over, kImportFileLimit + 1);
  auto r = read_import_file(at.string());
  ASSERT_TRUE(r) << app_error_debug(r.error());
  EXPECT_EQ(r->bytes, static_cast<int64_t>(kImportFileLimit));
  EXPECT_EQ(r->encoding, "utf-8");

  using commands::invoke_now;
  using commands::Payload;
  auto call = [](const std::filesystem::path& p) {
    Payload payload;
    payload.value = {{"path", p.string()}};
    return *invoke_now("read_import_file", payload);
  };
  auto big = call(over);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "INVARIANT:IMPORT_FILE_TOO_LARGE");
  auto missing = call(dir / "missing.csv");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("IO:", 0), 0u) << missing.error();
  auto folder = call(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "INVARIANT:SOURCE_NOT_FILE");

  write_file(dir / "bom.csv", "\xEF\xBB\xBFnom;montant\r\n");
  auto ok = call(dir / "bom.csv");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->dump(), R"({"text":"nom;montant\r\n","encoding":"utf-8-bom","bytes":16})");
}

}  // namespace
}  // namespace qm
