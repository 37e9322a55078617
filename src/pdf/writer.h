// The object writer of PDF files and the drawing primitives that fill page content streams.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::pdf {

// The file being written: its bytes and the offset of every object (number n at index n - 1).
struct PdfWriter {
  std::string out;
  std::vector<uint64_t> offsets;
};

// Appends "n 0 obj\n", the body and "\nendobj\n", recording the offset of the object's first digit.
void write_object(PdfWriter& w, uint32_t number, std::string_view body);
// A stream object: "<< ", the entries, " /Length " and the byte count " >>", then the stream.
void write_stream_object(PdfWriter& w, uint32_t number, std::string_view entries, std::string_view stream);
// The cross-reference table and the trailer, written where the output ends now.
void write_xref_and_trailer(PdfWriter& w);

// `text` (UTF-8) as a hex string of UTF-16BE code units with a byte-order mark: "<FEFF…>".
std::string pdf_text_string(std::string_view text);

// `x` in fixed-point notation with exactly `decimals` decimals (nearest, ties to even).
std::string fixed(double x, int decimals);

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// Each appends one line to `page`.
void draw_text_at(std::string& page, std::string_view font, double size, double x, double y, std::string_view glyph_hex,
                  Rgb colour);
void draw_rotated_text(std::string& page, double size, double x, double y, double cosine, double sine,
                       std::string_view glyph_hex, Rgb colour);
// Fills the shape `path` (path operators in units of `1 / scale` points, from its origin) turned
// by the angle of `cosine` and `sine` about (x, y), where its origin is placed.
void fill_rotated_shape(std::string& page, double scale, double x, double y, double cosine, double sine,
                        std::string_view path, Rgb colour);
void draw_line(std::string& page, double x1, double y1, double x2, double y2, double width, Rgb colour);
void fill_rect(std::string& page, double x, double y, double width, double height, Rgb colour);
void draw_image(std::string& page, std::string_view name, double x, double y, double width, double height);

}  // namespace qm::pdf
