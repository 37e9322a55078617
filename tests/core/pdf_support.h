// Helpers of the PDF tests: a small model to start from, PNG files made on the spot, reading
// objects and content streams back out of a rendered file, and the checks of the PDF tools.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/font.h"
#include "pdf/model.h"
#include "pdf/render.h"
#include "test_support.h"

namespace qm::testing::pdf_support {

using qm::wire::Json;

// The program's two built-in fonts, loaded once.
inline const qm::pdf::PdfFont& regular() {
  static const qm::pdf::PdfFont f = *qm::pdf::load_builtin_font(qm::pdf::kRegularFontName);
  return f;
}
inline const qm::pdf::PdfFont& bold() {
  static const qm::pdf::PdfFont f = *qm::pdf::load_builtin_font(qm::pdf::kBoldFontName);
  return f;
}

// A receipt-like model without sections.
inline Json base_model_json() {
  return Json::parse(R"({
    "kind": "payment_receipt", "locale": "fr", "paper": "a4", "title": "Reçu",
    "number": "REC-2026-000042", "numberLabel": "N°", "issuedOn": "2026-01-01", "issuedOnLabel": "Fait le",
    "issuer": {"name": "SCI Les Palmiers", "lines": ["Cotonou, Bénin", "contact@palmiers.example"]},
    "sections": [], "watermark": null, "footer": "Document généré par Quillmere",
    "verification": {"amountMinor": 150000, "currency": "XOF"}
  })");
}

inline qm::pdf::DocumentModel model_of(const Json& j) {
  auto m = qm::pdf::document_model_from_value(j);
  if (!m) throw std::runtime_error(m.error());
  return *m;
}

inline std::string render(const Json& model, const qm::pdf::DocumentImages& images = {}) {
  auto r = qm::pdf::render_pdf(model_of(model), images);
  if (!r) throw std::runtime_error(r.error());
  return *r;
}

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string fixture(const std::string& name) {
  return read_bytes(std::filesystem::path(QM_SOURCE_DIR) / "tests/fixtures/pdf" / name);
}

// Runs a shell command, answering its exit status and its standard output.
inline std::pair<int, std::string> run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {-1, ""};
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Writes the file and asserts that `qpdf --check` finds nothing wrong with it.
inline std::filesystem::path write_checked(const TempDir& dir, const std::string& name, const std::string& pdf) {
  auto path = dir / name;
  write_file(path, pdf);
  auto [code, out] = run("qpdf --check '" + path.string() + "' 2>&1");
  EXPECT_EQ(code, 0) << name << ": " << out;
  return path;
}

inline std::string pdftotext(const std::filesystem::path& path) {
  return run("pdftotext -enc UTF-8 -raw '" + path.string() + "' - 2>&1").second;
}

// The body of object n as written ("n 0 obj\n" … "\nendobj"), or "" when absent.
inline std::string object(const std::string& pdf, unsigned n) {
  std::string head = "\n" + std::to_string(n) + " 0 obj\n";
  size_t at = pdf.find(head);
  if (at == std::string::npos) return "";
  at += head.size();
  size_t end = pdf.find("\nendobj\n", at);
  return pdf.substr(at, end - at);
}

inline std::string inflate(const std::string& z) {
  std::string out(std::max<size_t>(z.size() * 8, 1 << 16), '\0');
  while (true) {
    uLongf size = out.size();
    int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(z.data()), z.size());
    if (rc == Z_BUF_ERROR) {
      out.resize(out.size() * 4);
      continue;
    }
    if (rc != Z_OK) return "<inflate failed>";
    out.resize(size);
    return out;
  }
}

// The stream bytes of object n (as stored).
inline std::string stream_of(const std::string& pdf, unsigned n) {
  std::string body = object(pdf, n);
  size_t at = body.find(">>\nstream\n");
  if (at == std::string::npos) return "";
  at += 10;
  size_t end = body.rfind("\nendstream");
  return body.substr(at, end - at);
}

