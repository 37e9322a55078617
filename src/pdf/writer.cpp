/*
 * Builds a PDF in memory. The object functions append to `out` and note in `offsets` where each
 * object begins; write_xref_and_trailer turns those positions into the table, so it has to run
 * after the last object. The drawing functions know nothing of PdfWriter: they append operators to
 * a page string, which can later be handed to write_stream_object as its stream.
 */
#include "pdf/writer.h"

#include <charconv>
#include <cstdio>

#include "pdf/text.h"

namespace qm::pdf {

void write_object(PdfWriter& w, uint32_t number, std::string_view body) {
  // Objects may come in any order: writing number 5 first makes five slots and fills index 4.
  // Numbers start at 1.
  if (w.offsets.size() < number) w.offsets.resize(number, 0);
  w.offsets[number - 1] = w.out.size();
  w.out += std::to_string(number);
  w.out += " 0 obj\n";
  w.out += body;
  w.out += "\nendobj\n";
}

void write_stream_object(PdfWriter& w, uint32_t number, std::string_view entries, std::string_view stream) {
  if (w.offsets.size() < number) w.offsets.resize(number, 0);
  w.offsets[number - 1] = w.out.size();
  w.out += std::to_string(number);
  w.out += " 0 obj\n<< ";
  w.out += entries;
  w.out += " /Length ";
  // The count covers the stream's own bytes, not the line break added before "endstream".
  w.out += std::to_string(stream.size());
  w.out += " >>\nstream\n";
  w.out += stream;
  w.out += "\nendstream\nendobj\n";
}

void write_xref_and_trailer(PdfWriter& w) {
  // Taken before anything is appended, since startxref has to point at the word "xref".
  const uint64_t xref = w.out.size();
  // One more than the objects, for entry 0, the head of the free list.
  const size_t size = w.offsets.size() + 1;
  w.out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  char entry[32];
  for (uint64_t offset : w.offsets) {
    // An entry is exactly 20 bytes, as readers find it by multiplication: offset 15 becomes
    // "0000000015 00000 n " and a line feed.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    w.out += entry;
  }
  // The numbers are fixed here: object 1 has to be the catalog and object 3 the information
  // dictionary.
  w.out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

std::string pdf_text_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "<FEFF";
  auto unit = [&](uint32_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  };
  for (size_t i = 0; i < text.size();) {
    char32_t c = next_code_point(text, i);
    if (c > 0xFFFF) {
      // A surrogate pair: U+1F600 leaves 0xF600, which gives D83D and DE00.
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out + ">";
}

std::string fixed(double x, int decimals) {
  char buf[64];
  // to_chars ignores the locale, so the separator stays a point, as PDF syntax needs.
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return "0";
  return std::string(buf, res.ptr);
}

namespace {

void colour_components(std::string& page, Rgb c) {
  page += fixed(c.r, 3);
  page += ' ';
  page += fixed(c.g, 3);
  page += ' ';
  page += fixed(c.b, 3);
}

}  // namespace

void draw_text_at(std::string& page, std::string_view font, double size, double x, double y, std::string_view glyph_hex,
                  Rgb colour) {
  page += "BT /";
  page += font;
  page += ' ';
  page += fixed(size, 2);
  page += " Tf ";
  colour_components(page, colour);
  page += " rg 1 0 0 1 ";
  page += fixed(x, 2);
  page += ' ';
  page += fixed(y, 2);
  page += " Tm <";
  page += glyph_hex;
  page += "> Tj ET\n";
}

void draw_rotated_text(std::string& page, double size, double x, double y, double cosine, double sine,
                       std::string_view glyph_hex, Rgb colour) {
  page += "BT /F2 ";
  page += fixed(size, 2);
  page += " Tf ";
  colour_components(page, colour);
  page += " rg ";
  page += fixed(cosine, 4) + ' ' + fixed(sine, 4) + ' ' + fixed(-sine, 4) + ' ' + fixed(cosine, 4) + ' ';
  page += fixed(x, 2) + ' ' + fixed(y, 2);
  page += " Tm <";
  page += glyph_hex;
  page += "> Tj ET\n";
}

void fill_rotated_shape(std::string& page, double scale, double x, double y, double cosine, double sine,
                        std::string_view path, Rgb colour) {
  page += "q ";
  colour_components(page, colour);
  page += " rg ";
  page += fixed(cosine, 4) + ' ' + fixed(sine, 4) + ' ' + fixed(-sine, 4) + ' ' + fixed(cosine, 4) + ' ';
  page += fixed(x, 2) + ' ' + fixed(y, 2);
  // The path is scaled first, then turned and moved. Six decimals matter: with two, a scale of
  // 0.001 would become 0.00.
  page += " cm " + fixed(scale, 6) + " 0 0 " + fixed(scale, 6) + " 0 0 cm ";
  // The path has to end in white space, or the "f" would join its last operator.
  page += path;
  page += "f Q\n";
}

void draw_line(std::string& page, double x1, double y1, double x2, double y2, double width, Rgb colour) {
  colour_components(page, colour);
  page += " RG " + fixed(width, 2) + " w " + fixed(x1, 2) + ' ' + fixed(y1, 2) + " m " + fixed(x2, 2) + ' ' +
          fixed(y2, 2) + " l S\n";
}

void fill_rect(std::string& page, double x, double y, double width, double height, Rgb colour) {
  colour_components(page, colour);
  page += " rg " + fixed(x, 2) + ' ' + fixed(y, 2) + ' ' + fixed(width, 2) + ' ' + fixed(height, 2) + " re f\n";
}

void draw_image(std::string& page, std::string_view name, double x, double y, double width, double height) {
  // PDF paints an image on the unit square; the matrix stretches it to the size wanted, with (x,
  // y) as its lower left corner.
  page += "q " + fixed(width, 2) + " 0 0 " + fixed(height, 2) + ' ' + fixed(x, 2) + ' ' + fixed(y, 2) + " cm /";
  page += name;
  page += " Do Q\n";
}

}  // namespace qm::pdf
