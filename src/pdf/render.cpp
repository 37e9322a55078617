/*
 * Lays the document out, then writes the PDF objects around the finished page streams. Numbers 1
 * to 3 are kept for the catalog, page tree and document information, 4 and 9 start the two fonts,
 * and images and pages share a running counter from 14. Objects refer to each other by number, so
 * they may be written in a different order, with the cross-reference table last.
 */
#include "pdf/render.h"

#include "pdf/font.h"
#include "pdf/image.h"
#include "pdf/layout.h"
#include "pdf/writer.h"

namespace qm::pdf {

namespace {

std::optional<PdfImage> load_optional(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  return load_pdf_image(*bytes);
}

std::string ref(uint32_t n) { return std::to_string(n) + " 0 R"; }

}  // namespace

std::expected<std::string, std::string> render_pdf(const DocumentModel& model, const DocumentImages& images) {
  // The layout keeps references to both fonts and to the model, so these locals must outlive it.
  auto regular = load_builtin_font(kRegularFontName);
  if (!regular) return std::unexpected(regular.error());
  auto bold = load_builtin_font(kBoldFontName);
  if (!bold) return std::unexpected(bold.error());

  PdfLayout layout(model, *regular, *bold);
  layout.logo = load_optional(images.logo);
  layout.signature = load_optional(images.signature);
  layout.stamp = load_optional(images.stamp);
  // Any other paper value keeps the A4 defaults. The size must be set before lay_out_document,
  // which places everything by it.
  if (model.paper == "letter") {
    layout.width = kLetterWidth;
    layout.height = kLetterHeight;
  }
  lay_out_document(layout);

  PdfWriter w;
  w.out.reserve(65536);
  w.out += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  embed_font(w, *regular, 4);
  embed_font(w, *bold, 9);

  // Five numbers are set aside for each font: 4 to 8 and 9 to 13.
  uint32_t next = 14;
  std::string xobjects;
  // These names must match the ones passed to draw_image, such as "Im2" and "Im3" in
  // draw_signature.
  const std::pair<const char*, const std::optional<PdfImage>*> roles[] = {
      {"Im1", &layout.logo}, {"Im2", &layout.signature}, {"Im3", &layout.stamp}};
  for (const auto& [name, image] : roles) {
    if (!*image) continue;
    const PdfImage& img = **image;
    const std::string size = "/Width " + std::to_string(img.width) + " /Height " + std::to_string(img.height);
    std::string entries = "/Type /XObject /Subtype /Image " + size + " /ColorSpace /" + img.color_space +
                          " /BitsPerComponent 8 /Filter /" + img.filter;
    if (img.mask) {
      write_stream_object(w, next + 1,
                          "/Type /XObject /Subtype /Image " + size +
                              " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                          *img.mask);
      entries += " /SMask " + ref(next + 1);
    }
    write_stream_object(w, next, entries, img.data);
    if (!xobjects.empty()) xobjects += ' ';
    xobjects += "/" + std::string(name) + " " + ref(next);
    // A logo with a mask takes 14 and 15, so the next image gets 16.
    next += img.mask ? 2 : 1;
  }

  std::string resources = "/Resources << /Font << /F1 4 0 R /F2 9 0 R >>";
  if (!xobjects.empty()) resources += " /XObject << " + xobjects + " >>";
  resources += " >>";
  const std::string media_box = "/MediaBox [0 0 " + fixed(layout.width, 3) + " " + fixed(layout.height, 3) + "] ";
  std::string kids;
  for (const auto& page : layout.pages) {
    write_object(w, next,
                 "<< /Type /Page /Parent 2 0 R " + media_box + resources + " /Contents " + ref(next + 1) + " >>");
    write_stream_object(w, next + 1, "/Filter /FlateDecode", deflate_bytes(page));
    if (!kids.empty()) kids += ' ';
    kids += ref(next);
    next += 2;
  }

  write_object(w, 1, "<< /Type /Catalog /Pages 2 0 R >>");
  // Written after the pages because the list of kids is complete only now.
  write_object(w, 2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(layout.pages.size()) + " >>");
  const std::string title = model.number ? model.title + " " + model.number_label + " " + *model.number : model.title;
  write_object(w, 3,
               "<< /Title " + pdf_text_string(title) + " /Author " + pdf_text_string(model.issuer.name) +
                   " /Producer " + pdf_text_string(kProducer) + " /Creator (Quillmere) >>");
  write_xref_and_trailer(w);
  // w.out is a member, not a local variable, so without std::move it would be copied.
  return std::move(w.out);
}

}  // namespace qm::pdf
