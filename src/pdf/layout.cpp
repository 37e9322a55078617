/*
 * Lays a DocumentModel out on pages from top to bottom. lay_out_document opens the first page,
 * hands the sections in order to the drawing functions for their types, and adds the footers last,
 * when the number of pages is known. The shared state is l.cursor, the height at which the next
 * content starts: it falls as content is drawn, and start_page sets it anew below the header of
 * each page. wrap_text does the line breaking for draw_wrapped and the footer, with the same glyph
 * advances that draw_text_right uses to align text.
 */
#include "pdf/layout.h"

#include <algorithm>
#include <charconv>

#include "pdf/sections.h"
#include "pdf/text.h"

namespace qm::pdf {

namespace {

// The comparison is by address, so callers must pass l.bold or l.regular itself. A copy of the
// bold font would be drawn as F1, whose glyph ids need not match.
std::string_view font_resource(const PdfLayout& l, const PdfFont& font) { return &font == &l.bold ? "F2" : "F1"; }

void first_page_header(PdfLayout& l) {
  const DocumentModel& m = l.model;
  const double top = l.top();
  const double right = l.width - kMargin;
  double x0 = kMargin;
  double logo_height = 0;
  if (l.logo) {
    const double w = l.logo->width, h = l.logo->height;
    // The logo is fitted into 120 by 44 points and never enlarged: 600 by 110 pixels give a factor
    // of 0.2 and so 120 by 22 points. Width and height must not be 0.
    const double s = std::min({120.0 / w, 44.0 / h, 1.0});
    draw_image(l.page(), "Im1", kMargin, top - h * s, w * s, h * s);
    x0 = kMargin + w * s + 14;
    logo_height = h * s;
  }
  draw_text(l, l.bold, 12.5, x0, top - 12, m.issuer.name, colour::kInk);
  for (size_t i = 0; i < m.issuer.lines.size(); ++i)
    draw_text(l, l.regular, 8.5, x0, top - 25 - 11.0 * static_cast<double>(i), m.issuer.lines[i], colour::kMuted);
  // The baseline an additional address line would have, which leaves space below the last one.
  const double y_left = top - 25 - 11.0 * static_cast<double>(m.issuer.lines.size());

  draw_text_right(l, l.bold, 18, right, top - 16, m.title, colour::kBrand);
  // Without a number the date moves up into its place.
  double y_right = top - 31;
  if (m.number) {
    draw_text_right(l, l.bold, 10.5, right, top - 31, m.number_label + " " + *m.number, colour::kInk);
    y_right = top - 44;
  }
  draw_text_right(l, l.regular, 9, right, y_right, m.issued_on_label + " " + format_issue_date(m.issued_on, m.locale),
                  colour::kMuted);

  // The rule goes below the deepest of logo, address and right-hand column. With three address
  // lines, a number and no logo the depths are 0, 58 and 48, so the rule lies 70 below the top and
  // the content starts at 90.
  const double y = top - std::max({logo_height, top - y_left, top - y_right + 4}) - 12;
  draw_line(l.page(), kMargin, y, right, y, 1.4, colour::kAccent);
  l.cursor = y - 20;
}

// Each text is drawn as a single unwrapped line, so the content starts at a fixed 30 points below
// the top.
void continuation_header(PdfLayout& l) {
  const DocumentModel& m = l.model;
  const double top = l.top();
  std::string heading = m.title;
  if (m.number) heading += " \u2014 " + m.number_label + " " + *m.number;
  draw_text(l, l.bold, 9, kMargin, top - 9, heading, colour::kMuted);
  draw_text_right(l, l.regular, 9, l.width - kMargin, top - 9, m.issuer.name, colour::kMuted);
  draw_line(l.page(), kMargin, top - 16, l.width - kMargin, top - 16, 0.8, colour::kRule);
  l.cursor = top - 30;
}

// Must run after the last page has been started, as each label carries the total.
void footers(PdfLayout& l) {
  const std::string count = std::to_string(l.pages.size());
  const std::string separator = l.model.locale == "fr" ? " / " : " of ";
  for (size_t i = 0; i < l.pages.size(); ++i) {
    std::string& page = l.pages[i];
    const std::string label = "Page " + std::to_string(i + 1) + separator + count;
    const double lw = text_width(l.regular, 7.5, label);
    // The footer text gets the width left beside the page label, and what does not fit on one line
    // is dropped. wrap_text returns at least one line even for an empty text, so front() is valid.
    const std::string line = wrap_text(l.regular, 7.5, l.model.footer, l.width - 96 - lw - 20).front();
    draw_line(page, kMargin, kFooterRuleY, l.width - kMargin, kFooterRuleY, 0.6, colour::kRule);
    // Written straight to `page`, since draw_text would write to l.page() instead of the page of
    // this round. "F1" has to go with l.regular, which supplies the glyph ids.
    draw_text_at(page, "F1", 7.5, kMargin, kFooterBaseline, glyph_hex(l.regular, line), colour::kMuted);
    draw_text_at(page, "F1", 7.5, l.width - kMargin - lw, kFooterBaseline, glyph_hex(l.regular, label),
                 colour::kMuted);
  }
}

// A number of a date: an optional "+", then decimal digits within the range of T. The text is
// cut at every "-", so no part carries a minus sign.
template <class T>
std::optional<T> parse_part(std::string_view s) {
  // std::from_chars accepts no plus sign, so it is taken off first; "+7" gives 7 and "++7"
  // nothing. Leading zeros are fine: "03" is 3.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  T v{};
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// Draws from back to front: pattern, watermark, then the header, so the document's text lies on
// top. The header functions also set the cursor, which makes the page ready for content.
void start_page(PdfLayout& l, bool first_page) {
  l.pages.emplace_back();
  l.page().reserve(16384);
  const double w = l.width, h = l.height;

  // Background pattern: the product name in rows rising at 30 degrees, every other row offset.
  // It is drawn as the shapes of its letters, not as text, so that a search, a copy or a text
  // extraction finds the document's own words only.
  if (l.pattern_path.empty()) l.pattern_path = text_outline(l.bold, kPatternText);
  const double o = text_width(l.bold, 17, kPatternText) + 70;
  const double scale = 17 / l.bold.units_per_em;
  // Rows lie 82 points apart and start below the page edge: a page 842 high gets 12, from -40 to
  // 862. The negated test also ends the loop if the height is not a number.
  for (int k = 0;; ++k) {
    const double y = -40 + 82.0 * k;
    if (!(y < h + 82)) break;
    // Rows start left of the page, by a full period or by half of one, so that the copies also
    // cover its left edge. 0.866 and 0.5 are the cosine and sine of 30 degrees.
    for (double x = k % 2 == 0 ? -o : -o / 2; x < w + o; x += o)
      fill_rotated_shape(l.page(), scale, x, y, 0.866, 0.5, l.pattern_path, colour::kPattern);
  }

  // Watermark: the middle of its baseline on the middle of the page, at 35 degrees.
  if (l.model.watermark) {
    // The start lies half the text width back along the slanted baseline. A text 400 points wide
    // starts 163.8 left of the middle and 114.8 below it.
    const double half = text_width(l.bold, 64, *l.model.watermark) / 2;
    draw_rotated_text(l.page(), 64, w / 2 - 0.819 * half, h / 2 - 0.574 * half, 0.819, 0.574,
                      glyph_hex(l.bold, *l.model.watermark), colour::kWatermark);
  }

  if (first_page) first_page_header(l);
  else continuation_header(l);
}

// Fills each line with as many words as fit. Widths are summed in font units and converted to
// points in `fits`.
std::vector<std::string> wrap_text(const PdfFont& font, double size, std::string_view text, double max_width) {
  auto fits = [&](double units) { return units * size / font.units_per_em <= max_width; };
  auto advance = [&](char32_t c) {
    uint16_t g = glyph_for_char(font, c);
    return g < font.advances.size() ? static_cast<double>(font.advances[g]) : 0.0;
  };
  const double space = advance(U' ');
  std::vector<std::string> lines;
  size_t pos = 0;
  // Each part between line feeds gives at least one line, so "a\n\nb" makes three and an empty
  // text one empty line.
  while (true) {
    const size_t newline = text.find('\n', pos);
    const std::string_view piece =
        text.substr(pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos);
    std::string current;
    double current_units = 0;
    size_t i = 0;
    while (i <= piece.size()) {
      const size_t gap = piece.find(' ', i);
      const std::string_view word = piece.substr(i, gap == std::string_view::npos ? std::string_view::npos : gap - i);
      // Past the last word `i` becomes size + 1, which ends the loop; plain size would allow one
      // more round.
      i = gap == std::string_view::npos ? piece.size() + 1 : gap + 1;
      // Spaces at the start or in a row give empty words, so they collapse to a single space or
      // vanish.
      if (word.empty()) continue;
      const double word_units = text_width_units(font, word);
      const double candidate = current.empty() ? word_units : current_units + space + word_units;
      if (fits(candidate)) {
        if (!current.empty()) current += ' ';
        current += word;
        current_units = candidate;
        continue;
      }
      if (!current.empty()) {
        lines.push_back(std::move(current));
        current.clear();
        current_units = 0;
      }
      if (fits(word_units)) {
        current = std::string(word);
        current_units = word_units;
        continue;
      }
      // A word wider than the line on its own breaks between characters.
      std::string part;
      double part_units = 0;
      for (size_t k = 0; k < word.size();) {
        const size_t start = k;
        const double units = advance(next_code_point(word, k));
        // A line takes at least one character even if that alone is too wide, so no empty lines
        // arise. With characters 4 points wide and a limit of 10, each line holds two.
        if (!part.empty() && !fits(part_units + units)) {
          lines.push_back(std::move(part));
          part.clear();
          part_units = 0;
        }
        // Copies all the bytes next_code_point passed over, so a character of several bytes is
        // never split.
        part.append(word.substr(start, k - start));
        part_units += units;
      }
      // The rest of the broken word stays open as the current line, and the next word may follow
      // on it.
      current = std::move(part);
      current_units = part_units;
    }
    lines.push_back(std::move(current));
    if (newline == std::string_view::npos) break;
    pos = newline + 1;
  }
  return lines;
}

void draw_text(PdfLayout& l, const PdfFont& font, double size, double x, double y, std::string_view text, Rgb colour) {
  draw_text_at(l.page(), font_resource(l, font), size, x, y, glyph_hex(font, text), colour);
}

void draw_text_right(PdfLayout& l, const PdfFont& font, double size, double right_x, double y, std::string_view text,
                     Rgb colour) {
  draw_text(l, font, size, right_x - text_width(font, size, text), y, text, colour);
}

void draw_wrapped(PdfLayout& l, const PdfFont& font, double size, double x, double max_width, std::string_view text,
                  Rgb colour, double line_step) {
  for (const auto& line : wrap_text(font, size, text, max_width)) {
    // Checked for each line, so a long text runs on over several pages. start_page resets the
    // cursor, and the baseline below is computed after that.
    if (l.cursor - line_step < kLowestCursor) start_page(l, false);
    draw_text(l, font, size, x, l.cursor - size, line, colour);
    l.cursor -= line_step;
  }
}

// "2001-03-01" becomes "1er mars 2001" for the locale "fr" and "1 March 2001" for any other. A
// text that does not have three numeric parts, or whose month is outside 1 to 12, comes back
// unchanged.
std::string format_issue_date(std::string_view text, std::string_view locale) {
  std::vector<std::string_view> parts;
  for (size_t pos = 0;;) {
    size_t dash = text.find('-', pos);
    parts.push_back(text.substr(pos, dash == std::string_view::npos ? std::string_view::npos : dash - pos));
    if (dash == std::string_view::npos) break;
    pos = dash + 1;
  }
  if (parts.size() != 3) return std::string(text);
  auto year = parse_part<int32_t>(parts[0]);
  auto month = parse_part<uint32_t>(parts[1]);
  auto day = parse_part<uint32_t>(parts[2]);
  if (!year || !month || !day || *month < 1 || *month > 12) return std::string(text);
  static constexpr std::string_view kFrench[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                                 "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  static constexpr std::string_view kEnglish[] = {"January", "February", "March",     "April",   "May",      "June",
                                                  "July",    "August",   "September", "October", "November", "December"};
  const bool french = locale == "fr";
  std::string out = french && *day == 1 ? std::string("1er") : std::to_string(*day);
  out += ' ';
  out += french ? kFrench[*month - 1] : kEnglish[*month - 1];
  out += ' ';
  out += std::to_string(*year);
  return out;
}

void lay_out_document(PdfLayout& l) {
  l.cursor = l.top();
  start_page(l, true);
  const auto& sections = l.model.sections;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    if (const auto* party = std::get_if<PartySection>(&s.body)) {
      // Two parties in a row share one row of boxes, and the second is skipped by the extra ++i.
      // Three in a row make a pair and a single one.
      const PartySection* next =
          i + 1 < sections.size() ? std::get_if<PartySection>(&sections[i + 1].body) : nullptr;
      if (next) {
        draw_party_boxes(l, {party, next});
        ++i;
      } else {
        draw_party_boxes(l, {party});
      }
      continue;
    }
    // A paragraph that heads a table (a section title of the cash report) stays with the
    // table's header and first row: it is never left alone at the foot of a page.
    if (const auto* heading = std::get_if<ParagraphSection>(&s.body)) {
      const TableSection* next =
          i + 1 < sections.size() ? std::get_if<TableSection>(&sections[i + 1].body) : nullptr;
      // Has to come before the paragraph is drawn, as it could not be moved to a new page
      // afterwards. The table itself is drawn in the next round.
      if (next) ensure_room(l, paragraph_height(l, *heading) + table_lead_height(l, next->table));
    }
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, MetaSection>) draw_meta(l, v);
          else if constexpr (std::is_same_v<T, TableSection>) draw_table(l, v.table);
          else if constexpr (std::is_same_v<T, AmountSection>) draw_amount(l, v);
          else if constexpr (std::is_same_v<T, ParagraphSection>) draw_paragraph(l, v);
          else if constexpr (std::is_same_v<T, NoteSection>) draw_note(l, v);
          else if constexpr (std::is_same_v<T, SignatureSection>) draw_signature(l, v);
        },
        s.body);
  }
  footers(l);
}

}  // namespace qm::pdf
