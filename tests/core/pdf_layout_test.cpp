// Page and section layout: header, footer, page breaks, wrapping, issue dates and the blocks,
// read back from the content streams and through pdftotext.
#include "pdf/layout.h"

#include "pdf/sections.h"
#include "pdf_support.h"

namespace {

using namespace qm::testing::pdf_support;
using namespace qm::pdf;


bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

TEST(PdfLayout, HeaderRuleFooterAndPageLabel) {
  std::string content = page_contents(render(base_model_json()))[0];
  // Two issuer lines and a number: the header rule at top - 60.
  EXPECT_TRUE(has(content, "0.784 0.475 0.227 RG 1.40 w 48.00 733.89 m 547.28 733.89 l S\n"));
  EXPECT_TRUE(has(content, "0.875 0.890 0.863 RG 0.60 w 48.00 76.00 m 547.28 76.00 l S\n"));
  const std::string label = "Page 1 / 1";
  const double lw = text_width(regular(), 7.5, label);
  EXPECT_TRUE(has(content, "BT /F1 7.50 Tf 0.373 0.435 0.400 rg 1 0 0 1 " + fixed(547.276 - lw, 2) + " 64.00 Tm <" +
                               glyph_hex(regular(), label) + "> Tj ET\n"));
  EXPECT_TRUE(has(content, "BT /F1 7.50 Tf 0.373 0.435 0.400 rg 1 0 0 1 48.00 64.00 Tm <" +
                               glyph_hex(regular(), "Document généré par Quillmere") + "> Tj ET\n"));
  // A letter page follows its own width; "de" and "fr-FR" take the English label.
  Json m = base_model_json();
  m["paper"] = "letter";
  m["locale"] = "fr-FR";
  m["footer"] = "A\nB";
  content = page_contents(render(m))[0];
  EXPECT_TRUE(has(content, "48.00 76.00 m 564.00 76.00 l S\n"));
  EXPECT_TRUE(has(content, "<" + glyph_hex(regular(), "Page 1 of 1") + ">"));
  EXPECT_TRUE(has(content, "48.00 64.00 Tm <" + glyph_hex(regular(), "A") + "> Tj ET"));
  EXPECT_TRUE(has(content, "<" + glyph_hex(regular(), "Fait le 1 January 2026") + ">"));
}

TEST(PdfLayout, IssueDates) {
  struct Case {
    const char* text;
    const char* locale;
    const char* out;
  };
  for (const auto& c : std::vector<Case>{{"2026-01-01", "fr", "1er janvier 2026"},
                                         {"2026-03-05", "fr", "5 mars 2026"},
                                         {"2026-03-05", "en", "5 March 2026"},
                                         {"2026-08-01", "en", "1 August 2026"},
                                         {"2026-12-25", "fr-FR", "25 December 2026"},
                                         {"2026-02-31", "en", "31 February 2026"},
                                         {"+2026-+02-03", "fr", "3 février 2026"},
                                         {"0026-02-03", "fr", "3 février 26"},
                                         {"2026-13-01", "fr", "2026-13-01"},
                                         {"2026-00-01", "fr", "2026-00-01"},
                                         {"05/03/2026", "fr", "05/03/2026"},
                                         {"-2026-01-01", "fr", "-2026-01-01"},
                                         {"2026-01-01-", "fr", "2026-01-01-"},
                                         {"2026-1-x", "fr", "2026-1-x"},
                                         {"9999999999-01-01", "fr", "9999999999-01-01"},
                                         {"", "fr", ""}})
    EXPECT_EQ(format_issue_date(c.text, c.locale), c.out) << c.text << " " << c.locale;
}

TEST(PdfLayout, Wrapping) {
  const PdfFont& f = regular();
  const double wide = 1000;
  EXPECT_EQ(wrap_text(f, 10, "aa  bb", wide), wrap_text(f, 10, "aa bb", wide));
  EXPECT_EQ(wrap_text(f, 10, "  aa bb ", wide), std::vector<std::string>{"aa bb"});
  EXPECT_EQ(wrap_text(f, 10, "x\n\ny", wide), (std::vector<std::string>{"x", "", "y"}));
  EXPECT_EQ(wrap_text(f, 10, "", wide), std::vector<std::string>{""});
  // Words move to the next line when the candidate does not fit; exact fit is a fit.
  const double ab = text_width(f, 10, "aa bb");
  EXPECT_EQ(wrap_text(f, 10, "aa bb cc", ab), (std::vector<std::string>{"aa bb", "cc"}));
  EXPECT_EQ(wrap_text(f, 10, "aa bb", ab - 0.01), (std::vector<std::string>{"aa", "bb"}));
  // A long word breaks between characters; the piece left over takes later words.
  const std::string word(25, 'm');
  const double ten = text_width(f, 10, std::string(10, 'm'));
  auto lines = wrap_text(f, 10, word + " a", ten + 0.001);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(10, 'm'), std::string(10, 'm'), std::string(5, 'm') + " a"}));
  EXPECT_EQ(wrap_text(f, 10, std::string(30, 'm'), ten + 0.001), (std::vector<std::string>(3, std::string(10, 'm'))));
  // A character wider than the width still makes a line of its own; characters stay whole.
  EXPECT_EQ(wrap_text(f, 10, "éé", 1), (std::vector<std::string>{"é", "é"}));
}

