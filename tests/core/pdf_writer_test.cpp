// The PDF file writer: object layout, cross-reference table, trailer, document information,
// images and the drawing primitives. Every file written here passes `qpdf --check`.
#include "pdf/image.h"
#include "pdf/writer.h"
#include "pdf_support.h"

namespace {

using namespace qm::testing::pdf_support;
using namespace qm::pdf;

// A model without sections or images gives 15 objects: 4 to 13 for the two fonts (F1 starts at 4,
// F2 at 9), 14 for the page and 15 for its content. The catalog, the page tree and the information
// hold numbers 1 to 3 yet are written last, when the page's number is known.
TEST(PdfWriter, ObjectLayoutCrossReferenceAndTrailer) {
  qm::testing::TempDir dir;
  std::string pdf = render(base_model_json());
  write_checked(dir, "empty.pdf", pdf);
  // The four bytes above 127 on the second line are the PDF convention for marking a file as
  // binary, so that transfer tools do not treat it as text.
  EXPECT_TRUE(pdf.starts_with("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n4 0 obj\n"));
  EXPECT_EQ(object_order(pdf), (std::vector<unsigned>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 2, 3}));
  EXPECT_EQ(object(pdf, 14),
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.890] /Resources << /Font << /F1 4 0 R /F2 9 0 R "
            ">> >> /Contents 15 0 R >>");
  EXPECT_TRUE(object(pdf, 15).starts_with("<< /Filter /FlateDecode /Length "));
  EXPECT_EQ(object(pdf, 1), "<< /Type /Catalog /Pages 2 0 R >>");
  EXPECT_EQ(object(pdf, 2), "<< /Type /Pages /Kids [14 0 R] /Count 1 >>");
  const size_t xref = pdf.find("xref\n0 16\n0000000000 65535 f \n");
  ASSERT_NE(xref, std::string::npos);
  // The heading "xref\n0 16\n" takes 10 bytes and the entry of object 0 takes 20, hence the 30.
  // Entries are exactly 20 bytes long, so object 2 is read at xref + 50. The first ten digits are
  // a byte offset, where the object's number and the 7 bytes " 0 obj\n" must stand.
  for (unsigned n = 1; n < 16; ++n) {
    std::string entry = pdf.substr(xref + 30 + 20 * (n - 1), 20);
    EXPECT_EQ(entry.substr(10), " 00000 n \n");
    size_t offset = std::stoul(entry.substr(0, 10));
    EXPECT_EQ(pdf.substr(offset, std::to_string(n).size() + 7), std::to_string(n) + " 0 obj\n") << n;
  }
  EXPECT_TRUE(pdf.ends_with("trailer\n<< /Size 16 /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) +
                            "\n%%EOF\n"));
}

TEST(PdfWriter, DocumentInformationAndPaper) {
  Json m = base_model_json();
  m["title"] = "Reçu";
  m["number"] = nullptr;
  m["issuer"]["name"] = "";
  // Text strings are UTF-16BE in hexadecimal after the mark FEFF, so "ç" is 00E7. An empty issuer
  // name leaves the mark alone, and a null number leaves the title without its number label.
  std::string info = object(render(m), 3);
  EXPECT_EQ(info,
            "<< /Title <FEFF0052006500E70075> /Author <FEFF> /Producer " + pdf_text_string("Quillmere 2.1.0") +
                " /Creator (Quillmere) >>");
  m["number"] = "7";
  EXPECT_EQ(object(render(m), 3).substr(0, 50), "<< /Title " + pdf_text_string("Reçu N° 7").substr(0, 40));
  // A character beyond U+FFFF becomes a surrogate pair: 1F600 − 10000 = F600, whose upper ten bits
  // 3D give D83D and whose lower ten bits 200 give DE00.
  EXPECT_EQ(pdf_text_string("a\U0001F600"), "<FEFF0061D83DDE00>");
  // The paper name is compared exactly: "letter" gives 612 × 792, while "Letter" and "A4" give the
  // same box as "a4".
  for (auto [paper, box] : {std::pair{"letter", "/MediaBox [0 0 612.000 792.000]"},
                            std::pair{"Letter", "/MediaBox [0 0 595.276 841.890]"},
                            std::pair{"A4", "/MediaBox [0 0 595.276 841.890]"},
                            std::pair{"a4", "/MediaBox [0 0 595.276 841.890]"}}) {
    m["paper"] = paper;
    EXPECT_NE(object(render(m), 14).find(box), std::string::npos) << paper;
  }
}

