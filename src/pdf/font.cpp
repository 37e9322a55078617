/*
 * Copies what the PDF writer needs out of a TrueType file into a PdfFont, then measures, encodes
 * and embeds text from that copy. Text takes one path: next_code_point cuts a character from the
 * UTF-8, glyph_for_char turns it into a glyph id, and the id selects an advance, an outline or
 * four hex digits, so measured widths and written codes agree. FreeType is opened while loading
 * and again in text_outline, which needs the glyph shapes. embed_font writes the tables as five
 * linked objects in which the glyph id serves as character code, width index and key of the
 * ToUnicode map.
 */
#include "pdf/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/embedded.h"
#include "pdf/image.h"
#include "pdf/text.h"

namespace qm::pdf {

namespace {

// The font reader's descriptions of its error codes.
#undef FTERRORS_H_
// The header of error codes is included a second time below, with these macros turning its list
// into array initializers. The #undef above is needed because the include guard would otherwise
// leave the array without a body.
#define FT_ERROR_START_LIST {
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_END_LIST \
  { 0, nullptr }          \
  }                       \
  ;
const struct {
  int code;
  const char* text;
} kFreeTypeErrors[] =
#include FT_ERRORS_H

std::string font_error(FT_Error e) {
  // The closing entry has a null text and must be skipped before it is appended to a string. A
  // code that is not in the list is reported by its number.
  for (const auto& entry : kFreeTypeErrors)
    if (entry.text && entry.code == e) return std::string("font parse: ") + entry.text;
  return "font parse: error " + std::to_string(e);
}

// The library and the face of one loading, released whatever way it ends.
struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes first: FT_Done_FreeType also destroys the faces of its library, so the other
  // order would release the face twice. Either pointer is still null when its opening failed.
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// Accepts platform 0, and on platform 3 encoding 1 or, with format 12 or 13, encoding 10. A symbol
// subtable (3, 0) is refused, so a font that has no other maps no characters at all.
bool unicode_subtable(FT_CharMap cm) {
  const FT_Long format = FT_Get_CMap_Format(cm);
  if (format == 14) return false;  // variation sequences map no single characters
  if (cm->platform_id == 0) return true;
  if (cm->platform_id == 3 && cm->encoding_id == 1) return true;
  return cm->platform_id == 3 && cm->encoding_id == 10 && (format == 12 || format == 13);
}

// Refuses other formats that FreeType could open, such as Type 1, before the library is started.
// The explicit length of 4 matters: the first tag begins with a zero byte, at which a plain
// literal would end.
bool has_font_signature(std::string_view b) {
  if (b.size() < 4) return false;
  std::string_view tag = b.substr(0, 4);
  return tag == std::string_view("\x00\x01\x00\x00", 4) || tag == "OTTO" || tag == "true" || tag == "ttcf";
}

}  // namespace