// A model whose every section type shows, with a logo, rendered for a look with pdftoppm.
Json every_section_model() {
  Json m = base_model_json();
  m["watermark"] = "CONTRE-PASSÉ";
  m["sections"] = Json::parse(R"([
    {"type": "meta", "items": [{"label": "Date du paiement", "value": "1er janvier 2026"},
                               {"label": "Mode", "value": "Espèces"}, {"label": "Référence", "value": "Virement 42"}]},
    {"type": "party", "label": "Locataire", "lines": ["Awa Diallo", "Villa Cocotiers, appartement A2", "Cotonou"]},
    {"type": "party", "label": "Bailleur", "lines": ["SCI Les Palmiers", "12 rue des Palmiers"]},
    {"type": "table", "table": {"columns": [{"label": "Libellé", "align": "left", "width": 70},
                                            {"label": "Montant", "align": "right", "width": 30}],
      "rows": [["Loyer janvier 2026", "150 000 F CFA"], ["Charges d’eau", "5 000 F CFA"]],
      "totalRow": ["Total reçu", "155 000 F CFA"]}},
    {"type": "amount", "label": "Montant reçu", "value": "155 000 F CFA",
     "words": "Cent cinquante-cinq mille francs CFA"},
    {"type": "paragraph", "text": "Objet du paiement", "emphasis": true},
    {"type": "paragraph", "text": "Le bailleur reconnaît avoir reçu la somme ci-dessus au titre du loyer.", "emphasis": false},
    {"type": "note", "text": "Ce reçu ne vaut pas quittance des loyers antérieurs. 10 € · 1 000 F"},
    {"type": "signature", "label": "Signature et cachet"}
  ])");
  return m;
}

