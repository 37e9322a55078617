// The built-in fonts: glyph look-up with its "?" fallback, widths, and the five objects each font
// writes (width array, descriptor, font file, ToUnicode map).
#include "pdf/font.h"

#include "base/embedded.h"
#include "pdf_support.h"

namespace {

using namespace qm::testing::pdf_support;
using namespace qm::pdf;

// Runs over both faces, so a change to either embedded font file has to keep these numbers or
// update them here.
TEST(PdfFont, BuiltInFilesKeepTheirMetricsAndRepertoire) {
  for (const PdfFont* f : {&regular(), &bold()}) {
    EXPECT_EQ(f->units_per_em, 1000);
    // Strictly more glyphs than the 730 with a character: some have no Unicode value, so they get
    // a width but no ToUnicode entry.
    EXPECT_GT(f->glyph_count, 730u);
    EXPECT_EQ(f->advances.size(), f->glyph_count);
    // 734 characters on 730 glyphs: the space and the no-break space share one, and the hyphen
    // shares one with the soft hyphen and the two Unicode hyphens.
    EXPECT_EQ(f->unicode_of_glyph.size(), 730u);
    EXPECT_EQ(glyph_for_char(*f, U' '), glyph_for_char(*f, U'\u00A0'));
    for (char32_t c : {U'\u00AD', U'\u2010', U'\u2011'}) EXPECT_EQ(glyph_for_char(*f, c), glyph_for_char(*f, U'-'));
    // The narrow no-break space of French amounts and the euro sign have glyphs of their own.
    const uint16_t q = glyph_for_char(*f, U'?');
    // Differing from the "?" glyph is what proves a character is covered, since a failed look-up
    // returns that glyph rather than an error.
    for (char32_t c : {U'\u202F', U'\u20AC', U'\u00E9', U'\u1EA0', U'\u2713'}) EXPECT_NE(glyph_for_char(*f, c), q);
    EXPECT_EQ(glyph_for_char(*f, U'\u4E2D'), q);
    EXPECT_EQ(glyph_for_char(*f, U'\t'), q);
    // A code point above U+FFFF: the look-up has to compare the full 32-bit value, as cutting it
    // to 16 bits would search for U+F600.
    EXPECT_EQ(glyph_for_char(*f, U'\U0001F600'), q);
  }
  auto bytes = qm::embedded::binary_resource("fonts/SourceSans3-Regular.ttf");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(regular().bytes.size(), bytes->size());
}

TEST(PdfFont, MeasuresAndEncodesText) {
  const PdfFont& f = regular();
  // Width is units × size / units_per_em: "A" is 544 units, so 544 × 10 / 1000 = 5.44, and the
  // space's 200 units give 2.0.
  EXPECT_DOUBLE_EQ(text_width(f, 10, "A"), 5.44);
  EXPECT_DOUBLE_EQ(text_width(f, 10, " "), 2.0);
  EXPECT_EQ(text_width_units(f, ""), 0);
  EXPECT_EQ(glyph_hex(f, ""), "");
  // U+4E2D takes three UTF-8 bytes but must yield a single "?", so text is decoded into characters
  // before the look-up.
  EXPECT_EQ(glyph_hex(f, "A?"), glyph_hex(f, "A\u4E2D"));
  EXPECT_EQ(text_width_units(f, "A?"), text_width_units(f, "A\u4E2D"));
  // Each glyph is four hex digits, the two-byte codes Identity-H expects: the space is glyph 1 and
  // "A" glyph 2.
  EXPECT_EQ(glyph_hex(f, " A").substr(0, 8), "00010002");
  EXPECT_EQ(glyph_hex(f, "\u20AC").size(), 4u);
  // With 1000 units per em the scaling changes nothing, which leaves the rounding visible: halves
  // go away from zero. NaN and huge values need explicit handling, because converting them
  // straight to an integer is undefined in C++.
  EXPECT_EQ(scaled_metric(f, 2.5), 3);
  EXPECT_EQ(scaled_metric(f, -2.5), -3);
  EXPECT_EQ(scaled_metric(f, std::nan("")), 0);
  EXPECT_EQ(scaled_metric(f, 1e300), std::numeric_limits<int64_t>::max());
}

TEST(PdfFont, WritesTheFiveObjectsOfEachFont) {
  std::string pdf = render(base_model_json());
  // Each font takes five consecutive objects, 4 to 8 for regular and 9 to 13 for bold: the Type0
  // font, its descendant, the descriptor, the font file and the ToUnicode map.
  EXPECT_EQ(object(pdf, 4),
            "<< /Type /Font /Subtype /Type0 /BaseFont /SourceSans3-Regular /Encoding /Identity-H /DescendantFonts [5 0 "
            "R] /ToUnicode 8 0 R >>");
  EXPECT_EQ(object(pdf, 9),
            "<< /Type /Font /Subtype /Type0 /BaseFont /SourceSans3-Bold /Encoding /Identity-H /DescendantFonts [10 0 "
            "R] /ToUnicode 13 0 R >>");
  for (auto [n, font, start] : {std::tuple{5u, &regular(), "/W [0 [653 200 544 "},
                                std::tuple{10u, &bold(), "/W [0 [690 200 573 "}}) {
    std::string d = object(pdf, n);
    size_t w = d.find("/W [0 [");
    ASSERT_NE(w, std::string::npos);
    EXPECT_EQ(d.substr(w, std::string(start).size()), start);
    EXPECT_NE(d.find(" 20 0 120 ]] /CIDToGIDMap /Identity >>"), std::string::npos);
    // Skips the seven characters of "/W [0 [" to land on the first width; the list ends at the
    // next bracket.
    size_t from = w + 7, to = d.find(']', from);
    std::istringstream widths(d.substr(from, to - from));
    size_t count = 0;
    for (long v; widths >> v;) ++count;
    // One width per glyph, so the /DW default of 500 is not needed for any glyph of the font.
    EXPECT_EQ(count, font->glyph_count);
    EXPECT_NE(d.find("/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                     std::to_string(n + 1) + " 0 R /DW 500 /W"),
              std::string::npos);
  }
  EXPECT_EQ(object(pdf, 6),
            "<< /Type /FontDescriptor /FontName /SourceSans3-Regular /Flags 32 /FontBBox [-614 -295 2159 958] "
            "/ItalicAngle 0 /Ascent 1000 /Descent -326 /CapHeight 660 /StemV 80 /FontFile2 7 0 R >>");
  EXPECT_NE(object(pdf, 11).find("/FontBBox [-644 -316 2157 987] /ItalicAngle 0 /Ascent 1000 /Descent -326 "
                                 "/CapHeight 660"),
            std::string::npos);
  // The font files, whole, compressed.
  EXPECT_TRUE(object(pdf, 7).starts_with("<< /Filter /FlateDecode /Length1 " +
                                         std::to_string(regular().bytes.size()) + " /Length "));
  // /Length1 above is the uncompressed size, so the inflated stream must match the font's bytes
  // exactly.
  EXPECT_EQ(inflate(stream_of(pdf, 7)), regular().bytes);
  EXPECT_EQ(inflate(stream_of(pdf, 12)), bold().bytes);
}

TEST(PdfFont, ToUnicodeMapsEveryGlyphToItsFirstCharacter) {
  std::string pdf = render(base_model_json());
  for (unsigned n : {8u, 13u}) {
    std::string map = inflate(stream_of(pdf, n));
    EXPECT_EQ(object(pdf, n).substr(0, 29), "<< /Filter /FlateDecode /Leng");
    const std::string head =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 "
        "begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const std::string tail = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    // The test of a font without mappings relies on these two sizes.
    EXPECT_EQ(head.size(), 238u);
    EXPECT_EQ(tail.size(), 62u);
    EXPECT_TRUE(map.starts_with(head));
    EXPECT_TRUE(map.ends_with(tail));
    // 730 entries: seven blocks of 100 and one of 30.
    std::vector<int> blocks;
    // Finds each block's opening line and steps back to the preceding newline, where its entry
    // count starts; stoi stops at the space after it.
    for (size_t at = 0; (at = map.find(" beginbfchar\n", at)) != std::string::npos; ++at)
      blocks.push_back(std::stoi(map.substr(map.rfind('\n', at) + 1)));
    // A CMap allows at most 100 entries in one bfchar block, hence the split.
    EXPECT_EQ(blocks, (std::vector<int>{100, 100, 100, 100, 100, 100, 100, 30}));
    // The space glyph reads back as U+0020 (not U+00A0), the hyphen's as U+002D.
    EXPECT_NE(map.find("<0001> <0020>\n"), std::string::npos);
    const auto& f = n == 8 ? regular() : bold();
    char hyphen[32];
    std::snprintf(hyphen, sizeof hyphen, "<%04X> <002D>\n", glyph_for_char(f, U'-'));
    EXPECT_NE(map.find(hyphen), std::string::npos);
    // Several characters may lead to one glyph, but a glyph maps back to only one, so the no-break
    // space and soft hyphen must not appear as targets.
    EXPECT_EQ(map.find("> <00A0>\n"), std::string::npos);
    EXPECT_EQ(map.find("> <00AD>\n"), std::string::npos);
  }
}

TEST(PdfFont, RefusesWhatIsNoFont) {
  EXPECT_EQ(load_pdf_font("GIF89a....", "X").error(), "font parse: unknown file format");
  EXPECT_EQ(load_pdf_font("", "X").error(), "font parse: unknown file format");
  // A TrueType signature over a broken table directory.
  auto broken = load_pdf_font(std::string("\x00\x01\x00\x00\x00\x09", 6) + std::string(40, '\xff'), "X");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("font parse: ")) << broken.error();
  // A font without any Unicode mapping writes the header and the end of the map only.
  PdfFont bare = regular();
  // Clears a copy, leaving the font that regular() hands to the other tests intact.
  bare.unicode_of_glyph.clear();
  std::string map = to_unicode_map(bare);
  // With no entries, not even an empty bfchar block is written: 238 + 62 = 300 bytes.
  EXPECT_EQ(map.size(), 238u + 62u);
}

}  // namespace