std::expected<PdfFont, std::string> load_pdf_font(std::string_view bytes, std::string_view postscript_name) {
  if (!has_font_signature(bytes)) return std::unexpected(font_error(FT_Err_Unknown_File_Format));
  PdfFont font;
  // The font keeps its own copy because text_outline and embed_font need the whole file long after
  // the caller's view may be gone.
  font.bytes = std::string(bytes);
  font.postscript_name = std::string(postscript_name);

  FreeTypeFace ft;
  if (FT_Error e = FT_Init_FreeType(&ft.library)) return std::unexpected(font_error(e));
  // FreeType reads a memory face in place without copying it, so the buffer must stay unchanged
  // while glyphs and tables are read. Index 0 takes the first face of a collection.
  if (FT_Error e = FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(font.bytes.data()),
                                      static_cast<FT_Long>(font.bytes.size()), 0, &ft.face))
    return std::unexpected(font_error(e));
  FT_Face face = ft.face;
  if (!FT_IS_SFNT(face)) return std::unexpected(font_error(FT_Err_Unknown_File_Format));
  auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  auto* maxp = static_cast<TT_MaxProfile*>(FT_Get_Sfnt_Table(face, FT_SFNT_MAXP));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // The OS/2 table may be missing, and its uses below check for that. A zero em size is refused
  // because widths and metrics are divided by it.
  if (!head || !maxp || !hhea || head->Units_Per_EM == 0) return std::unexpected(font_error(FT_Err_Invalid_Table));

  font.units_per_em = head->Units_Per_EM;
  font.glyph_count = maxp->numGlyphs;
  font.x_min = head->xMin;
  font.y_min = head->yMin;
  font.x_max = head->xMax;
  font.y_max = head->yMax;
  // Bit 7 of fsSelection asks for the typographic metrics. Without it the hhea values count, and a
  // zero there falls back to OS/2, first the typographic value, then the Windows one. usWinDescent
  // counts downwards as a positive number, hence the sign change: 250 becomes -250.
  if (os2 && (os2->fsSelection & (1u << 7))) {
    font.ascent = os2->sTypoAscender;
    font.descent = os2->sTypoDescender;
  } else {
    font.ascent = hhea->Ascender;
    if (font.ascent == 0 && os2) font.ascent = os2->sTypoAscender != 0 ? os2->sTypoAscender : os2->usWinAscent;
    font.descent = hhea->Descender;
    if (font.descent == 0 && os2)
      font.descent = os2->sTypoDescender != 0 ? os2->sTypoDescender : -static_cast<int64_t>(os2->usWinDescent);
  }
  // sCapHeight exists from version 2 of the OS/2 table on.
  font.cap_height = os2 && os2->version >= 2 ? os2->sCapHeight : 660;

  font.advances.assign(font.glyph_count, 0);
  if (font.glyph_count > 0) {
    std::vector<FT_Fixed> adv(font.glyph_count, 0);
    // The count in maxp and FreeType's own count may differ. The smaller one keeps the request
    // within the face and the results within `adv`; glyphs beyond it keep the width 0.
    const FT_UInt available = std::min<FT_UInt>(font.glyph_count, static_cast<FT_UInt>(face->num_glyphs));
    // FT_LOAD_NO_SCALE gives advances in plain font units. A negative advance would turn into a
    // huge unsigned number, so it is stored as 0; if the call fails, every width stays 0.
    if (available > 0 && FT_Get_Advances(face, 0, available, FT_LOAD_NO_SCALE, adv.data()) == 0)
      for (FT_UInt g = 0; g < available; ++g) font.advances[g] = adv[g] > 0 ? static_cast<uint32_t>(adv[g]) : 0;
  }

  // One walk over the Unicode subtables in table order fills both directions: a character takes
  // the glyph of the first subtable that maps it, a glyph the first character met for it.
  font.bmp_glyphs.assign(0x10000, 0);
  // -1 marks a glyph no character has reached yet; 0 would not do, as U+0000 is a character too.
  std::vector<int64_t> first_char(0x10000, -1);
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap cm = face->charmaps[i];
    if (!unicode_subtable(cm) || FT_Set_Charmap(face, cm) != 0) continue;
    FT_UInt glyph = 0;
    // Characters come in ascending order and glyph 0 ends the walk. If U+0020 and U+00A0 share
    // glyph 3, both map to 3, but glyph 3 keeps U+0020 as its character.
    for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) {
      // Text is written with two bytes per glyph, so a larger id could not be expressed.
      if (glyph > 0xFFFF) continue;
      auto g = static_cast<uint16_t>(glyph);
      if (c < 0x10000) {
        // 0 means not mapped yet, so a later subtable fills gaps but replaces nothing. If the
        // first maps "A" to 36 and the second to 40, "A" stays 36, while glyph 40 can still get
        // "A" as its character.
        if (font.bmp_glyphs[c] == 0) font.bmp_glyphs[c] = g;
      } else if (c <= 0x10FFFF) {
        font.other_glyphs.try_emplace(static_cast<char32_t>(c), g);
      }
      if (first_char[g] < 0) first_char[g] = static_cast<int64_t>(c);
    }
  }
  for (size_t g = 0; g < first_char.size(); ++g)
    if (first_char[g] >= 0)
      font.unicode_of_glyph.emplace_back(static_cast<uint16_t>(g), static_cast<char32_t>(first_char[g]));
  font.fallback_glyph = font.bmp_glyphs['?'];
  return font;
}

// The name serves twice: as the resource path, "fonts/SourceSans3-Bold.ttf" for the bold font, and
// as the PostScript name written into the PDF.
std::expected<PdfFont, std::string> load_builtin_font(std::string_view postscript_name) {
  auto bytes = embedded::binary_resource("fonts/" + std::string(postscript_name) + ".ttf");
  if (!bytes) return std::unexpected(font_error(FT_Err_Cannot_Open_Resource));
  return load_pdf_font(*bytes, postscript_name);
}

