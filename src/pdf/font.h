// The two fonts of PDF documents: loading a TrueType file, mapping characters to glyphs,
// measuring and encoding text, and writing a font into the file as a composite font (Type0 over
// CIDFontType2, Identity-H, with a ToUnicode map).
#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/writer.h"

namespace qm::pdf {

// The built-in fonts, by their PostScript names.
inline constexpr std::string_view kRegularFontName = "SourceSans3-Regular";
inline constexpr std::string_view kBoldFontName = "SourceSans3-Bold";

// One loaded font: what the PDF writer needs of its tables, read once when it is loaded.
struct PdfFont {
  std::string bytes;            // the font file
  std::string postscript_name;  // as passed in
  double units_per_em = 1000;
  uint32_t glyph_count = 0;      // maxp
  std::vector<uint32_t> advances;  // horizontal advance of every glyph, font units
  // Glyph of every character the Unicode subtables map (first subtable in table order that gives
  // one): the Basic Multilingual Plane as a flat table, other planes by look-up.
  std::vector<uint16_t> bmp_glyphs;
  std::unordered_map<char32_t, uint16_t> other_glyphs;
  uint16_t fallback_glyph = 0;  // the glyph of "?", else 0
  // Glyph to character for the ToUnicode map: the first character met for each glyph, by glyph.
  std::vector<std::pair<uint16_t, char32_t>> unicode_of_glyph;
  // Font-wide metrics in font units.
  int64_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  int64_t ascent = 0, descent = 0, cap_height = 660;
};

// Parses `bytes` as a font; the error is "font parse: " and the reader's description.
std::expected<PdfFont, std::string> load_pdf_font(std::string_view bytes, std::string_view postscript_name);
// Loads one of the built-in fonts by its PostScript name.
std::expected<PdfFont, std::string> load_builtin_font(std::string_view postscript_name);

uint16_t glyph_for_char(const PdfFont& font, char32_t c);
// Width of a UTF-8 text in font units: the sum of the advances of its glyphs.
double text_width_units(const PdfFont& font, std::string_view text);
// Width in points at `size`.
double text_width(const PdfFont& font, double size, std::string_view text);
// The outlines of a UTF-8 text's glyphs as path operators (m, l, c, h) in font units, from the
// origin of its baseline, each glyph after the advances of the ones before: the text drawn as
// shapes, which no reader takes for words. Empty when the font has no outlines to give.
std::string text_outline(const PdfFont& font, std::string_view text);
// The glyph ids of a UTF-8 text as uppercase hexadecimal, four digits per character.
std::string glyph_hex(const PdfFont& font, std::string_view text);

// A value in font units as written into the font objects (thousandths of an em).
int64_t scaled_metric(const PdfFont& font, double v);

// The text of the ToUnicode map (before compression).
std::string to_unicode_map(const PdfFont& font);

// Writes objects b to b + 4 (font, descendant, descriptor, font file, ToUnicode map); returns b + 5.
uint32_t embed_font(PdfWriter& w, const PdfFont& font, uint32_t b);

}  // namespace qm::pdf