TEST(PdfWriter, DrawingPrimitivesWriteOneLineEach) {
  std::string page;
  draw_text_at(page, "F1", 7.5, 48, 64, "0002", {0.373, 0.435, 0.4});
  // The matrix is cosine, sine, minus sine, cosine, then x and y. −10.125 is an exact tie in
  // binary and rounds to the even digit, −10.12. No font is passed: rotated text is written in F2.
  draw_rotated_text(page, 17, -10.125, 5, 0.866, 0.5, "00AB", {0.945, 0.957, 0.941});
  draw_line(page, 48, 76, 547.276, 76, 0.6, {0.875, 0.89, 0.863});
  fill_rect(page, 48, 100.005, 3, -2, {1, 0, 0});
  // A PDF image fills a unit square, so the matrix carries the drawn width and height before the
  // position. The q and Q around it keep that scaling from reaching what is drawn next.
  draw_image(page, "Im1", 48, 749.89, 120, 40);
  EXPECT_EQ(page,
            "BT /F1 7.50 Tf 0.373 0.435 0.400 rg 1 0 0 1 48.00 64.00 Tm <0002> Tj ET\n"
            "BT /F2 17.00 Tf 0.945 0.957 0.941 rg 0.8660 0.5000 -0.5000 0.8660 -10.12 5.00 Tm <00AB> Tj ET\n"
            "0.875 0.890 0.863 RG 0.60 w 48.00 76.00 m 547.28 76.00 l S\n"
            "1.000 0.000 0.000 rg 48.00 100.00 3.00 -2.00 re f\n"
            "q 120.00 0 0 40.00 48.00 749.89 cm /Im1 Do Q\n");
}