// 0 stands for "not mapped" in both tables, so such characters come out as the fallback glyph. The
// flat table is either empty or 0x10000 entries long, which makes the index valid for any c below
// 0x10000.
uint16_t glyph_for_char(const PdfFont& font, char32_t c) {
  uint16_t g = 0;
  if (c < 0x10000) {
    if (!font.bmp_glyphs.empty()) g = font.bmp_glyphs[c];
  } else if (auto it = font.other_glyphs.find(c); it != font.other_glyphs.end()) {
    g = it->second;
  }
  return g != 0 ? g : font.fallback_glyph;
}

double text_width_units(const PdfFont& font, std::string_view text) {
  double units = 0;
  // next_code_point moves `i` forward itself. No kerning is added, because glyph_hex writes none
  // either.
  for (size_t i = 0; i < text.size();) {
    uint16_t g = glyph_for_char(font, next_code_point(text, i));
    if (g < font.advances.size()) units += font.advances[g];
  }
  return units;
}

// For example, 1100 units at size 10 with 1000 units per em are 11 points.
double text_width(const PdfFont& font, double size, std::string_view text) {
  return text_width_units(font, text) * size / font.units_per_em;
}

namespace {

// The path operators of one glyph outline, each point moved right by `dx` font units.
struct OutlineWriter {
  std::string& out;
  FT_Pos dx = 0;
  // The last point reached, without `dx`; conic_to needs it as the start of its curve.
  FT_Vector current{};
  bool open = false;

  // Writes one decimal at most: 12.0 becomes "12", and -0.04, printed as "-0.0", becomes "0".
  void number(double v) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string_view t(buf, static_cast<size_t>(n));
    if (t.ends_with(".0")) t.remove_suffix(2);
    if (t == "-0") t = "0";
    out += t;
    out += ' ';
  }
  void point(const FT_Vector& p) {
    number(static_cast<double>(p.x + dx));
    number(static_cast<double>(p.y));
  }
  static OutlineWriter& of(void* user) { return *static_cast<OutlineWriter*>(user); }
  // FreeType does not announce the end of a contour, so the next start closes the one before, and
  // text_outline closes the last. Returning 0 lets the decomposition go on.
  static int move_to(const FT_Vector* to, void* user) {
    auto& w = of(user);
    if (w.open) w.out += "h ";
    w.point(*to);
    w.out += "m ";
    w.current = *to;
    w.open = true;
    return 0;
  }
  static int line_to(const FT_Vector* to, void* user) {
    auto& w = of(user);
    w.point(*to);
    w.out += "l ";
    w.current = *to;
    return 0;
  }
  // A quadratic piece as the cubic that draws the same curve.
  static int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto& w = of(user);
    // Each cubic control point lies two thirds of the way from an end point to the quadratic one:
    // with ends 0 and 60 and control 30 they are 20 and 40.
    auto third = [](FT_Pos from, FT_Pos c) { return static_cast<double>(from) + 2.0 * (c - from) / 3.0; };
    w.number(third(w.current.x, control->x) + static_cast<double>(w.dx));
    w.number(third(w.current.y, control->y));
    w.number(third(to->x, control->x) + static_cast<double>(w.dx));
    w.number(third(to->y, control->y));
    w.point(*to);
    w.out += "c ";
    w.current = *to;
    return 0;
  }
  static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto& w = of(user);
    w.point(*c1);
    w.point(*c2);
    w.point(*to);
    w.out += "c ";
    w.current = *to;
    return 0;
  }
};

}  // namespace

std::string text_outline(const PdfFont& font, std::string_view text) {
  FreeTypeFace ft;
  if (FT_Init_FreeType(&ft.library)) return {};
  if (FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(font.bytes.data()),
                         static_cast<FT_Long>(font.bytes.size()), 0, &ft.face))
    return {};
  static const FT_Outline_Funcs kFuncs = {&OutlineWriter::move_to, &OutlineWriter::line_to, &OutlineWriter::conic_to,
                                          &OutlineWriter::cubic_to, 0, 0};
  std::string out;
  FT_Pos pen = 0;
  for (size_t i = 0; i < text.size();) {
    uint16_t g = glyph_for_char(font, next_code_point(text, i));
    // Unscaled loading keeps the points in the same units as the advances. A glyph without an
    // outline draws nothing, yet the pen still moves on below, so the following ones keep their
    // places.
    if (FT_Load_Glyph(ft.face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        ft.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      OutlineWriter w{out, pen};
      FT_Outline_Decompose(&ft.face->glyph->outline, &kFuncs, &w);
      if (w.open) out += "h ";
    }
    if (g < font.advances.size()) pen += static_cast<FT_Pos>(font.advances[g]);
  }
  return out;
}