TEST(PdfLayout, EverySectionTypeRendersAndReadsBack) {
  qm::testing::TempDir dir;
  PngSpec logo;
  logo.width = 120;
  logo.height = 40;
  logo.color_type = 6;
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 120; ++x)
      logo.samples += std::string{char(15 + x), char(59 + y * 3), char(46), char(x < 60 ? 255 : 128)};
  std::string pdf = render(every_section_model(), {make_png(logo), rgba_png(120, 40, 255, 0), rgb_png(60, 60)});
  auto path = write_checked(dir, "every-section.pdf", pdf);
  std::string text = pdftotext(path);
  for (const char* s : {"Reçu", "N° REC-2026-000042", "Fait le 1er janvier 2026", "DATE DU PAIEMENT", "LOCATAIRE",
                        "BAILLEUR", "LIBELLÉ", "Total reçu", "MONTANT REÇU", "Cent cinquante-cinq mille",
                        "Objet du paiement", "10 € · 1 000 F", "Signature et cachet", "Page 1 / 1"})
    EXPECT_TRUE(has(text, s)) << s << "\n" << text;
  // One page picture for a look (kept beside the test binary's working folder when asked).
  if (const char* keep = std::getenv("QM_PDF_KEEP")) {
    std::filesystem::copy_file(path, std::filesystem::path(keep) / "every-section.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    run("pdftoppm -png -r 80 -singlefile '" + path.string() + "' '" + keep + "/every-section'");
  }
  const std::string content = page_contents(pdf)[0];
  // Two parties share one band of equal boxes 242.64 wide; the emphasis bar is 3 wide at x = 48.
  EXPECT_TRUE(has(content, " 242.64 72.00 re f\n"));
  EXPECT_TRUE(has(content, "0.784 0.475 0.227 rg 48.00 "));
  EXPECT_TRUE(has(content, " 3.00 10.00 re f\n"));
  // The watermark goes over the pattern and under the header.
  const size_t watermark = content.find("0.950 0.860 0.800 rg 0.8190 0.5740 -0.5740 0.8190 ");
  ASSERT_NE(watermark, std::string::npos);
  EXPECT_LT(content.rfind("0.945 0.957 0.941 rg 0.8660", watermark), watermark);
  EXPECT_GT(content.find("0.784 0.475 0.227 RG 1.40 w"), watermark);
}

TEST(PdfLayout, TwoPagesWithContinuationHeaderAndFooters) {
  qm::testing::TempDir dir;
  Json m = base_model_json();
  Json rows = Json::array();
  for (int i = 0; i < 50; ++i) rows.push_back({"Ligne " + std::to_string(i + 1), std::to_string(1000 * i) + " F"});
  m["sections"] = Json::array({Json{{"type", "table"},
                                    {"table",
                                     {{"columns", Json::parse(R"([{"label": "Libellé", "align": "left", "width": 0.2},
                                                              {"label": "Montant", "align": "Right", "width": 0.3}])")},
                                      {"rows", rows},
                                      {"totalRow", {"Total", "x"}}}}}});
  std::string pdf = render(m);
  auto path = write_checked(dir, "two-pages.pdf", pdf);
  std::string text = pdftotext(path);
  EXPECT_TRUE(has(text, "Reçu — N° REC-2026-000042")) << text;
  EXPECT_TRUE(has(text, "Page 1 / 2"));
  EXPECT_TRUE(has(text, "Page 2 / 2"));
  EXPECT_TRUE(has(text, "1er janvier 2026"));
  auto pages = page_contents(pdf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(object(pdf, 2), "<< /Type /Pages /Kids [14 0 R 16 0 R] /Count 2 >>");
  // The continuation header's rule, then the header band again at H - 78.
  EXPECT_TRUE(has(pages[1], "0.875 0.890 0.863 RG 0.80 w 48.00 777.89 m 547.28 777.89 l S\n"));
  EXPECT_TRUE(has(pages[1], "0.933 0.945 0.925 rg 48.00 743.89 499.28 20.00 re f\n"));
  // Widths below 1 in sum: columns of 99.86 and 149.78; "Right" left-aligns, at x_i + 8.
  EXPECT_TRUE(has(pages[1], "1 0 0 1 155.86 "));
  // The total row: a brand line above it and no rule below.
  EXPECT_TRUE(has(pages[1], "0.059 0.231 0.180 RG 1.00 w 48.00 "));
}

TEST(PdfLayout, EmphasisedParagraphOverTwoPagesHasOneBarPerPage) {
  Json m = base_model_json();
  std::string words;
  for (int i = 0; i < 700; ++i) words += "mot" + std::to_string(i) + " ";
  m["sections"] = Json::array({Json{{"type", "paragraph"}, {"text", words}, {"emphasis", true}}});
  auto pages = page_contents(render(m));
  ASSERT_GE(pages.size(), 2u);
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::string& c = pages[p];
    size_t at = c.find("0.784 0.475 0.227 rg 48.00 ");
    ASSERT_NE(at, std::string::npos) << "page " << p + 1;
    EXPECT_EQ(c.find("0.784 0.475 0.227 rg 48.00 ", at + 1), std::string::npos);
    std::istringstream in(c.substr(at + 27));
    double y, w, h;
    in >> y >> w >> h;
    // The bar starts where the text starts on that page: below the header of page 1 (713.89) or at
    // H - 78 on the following pages, and ends above the lowest line.
    EXPECT_DOUBLE_EQ(w, 3);
    EXPECT_NEAR(y + h, p == 0 ? 713.89 : 763.89, 0.011) << "page " << p + 1;
    EXPECT_GE(y, 82 - 14 + 4 - 0.01);
  }
}