// An image's name follows its role (Im1 logo, Im2 signature, Im3 stamp), while its object number
// follows from which images are present. A missing logo therefore shifts the numbers but not the
// names.
TEST(PdfWriter, ImagesTakeTheirRoleNamesAndNumbers) {
  qm::testing::TempDir dir;
  Json m = base_model_json();
  m["sections"] = Json::parse(R"([{"type": "signature", "label": "Signature"}])");
  const std::string logo = rgb_png(600, 200);
  // The first pixel is transparent, so this image needs a mask, which takes an object number of
  // its own.
  const std::string signature = rgba_png(40, 20, 255, 0);
  const std::string stamp = rgb_png(400, 400);

  std::string only_logo = render(m, {logo, {}, {}});
  write_checked(dir, "logo.pdf", only_logo);
  EXPECT_NE(object(only_logo, 15).find(" /XObject << /Im1 14 0 R >> >> /Contents 16 0 R"), std::string::npos);
  EXPECT_EQ(object(only_logo, 14).find("/Type /XObject /Subtype /Image /Width 600 /Height 200 /ColorSpace /DeviceRGB "
                                       "/BitsPerComponent 8 /Filter /FlateDecode /Length "),
            size_t{3});
  // The ten font objects fill positions 0 to 9 of the file, so the first image stands at position
  // 10.
  EXPECT_EQ(object_order(only_logo).at(10), 14u);
  // The 600 × 200 logo keeps its ratio at 120 × 40. Its lower edge is at 841.89 − 48 − 40 =
  // 753.89, which puts its top 48 below the page's edge.
  EXPECT_NE(page_contents(only_logo)[0].find("q 120.00 0 0 40.00 48.00 753.89 cm /Im1 Do Q\n"), std::string::npos);

  std::string two = render(m, {logo, signature, {}});
  write_checked(dir, "logo-signature.pdf", two);
  auto order = object_order(two);
  // The mask has the number after its image but is written before it: 16, then the 15 that refers
  // to it.
  EXPECT_EQ(std::vector<unsigned>(order.begin() + 10, order.begin() + 13), (std::vector<unsigned>{14, 16, 15}));
  EXPECT_NE(object(two, 15).find("/Filter /FlateDecode /SMask 16 0 R /Length"), std::string::npos);
  EXPECT_EQ(object(two, 16).find("/Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8 /Filter /FlateDecode /Length"),
            size_t{3});
  EXPECT_NE(object(two, 17).find("/XObject << /Im1 14 0 R /Im2 15 0 R >>"), std::string::npos);
  EXPECT_NE(object(two, 2).find("/Kids [17 0 R]"), std::string::npos);

  // A logo in a format that is refused is left out without failing the render, and uses no number:
  // the signature takes 14, its mask 15 and the stamp 16. The explicit length keeps the zero bytes
  // in the string.
  std::string no_logo = render(m, {std::string("GIF89a\x01\x00\x01\x00", 10), signature, stamp});
  write_checked(dir, "signature-stamp.pdf", no_logo);
  EXPECT_NE(object(no_logo, 17).find("/XObject << /Im2 14 0 R /Im3 16 0 R >>"), std::string::npos);
  EXPECT_EQ(no_logo.find("/Im1"), std::string::npos);
  // A stamp of 400 × 400 is drawn 84 × 84 against the box's right edge, the box 104 high.
  const std::string content = page_contents(no_logo)[0];
  // Another q block follows the stamp at once. Among the drawing primitives tested above,
  // `draw_image` is the one that opens such a block, so the signature is painted after the stamp
  // and lies on top where they meet.
  EXPECT_NE(content.find(" cm /Im3 Do Q\nq "), std::string::npos);
  EXPECT_NE(content.find("q 84.00 0 0 84.00 463.28 "), std::string::npos);
}