std::string glyph_hex(const PdfFont& font, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 4);
  for (size_t i = 0; i < text.size();) {
    uint16_t g = glyph_for_char(font, next_code_point(text, i));
    // Four digits with the high byte first are what Identity-H reads as one code: glyph 0x2A7
    // becomes "02A7".
    out += kHex[g >> 12];
    out += kHex[(g >> 8) & 0xF];
    out += kHex[(g >> 4) & 0xF];
    out += kHex[g & 0xF];
  }
  return out;
}

// With 2048 units per em, 1434 gives 700.2 and so 700. The limits are tested before the cast,
// which is undefined for NaN and for values outside int64_t.
int64_t scaled_metric(const PdfFont& font, double v) {
  double x = std::round(v * 1000.0 / font.units_per_em);
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

std::string to_unicode_map(const PdfFont& font) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto hex4 = [](std::string& out, uint32_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  };
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  const auto& entries = font.unicode_of_glyph;
  // A CMap block may hold at most 100 entries, so 250 glyphs make blocks of 100, 100 and 50.
  for (size_t start = 0; start < entries.size(); start += 100) {
    size_t end = std::min(entries.size(), start + 100);
    out += std::to_string(end - start) + " beginbfchar\n";
    for (size_t k = start; k < end; ++k) {
      auto [glyph, c] = entries[k];
      // Such values have no valid UTF-16 form. `c` is a copy, so the font itself is not changed.
      if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = '?';
      out += '<';
      hex4(out, glyph);
      out += "> <";
      if (c > 0xFFFF) {
        // Beyond the 16-bit range UTF-16 needs a surrogate pair: U+1F600 less 0x10000 is 0xF600,
        // which gives D83D and DE00.
        hex4(out, 0xD800 + ((c - 0x10000) >> 10));
        hex4(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        hex4(out, c);
      }
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

// The objects refer to each other by number, so b to b + 4 must all be free; the result is the
// next free number.
uint32_t embed_font(PdfWriter& w, const PdfFont& font, uint32_t b) {
  const std::string& name = font.postscript_name;
  auto ref = [](uint32_t n) { return std::to_string(n) + " 0 R"; };
  write_object(w, b,
               "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
                   ref(b + 1) + "] /ToUnicode " + ref(b + 4) + " >>");

  // The list starts at glyph 0 and a width's position is its glyph id, so a glyph without an
  // advance still gets a 0 to hold its place.
  std::string widths = "0 [";
  widths.reserve(font.glyph_count * 5 + 8);
  for (uint32_t g = 0; g < font.glyph_count; ++g) {
    widths += std::to_string(scaled_metric(font, g < font.advances.size() ? font.advances[g] : 0));
    widths += ' ';
  }
  widths += ']';
  write_object(w, b + 1,
               "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                   ref(b + 2) + " /DW 500 /W [" + widths + "] /CIDToGIDMap /Identity >>");

  auto m = [&](int64_t v) { return std::to_string(scaled_metric(font, static_cast<double>(v))); };
  write_object(w, b + 2,
               "<< /Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox [" + m(font.x_min) + " " +
                   m(font.y_min) + " " + m(font.x_max) + " " + m(font.y_max) + "] /ItalicAngle 0 /Ascent " +
                   m(font.ascent) + " /Descent " + m(font.descent) + " /CapHeight " + m(font.cap_height) +
                   " /StemV 80 /FontFile2 " + ref(b + 3) + " >>");

  // /Length1 is the size of the font file before compression.
  write_stream_object(w, b + 3, "/Filter /FlateDecode /Length1 " + std::to_string(font.bytes.size()),
                      deflate_bytes(font.bytes));
  write_stream_object(w, b + 4, "/Filter /FlateDecode", deflate_bytes(to_unicode_map(font)));
  return b + 5;
}

}  // namespace qm::pdf
