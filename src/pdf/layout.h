// Laying a document model out on pages: page furniture (background pattern, watermark, headers,
// footer and page label), the cursor, page breaks and text wrapping.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/font.h"
#include "pdf/image.h"
#include "pdf/model.h"
#include "pdf/writer.h"

namespace qm::pdf {

// Colours of the documents.
namespace colour {
inline constexpr Rgb kInk{0.075, 0.165, 0.133};
inline constexpr Rgb kMuted{0.373, 0.435, 0.4};
inline constexpr Rgb kBrand{0.059, 0.231, 0.18};
inline constexpr Rgb kAccent{0.784, 0.475, 0.227};
inline constexpr Rgb kRule{0.875, 0.89, 0.863};
inline constexpr Rgb kBand{0.933, 0.945, 0.925};
inline constexpr Rgb kAmountBox{0.89, 0.922, 0.898};
inline constexpr Rgb kPattern{0.945, 0.957, 0.941};
inline constexpr Rgb kWatermark{0.95, 0.86, 0.8};
}  // namespace colour

// Page geometry, in points.
inline constexpr double kMargin = 48;
inline constexpr double kLowestCursor = 82;
inline constexpr double kFooterRuleY = 76;
inline constexpr double kFooterBaseline = 64;
inline constexpr double kA4Width = 595.276, kA4Height = 841.89;
inline constexpr double kLetterWidth = 612, kLetterHeight = 792;

// The product name of the background pattern.
inline constexpr std::string_view kPatternText = "Quillmere";

// The state of one rendering.
struct PdfLayout {
  std::vector<std::string> pages;  // content streams, uncompressed; the last is the current page
  const DocumentModel& model;
  const PdfFont& regular;
  const PdfFont& bold;
  std::optional<PdfImage> logo, signature, stamp;  // only the images that loaded
  double width = kA4Width, height = kA4Height;
  double cursor = 0;
  std::string pattern_path;  // outline of the pattern text in the bold font, made once

  PdfLayout(const DocumentModel& m, const PdfFont& r, const PdfFont& b) : model(m), regular(r), bold(b) {}
  double top() const { return height - kMargin; }
  std::string& page() { return pages.back(); }
};

// Appends a page with its pattern, watermark and header (the first page's or the short one) and
// sets the cursor below the header.
void start_page(PdfLayout& l, bool first_page);

// The lines `text` breaks into at `size` within `max_width` points (never empty).
std::vector<std::string> wrap_text(const PdfFont& font, double size, std::string_view text, double max_width);

void draw_text(PdfLayout& l, const PdfFont& font, double size, double x, double y, std::string_view text, Rgb colour);
void draw_text_right(PdfLayout& l, const PdfFont& font, double size, double right_x, double y, std::string_view text,
                     Rgb colour);
// Wraps `text` and draws it line by line from the cursor, starting new pages as needed.
void draw_wrapped(PdfLayout& l, const PdfFont& font, double size, double x, double max_width, std::string_view text,
                  Rgb colour, double line_step);

// "1er janvier 2026" (locale exactly "fr"), "5 March 2026" otherwise; a text that is no
// "Y-M-D" date is returned unchanged.
std::string format_issue_date(std::string_view text, std::string_view locale);

// The whole layout of the model: first page, sections in order, then the footer of every page.
void lay_out_document(PdfLayout& l);

}  // namespace qm::pdf