TEST(PdfWriter, PngAndJpegLoading) {
  auto img = load_pdf_image(rgba_png(3, 2));
  ASSERT_TRUE(img);
  EXPECT_FALSE(img->mask);  // alpha 255 everywhere: no mask
  EXPECT_EQ(inflate(img->data), std::string("\x10\x20\x30", 3) + std::string("\x10\x20\x30\x10\x20\x30", 6) +
                                    std::string("\x10\x20\x30\x10\x20\x30\x10\x20\x30", 9));
  auto masked = load_pdf_image(rgba_png(3, 2, 255, 254));
  ASSERT_TRUE(masked && masked->mask);
  // One alpha below 255 is enough to keep the mask, which then holds one byte per pixel, the
  // opaque ones included.
  EXPECT_EQ(inflate(*masked->mask), "\xfe\xff\xff\xff\xff\xff");

  PngSpec grey;
  grey.width = 2;
  grey.color_type = 0;
  grey.samples = "\x05\xfa";
  auto g = load_pdf_image(make_png(grey));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->color_space, "DeviceRGB");
  EXPECT_EQ(inflate(g->data), "\x05\x05\x05\xfa\xfa\xfa");

  PngSpec deep;
  deep.width = 1;
  deep.bit_depth = 16;
  deep.samples = std::string("\x12\x34\xab\xcd\xff\xff", 6);
  auto d = load_pdf_image(make_png(deep));
  ASSERT_TRUE(d);
  EXPECT_EQ(inflate(d->data).size(), 3u);
  // Samples of 16 bits are reduced to one byte each, so the pixel's six bytes become three and
  // FFFF becomes FF.
  EXPECT_EQ(inflate(d->data)[2], '\xff');

  PngSpec palette;
  palette.width = 2;
  palette.color_type = 3;
  palette.palette = std::string("\xff\x00\x00\x00\x00\xff", 6);
  // The transparency data covers the first of two palette entries; PNG takes the entries left out
  // as opaque, hence the mask 80 FF.
  palette.trns = std::string("\x80", 1);
  palette.samples = std::string("\x00\x01", 2);
  auto p = load_pdf_image(make_png(palette));
  ASSERT_TRUE(p && p->mask);
  EXPECT_EQ(inflate(p->data), std::string("\xff\x00\x00\x00\x00\xff", 6));
  EXPECT_EQ(inflate(*p->mask), "\x80\xff");

  PngSpec interlaced;
  interlaced.width = interlaced.height = 9;
  interlaced.interlaced = true;
  // The first component is the pixel's own index, so a pixel put back in the wrong place by the
  // interlace passes changes the result. At 9 × 9 the first pass already takes more than one
  // column and row.
  for (int i = 0; i < 81; ++i) interlaced.samples += std::string{char(i), char(2 * i), char(255 - i)};
  auto il = load_pdf_image(make_png(interlaced));
  ASSERT_TRUE(il);
  EXPECT_EQ(inflate(il->data), interlaced.samples);

  // Refused: truncated, too large from its header, GIF, BMP, CMYK JPEG, text, nothing.
  std::string whole = rgb_png(4, 4);
  // Cutting 20 bytes removes the 12 of the IEND chunk and the last 8 of IDAT: its checksum and
  // four bytes of compressed data.
  EXPECT_FALSE(load_pdf_image(whole.substr(0, whole.size() - 20)));
  PngSpec huge;
  huge.width = 8193;
  huge.height = 8192;  // 8193 × 8192 × 1 grey sample > 64 MiB
  huge.color_type = 0;
  huge.samples = std::string(8193, '\0');  // only the first row: refused before the data is read
  EXPECT_FALSE(load_pdf_image(make_png(huge)));
  EXPECT_FALSE(load_pdf_image("GIF89a\x01\x00\x01\x00"));
  EXPECT_FALSE(load_pdf_image("BM\x1e\x00\x00\x00"));
  EXPECT_FALSE(load_pdf_image(fixture("cmyk.jpg")));
  EXPECT_FALSE(load_pdf_image("hello"));
  EXPECT_FALSE(load_pdf_image(""));
  EXPECT_FALSE(load_pdf_image("\xff\xd8\xff"));

  const std::string jpeg = fixture("grey.jpg");
  auto j = load_pdf_image(jpeg);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->color_space, "DeviceGray");
  EXPECT_EQ(j->filter, "DCTDecode");
  EXPECT_EQ(j->width, 16u);
  EXPECT_EQ(j->height, 8u);
  // A JPEG is not decoded and packed again: its file bytes become the stream as they are, under
  // the DCTDecode filter.
  EXPECT_EQ(j->data, jpeg);
  EXPECT_EQ(load_pdf_image(fixture("rgb.jpg"))->color_space, "DeviceRGB");

  qm::testing::TempDir dir;
  std::string pdf = render(base_model_json(), {jpeg, {}, fixture("cmyk.jpg")});
  write_checked(dir, "jpeg.pdf", pdf);
  EXPECT_NE(object(pdf, 14).find("/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /Length"),
            std::string::npos);
  EXPECT_EQ(stream_of(pdf, 14), jpeg);
  EXPECT_EQ(pdf.find("/Im3"), std::string::npos);
}

TEST(PdfWriter, DeflateIsZlibAtLevelSix) {
  std::string text(10000, 'a');
  std::string z = deflate_bytes(text);
  // 78 9C is the zlib header for a 32 KiB window and the default compression level, which is 6.
  EXPECT_EQ(z.substr(0, 2), "\x78\x9c");
  EXPECT_EQ(inflate(z), text);
  EXPECT_EQ(inflate(deflate_bytes("")), "");
}

}  // namespace