// The object numbers in the order they stand in the file.
inline std::vector<unsigned> object_order(const std::string& pdf) {
  std::vector<unsigned> out;
  size_t at = 0;
  while ((at = pdf.find(" 0 obj\n", at)) != std::string::npos) {
    size_t start = pdf.rfind('\n', at) + 1;
    out.push_back(static_cast<unsigned>(std::stoul(pdf.substr(start, at - start))));
    at += 7;
  }
  return out;
}

// Page content streams, uncompressed, in page order (page objects are the even numbers from `first`).
inline std::vector<std::string> page_contents(const std::string& pdf) {
  std::vector<std::string> out;
  std::string kids = object(pdf, 2);
  size_t at = kids.find("/Kids [") + 7;
  std::istringstream in(kids.substr(at, kids.find(']') - at));
  unsigned n, gen;
  std::string r;
  while (in >> n >> gen >> r) out.push_back(inflate(stream_of(pdf, n + 1)));
  return out;
}

// ---- PNG files ----------------------------------------------------------------------------

inline void put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

inline void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

struct PngSpec {
  uint32_t width = 1, height = 1;
  int color_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bit_depth = 8;
  bool interlaced = false;
  std::string samples;  // rows of packed samples without filter bytes
  std::string palette;  // PLTE data
  std::string trns;     // tRNS data
};

inline std::string make_png(const PngSpec& s) {
  const int channels = s.color_type == 0 ? 1 : s.color_type == 2 ? 3 : s.color_type == 3 ? 1 : s.color_type == 4 ? 2 : 4;
  const size_t bits = static_cast<size_t>(channels * s.bit_depth);
  auto row_bytes = [&](uint32_t w) { return (w * bits + 7) / 8; };
  std::string raw;
  if (!s.interlaced) {
    for (uint32_t y = 0; y < s.height && y * row_bytes(s.width) < s.samples.size(); ++y) {
      raw += '\0';
      raw += s.samples.substr(y * row_bytes(s.width), row_bytes(s.width));
    }
  } else {
    // Adam7 passes: sample positions taken from the full rows (whole bytes per pixel only).
    const size_t px = bits / 8;
    const int xs[] = {0, 4, 0, 2, 0, 1, 0}, ys[] = {0, 0, 4, 0, 2, 0, 1};
    const int dx[] = {8, 8, 4, 4, 2, 2, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
      for (uint32_t y = ys[p]; y < s.height; y += dy[p]) {
        std::string row;
        for (uint32_t x = xs[p]; x < s.width; x += dx[p]) row += s.samples.substr((y * s.width + x) * px, px);
        if (!row.empty()) raw += '\0' + row;
      }
    }
  }
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, s.width);
  put32(ihdr, s.height);
  ihdr += static_cast<char>(s.bit_depth);
  ihdr += static_cast<char>(s.color_type);
  ihdr += std::string("\0\0", 2);
  ihdr += static_cast<char>(s.interlaced ? 1 : 0);
  chunk(png, "IHDR", ihdr);
  if (!s.palette.empty()) chunk(png, "PLTE", s.palette);
  if (!s.trns.empty()) chunk(png, "tRNS", s.trns);
  uLongf size = compressBound(raw.size());
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  z.resize(size);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

// An opaque RGB image of w × h pixels, every pixel the same colour.
inline std::string rgb_png(uint32_t w, uint32_t h, std::string rgb = "\x20\x80\x40") {
  PngSpec s;
  s.width = w;
  s.height = h;
  for (uint32_t i = 0; i < w * h; ++i) s.samples += rgb;
  return make_png(s);
}

// An RGBA image whose alpha is `alpha` everywhere but at the first pixel, which has `first_alpha`.
inline std::string rgba_png(uint32_t w, uint32_t h, unsigned char alpha = 255, unsigned char first_alpha = 255) {
  PngSpec s;
  s.width = w;
  s.height = h;
  s.color_type = 6;
  for (uint32_t i = 0; i < w * h; ++i) {
    s.samples += "\x10\x20\x30";
    s.samples += static_cast<char>(i == 0 ? first_alpha : alpha);
  }
  return make_png(s);
}

}  // namespace qm::testing::pdf_support
