/*
 * Draws the body sections of a document, from the cursor downwards on the current page. The
 * drawing functions share the PdfLayout: they measure their wrapped text, make room or start a
 * page, draw at offsets from the cursor, then lower it past the block and a gap. Since y grows
 * upwards in PDF, moving down means subtracting. The height functions repeat the measures of the
 * drawing code, so the two must change together.
 */
#include "pdf/sections.h"

#include <algorithm>

#include "pdf/text.h"

namespace qm::pdf {

namespace {

double content_width(const PdfLayout& l) { return l.width - 2 * kMargin; }

struct ColumnPlace {
  double left = 0, width = 0;
  bool right = false;
};

// Shares the content width out by relative width: on A4, widths 3 and 1 split 499.276 points into
// 374.457 and 124.819.
std::vector<ColumnPlace> column_places(const PdfLayout& l, const Table& t) {
  double sum = 0;
  for (const auto& c : t.columns) sum += c.width;
  // Keeps the division away from zero. It also means that widths adding up to less than 1 are
  // taken as plain fractions: 0.25 and 0.25 fill half the table width.
  if (sum < 1) sum = 1;
  std::vector<ColumnPlace> out;
  double x = kMargin;
  for (const auto& c : t.columns) {
    ColumnPlace p;
    p.left = x;
    p.width = content_width(l) * c.width / sum;
    p.right = c.align == "right";
    out.push_back(p);
    x += p.width;
  }
  return out;
}

// The 8 points of padding on either side are the 16 that row_lines takes off the wrapping width.
void draw_in_column(PdfLayout& l, const PdfFont& font, double size, const ColumnPlace& c, double y,
                    std::string_view text, Rgb colour) {
  if (c.right) draw_text_right(l, font, size, c.left + c.width - 8, y, text, colour);
  else draw_text(l, font, size, c.left + 8, y, text, colour);
}

// The wrapped cells of one table row and the row's height.
struct RowLines {
  std::vector<std::vector<std::string>> cells;
  double height = 0;
};

// The tallest cell sets the height: one line gives 21.5 points, two give 34. The font must be the
// one draw_table_row draws with, or lines would be broken for other letter widths.
RowLines row_lines(const PdfLayout& l, const Table& t, const std::vector<std::string>& cells, bool total) {
  const auto places = column_places(l, t);
  const PdfFont& font = total ? l.bold : l.regular;
  RowLines out;
  size_t n = 1;
  for (size_t i = 0; i < cells.size(); ++i) {
    // A cell past the last column is never drawn, but its lines still count for the row height.
    const double width = i < places.size() ? places[i].width - 16 : 44;
    out.cells.push_back(wrap_text(font, 9.5, cells[i], width));
    n = std::max(n, out.cells.back().size());
  }
  out.height = 12.5 * static_cast<double>(n) + 9;
  return out;
}

}  // namespace

// Room that ends exactly at the limit of 82 is enough: with the cursor at 110, a need of 28 stays
// on the page and 29 starts a new one.
void ensure_room(PdfLayout& l, double need) {
  if (l.cursor - need < kLowestCursor) start_page(l, false);
}

// Mirrors draw_paragraph: steps of 14 points with emphasis and 15 without, plus the closing gap of
// 10. Two emphasized lines take 38.
double paragraph_height(const PdfLayout& l, const ParagraphSection& s) {
  if (s.emphasis) return 14.0 * static_cast<double>(wrap_text(l.bold, 10, s.text, l.width - 108).size()) + 10;
  return 15.0 * static_cast<double>(wrap_text(l.regular, 10.5, s.text, content_width(l)).size()) + 10;
}

// The header's 20 points and the first row, so that a header is not left alone at the foot of a
// page. A one-line row gives 41.5, raised to 60; a three-line row gives 66.5.
double table_lead_height(const PdfLayout& l, const Table& t) {
  double first = 0;
  if (!t.rows.empty()) first = row_lines(l, t, t.rows.front(), false).height;
  else if (t.total_row) first = row_lines(l, t, *t.total_row, true).height;
  return std::max(20 + first, 60.0);
}

void draw_meta(PdfLayout& l, const MetaSection& s) {
  const double column = content_width(l) / 2;
  for (size_t first = 0; first < s.items.size(); first += 2) {
    // An odd number of items leaves a last row with one item in the left column.
    const size_t count = std::min<size_t>(2, s.items.size() - first);
    std::vector<std::vector<std::string>> values;
    size_t n = 1;
    for (size_t k = 0; k < count; ++k) {
      values.push_back(wrap_text(l.bold, 10.5, s.items[first + k].value, column - 12));
      n = std::max(n, values.back().size());
    }
    const double row_height = 13.0 * static_cast<double>(n) + 19;
    // Both columns hang from the same cursor, so the page break must come before either is drawn.
    ensure_room(l, row_height);
    for (size_t k = 0; k < count; ++k) {
      const double x = kMargin + static_cast<double>(k) * column;
      draw_text(l, l.regular, 8, x, l.cursor - 9, upper_case(s.items[first + k].label), colour::kMuted);
      for (size_t line = 0; line < values[k].size(); ++line)
        draw_text(l, l.bold, 10.5, x, l.cursor - 23 - 13.0 * static_cast<double>(line), values[k][line], colour::kInk);
    }
    l.cursor -= row_height;
  }
  l.cursor -= 6;
}

// Needs at least one party, since the box width is divided by their number. Two boxes on A4 are
// 242.638 points wide each, with 14 between them.
void draw_party_boxes(PdfLayout& l, const std::vector<const PartySection*>& parties) {
  const double a = static_cast<double>(parties.size());
  const double box_width = (content_width(l) - 14 * (a - 1)) / a;
  // Each box's lines wrapped, with whether they came from its first line (printed bold).
  std::vector<std::vector<std::pair<std::string, bool>>> boxes;
  size_t c = 0;
  for (const auto* p : parties) {
    std::vector<std::pair<std::string, bool>> lines;
    for (size_t i = 0; i < p->lines.size(); ++i) {
      const bool first = i == 0;
      for (auto& line : wrap_text(first ? l.bold : l.regular, 10.5, p->lines[i], box_width - 20))
        lines.emplace_back(std::move(line), first);
    }
    c = std::max(c, lines.size());
    boxes.push_back(std::move(lines));
  }
  // The party with the most wrapped lines sets the height of all the boxes: three lines give 72
  // points.
  const double box_height = 14.0 * static_cast<double>(c) + 30;
  ensure_room(l, 12 + box_height);
  for (size_t i = 0; i < parties.size(); ++i) {
    const double x = kMargin + static_cast<double>(i) * (box_width + 14);
    fill_rect(l.page(), x, l.cursor - box_height, box_width, box_height, colour::kBand);
    draw_text(l, l.bold, 7.5, x + 10, l.cursor - 15, upper_case(parties[i]->label), colour::kMuted);
    for (size_t k = 0; k < boxes[i].size(); ++k)
      draw_text(l, boxes[i][k].second ? l.bold : l.regular, 10.5, x + 10, l.cursor - 32 - 14.0 * static_cast<double>(k),
                boxes[i][k].first, colour::kInk);
  }
  l.cursor -= box_height + 14;
}

// Makes no room itself: the caller must have checked for it or just started a page.
void draw_table_header(PdfLayout& l, const Table& t) {
  const auto places = column_places(l, t);
  fill_rect(l.page(), kMargin, l.cursor - 20, content_width(l), 20, colour::kBand);
  for (size_t i = 0; i < t.columns.size(); ++i)
    draw_in_column(l, l.bold, 7.5, places[i], l.cursor - 13.5, upper_case(t.columns[i].label), colour::kMuted);
  l.cursor -= 20;
}

void draw_table_row(PdfLayout& l, const Table& t, const std::vector<std::string>& cells, bool total) {
  const auto places = column_places(l, t);
  const PdfFont& font = total ? l.bold : l.regular;
  const RowLines lines = row_lines(l, t, cells, total);
  const auto& wrapped = lines.cells;
  const double row_height = lines.height;
  // A row is moved whole to the next page, where the header is repeated above it.
  if (l.cursor - row_height < kLowestCursor) {
    start_page(l, false);
    draw_table_header(l, t);
  }
  // The total row has its rule above it, the others below, hence one before the cursor moves and
  // one after.
  if (total) draw_line(l.page(), kMargin, l.cursor, l.width - kMargin, l.cursor, 1, colour::kBrand);
  // Bounded by both counts, as a row may have more or fewer cells than the table has columns.
  for (size_t i = 0; i < std::min(cells.size(), places.size()); ++i)
    for (size_t line = 0; line < wrapped[i].size(); ++line)
      draw_in_column(l, font, 9.5, places[i], l.cursor - 13.5 - 12.5 * static_cast<double>(line), wrapped[i][line],
                     colour::kInk);
  l.cursor -= row_height;
  if (!total) draw_line(l.page(), kMargin, l.cursor, l.width - kMargin, l.cursor, 0.6, colour::kRule);
}

void draw_table(PdfLayout& l, const Table& t) {
  ensure_room(l, table_lead_height(l, t));
  draw_table_header(l, t);
  for (const auto& row : t.rows) draw_table_row(l, t, row, false);
  if (t.total_row) draw_table_row(l, t, *t.total_row, true);
  l.cursor -= 16;
}

void draw_amount(PdfLayout& l, const AmountSection& s) {
  // The 128 points are 64 on either side, matching the x positions used below.
  const auto words = wrap_text(l.regular, 9.5, s.words, l.width - 128);
  const double box_height = 12.5 * static_cast<double>(words.size()) + 52;
  ensure_room(l, 14 + box_height);
  fill_rect(l.page(), kMargin, l.cursor - box_height, content_width(l), box_height, colour::kAmountBox);
  // Painted after the box, which would otherwise cover it.
  fill_rect(l.page(), kMargin, l.cursor - box_height, 3, box_height, colour::kBrand);
  draw_text(l, l.bold, 7.5, 64, l.cursor - 16, upper_case(s.label), colour::kMuted);
  draw_text_right(l, l.bold, 17, l.width - 64, l.cursor - 30, s.value, colour::kBrand);
  for (size_t i = 0; i < words.size(); ++i)
    draw_text(l, l.regular, 9.5, 64, l.cursor - 51.5 - 12.5 * static_cast<double>(i), words[i], colour::kInk);
  l.cursor -= box_height + 16;
}

void draw_paragraph(PdfLayout& l, const ParagraphSection& s) {
  // Room for a first line or two; the rest of a long text may run on to further pages.
  ensure_room(l, 28);
  if (!s.emphasis) {
    draw_wrapped(l, l.regular, 10.5, kMargin, content_width(l), s.text, colour::kInk, 15);
  } else {
    // The accent bar follows the text on every page it runs over: from where the text starts on
    // that page to 4 points above the cursor after its last line there.
    constexpr double kStep = 14;
    double bar_top = l.cursor;
    bool drawn_here = false;
    auto bar = [&] {
      // From 700, two lines bring the cursor to 672, and the bar spans 676 to 700. With no line
      // drawn on this page there is no bar.
      if (drawn_here) fill_rect(l.page(), kMargin, l.cursor + 4, 3, bar_top - (l.cursor + 4), colour::kAccent);
    };
    for (const auto& line : wrap_text(l.bold, 10, s.text, l.width - 108)) {
      if (l.cursor - kStep < kLowestCursor) {
        // Has to come before start_page, which changes both the current page and the cursor that
        // the bar is measured from.
        bar();
        start_page(l, false);
        bar_top = l.cursor;
        drawn_here = false;
      }
      draw_text(l, l.bold, 10, 60, l.cursor - 10, line, colour::kInk);
      l.cursor -= kStep;
      drawn_here = true;
    }
    bar();
  }
  l.cursor -= 10;
}

void draw_note(PdfLayout& l, const NoteSection& s) {
  ensure_room(l, 24);
  draw_wrapped(l, l.regular, 8.5, kMargin, content_width(l), s.text, colour::kMuted, 11.5);
  l.cursor -= 8;
}

void draw_signature(PdfLayout& l, const SignatureSection& s) {
  // The caption wraps within the box (a manager's caption names the landlord and the agent); each
  // line past the first makes the box taller by a line, above the images' area.
  constexpr double kBoxWidth = 236, kCaptionStep = 11.5;
  const std::vector<std::string> caption = wrap_text(l.regular, 8.5, s.label, kBoxWidth);
  // wrap_text never returns an empty list, so the unsigned subtraction cannot wrap round.
  const double extra = static_cast<double>(caption.size() - 1) * kCaptionStep;
  const double box_height = (l.signature || l.stamp ? 104 : 64) + extra;
  ensure_room(l, 10 + box_height);
  // Puts the right edge of the 236-point box on the right margin, 48 points from the page edge.
  const double x = l.width - 284;
  for (size_t i = 0; i < caption.size(); ++i)
    draw_text(l, l.regular, 8.5, x, l.cursor - 9 - kCaptionStep * static_cast<double>(i), caption[i],
              colour::kMuted);
  const double line_y = l.cursor - box_height;
  // The height left for images: 84 points when there is one, however many lines the caption has.
  const double area = box_height - extra - 20;
  if (l.stamp) {
    const double w = l.stamp->width, h = l.stamp->height;
    // The tightest limit wins, and 1.0 prevents enlarging. A 400 by 400 stamp is limited by height
    // to 0.21 and drawn 84 by 84, against the right edge of the box.
    const double k = std::min({122.72 / w, area / h, 1.0});
    draw_image(l.page(), "Im3", x + 236 - w * k, line_y + 6 + (area - h * k) / 2, w * k, h * k);
  }
  if (l.signature) {
    const double w = l.signature->width, h = l.signature->height;
    // A 300 by 100 signature is limited by width and drawn 155.76 by 51.92. Coming after the
    // stamp, it lies on top where the two overlap.
    const double k = std::min({155.76 / w, 0.86 * area / h, 1.0});
    draw_image(l.page(), "Im2", x + 4, line_y + 5, w * k, h * k);
  }
  draw_line(l.page(), x, line_y, x + kBoxWidth, line_y, 0.8, colour::kRule);
  l.cursor = line_y - 12;
}

}  // namespace qm::pdf