TEST(PdfLayout, BlocksStartNewPagesWhenTheyDoNotFit) {
  Json m = base_model_json();
  Json sections = Json::array();
  for (int i = 0; i < 12; ++i)
    sections.push_back(Json{{"type", "amount"}, {"label", "Montant"}, {"value", "1 F"}, {"words", ""}});
  m["sections"] = sections;
  auto pages = page_contents(render(m));
  // Boxes of 64.5 with 14 above and 16 below: after seven (cursor 150.39) the eighth would pass 82.
  ASSERT_EQ(pages.size(), 2u);
  size_t boxes = 0;
  for (size_t at = 0; (at = pages[0].find(" 64.50 re f\n", at)) != std::string::npos; ++at) ++boxes;
  EXPECT_EQ(boxes, 2u * 7);  // box and its brand edge
}

TEST(PdfLayout, AHeadingParagraphMovesWithItsTable) {
  // Seven amount boxes leave the cursor at 150.39: room for a one-line paragraph, not for the
  // table below it. The heading goes to the next page with the table, or stays when alone.
  for (bool followed_by_table : {true, false}) {
    qm::testing::TempDir dir;
    Json m = base_model_json();
    Json sections = Json::array();
    for (int i = 0; i < 7; ++i)
      sections.push_back(Json{{"type", "amount"}, {"label", "Montant"}, {"value", "1 F"}, {"words", ""}});
    sections.push_back(Json{{"type", "paragraph"}, {"text", "Dépenses du jour"}, {"emphasis", false}});
    if (followed_by_table)
      sections.push_back(Json{{"type", "table"},
                              {"table",
                               {{"columns", Json::parse(R"([{"label": "Libellé", "align": "left", "width": 1}])")},
                                {"rows", Json::array({Json::array({"Plomberie"})})},
                                {"totalRow", nullptr}}}});
    else
      sections.push_back(Json{{"type", "note"}, {"text", "Plomberie"}});
    m["sections"] = sections;
    auto path = write_checked(dir, "heading.pdf", render(m));
    const std::string first = run("pdftotext -enc UTF-8 -raw -f 1 -l 1 '" + path.string() + "' - 2>&1").second;
    const std::string second = run("pdftotext -enc UTF-8 -raw -f 2 -l 2 '" + path.string() + "' - 2>&1").second;
    if (followed_by_table) {
      EXPECT_FALSE(has(first, "Dépenses du jour")) << first;
      EXPECT_TRUE(has(second, "Dépenses du jour")) << second;
      EXPECT_TRUE(has(second, "Plomberie")) << second;
    } else {
      EXPECT_TRUE(has(first, "Dépenses du jour")) << first;
    }
  }
}

}  // namespace

// The background pattern is drawn as shapes: a text extraction (what a search or a copy in a PDF
// reader works on) gives the document's own words, none of the pattern's letters among them.
TEST(PdfLayout, ThePatternIsNoText) {
  qm::testing::TempDir dir;
  Json m = base_model_json();
  m["title"] = "Clé de récupération";
  m["footer"] = "Document généré le 1er janvier 2026";
  m["sections"] = Json::parse(R"([
    {"type": "paragraph", "text": "Conservez cette clé de récupération dans un endroit sûr, hors de l’ordinateur.", "emphasis": false},
    {"type": "note", "text": "Sans elle, un mot de passe oublié rend les données illisibles."}
  ])");
  for (const char* paper : {"a4", "letter"}) {
    m["paper"] = paper;
    auto path = write_checked(dir, std::string("pattern-") + paper + ".pdf", render(m));
    const std::string text = pdftotext(path);
    for (const char* words : {"Clé de récupération", "Conservez cette clé de récupération dans un endroit sûr",
                              "un mot de passe oublié rend les données illisibles", "SCI Les Palmiers"})
      EXPECT_TRUE(has(text, words)) << paper << ": " << words << "\n" << text;
    EXPECT_FALSE(has(text, "Q")) << paper << ": a letter of the pattern in the text\n" << text;
    EXPECT_FALSE(has(text, "Quillmere")) << text;
  }
  // The pattern is still there, in its colour, turned 30 degrees, under everything else.
  const std::string content = page_contents(render(m))[0];
  EXPECT_TRUE(content.starts_with("q 0.945 0.957 0.941 rg 0.8660 0.5000 -0.5000 0.8660 ")) << content.substr(0, 200);
  EXPECT_FALSE(has(content, "BT /F2 17.00 Tf"));
}

// A signature caption longer than its box wraps inside the box (x from W − 284 to W − 48), and
// the signature line moves down under its lines.
TEST(PdfLayout, ALongSignatureCaptionWrapsWithinItsBox) {
  qm::testing::TempDir dir;
  const std::string caption =
      "Pour le bailleur, son mandataire Gestion Immobilière Lagune — signature et cachet";
  Json m = base_model_json();
  for (const char* paper : {"a4", "letter"}) {
    m["paper"] = paper;
    m["sections"] = Json::array({Json{{"type", "signature"}, {"label", caption}}});
    auto path = write_checked(dir, std::string("caption-") + paper + ".pdf", render(m));
    const double width = std::string(paper) == "letter" ? 612 : 595.276;
    // Every word of the caption, where pdftotext finds it.
    const std::string boxes = run("pdftotext -bbox -enc UTF-8 '" + path.string() + "' - 2>&1").second;
    std::string words;
    size_t at = 0;
    int caption_words = 0;
    while ((at = boxes.find("<word xMin=\"", at)) != std::string::npos) {
      const double x_min = std::stod(boxes.substr(at + 12));
      const size_t xmax_at = boxes.find("xMax=\"", at) + 6;
      const double x_max = std::stod(boxes.substr(xmax_at));
      const size_t text_at = boxes.find('>', at) + 1;
      const std::string word = boxes.substr(text_at, boxes.find("</word>", text_at) - text_at);
      at = text_at;
      if (x_min < width - 284 - 0.5 || !has(" " + caption + " ", " " + word + " ")) continue;
      ++caption_words;
      EXPECT_LE(x_max, width - 48 + 0.5) << paper << ": \"" << word << "\" runs out of the box";
    }
    EXPECT_GE(caption_words, 12) << boxes;
    // Two lines of caption: the line under the box lies 11.5 lower than with one.
    const std::string content = page_contents(render(m))[0];
    Json one = m;
    one["sections"][0]["label"] = "Signature";
    const std::string single = page_contents(render(one))[0];
    auto rule_y = [](const std::string& c) {
      const size_t rule = c.find("0.875 0.890 0.863 RG 0.80 w ");
      return std::stod(c.substr(c.find(' ', rule + 28) + 1));
    };
    EXPECT_NEAR(rule_y(single) - rule_y(content), 11.5, 0.01) << paper;
  }
}
