// Rendering documents to PDF: a one-page payment receipt and a 20-page table, medians of repeated
// renderings, beside a bare compression of the two embedded font files (which every rendering
// includes). Prints its figures; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "pdf/image.h"
#include "pdf/model.h"
#include "pdf/render.h"

using Clock = std::chrono::steady_clock;
using qm::wire::Json;

namespace {

constexpr int kRounds = 40;

// Takes its argument by value because sorting reorders it. The vector must not be empty. With an
// even count it returns the upper of the two middle samples, index 20 of 40.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Ignores what f returns, so a rendering that failed would still be timed. The callers render each
// model once beforehand and dereference that result.
template <class F>
double median_ms(F&& f) {
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return median(times);
}

// The parts both documents share. Each call parses a fresh value, so a caller can replace the
// empty sections without affecting the other document.
Json base() {
  return Json::parse(R"({
    "kind": "payment_receipt", "locale": "fr", "paper": "a4", "title": "Reçu de paiement",
    "number": "REC-2026-000042", "numberLabel": "N°", "issuedOn": "2026-01-01", "issuedOnLabel": "Fait le",
    "issuer": {"name": "SCI Les Palmiers", "lines": ["SARL", "12 rue des Palmiers, Cotonou", "+229 01 02 03 04"]},
    "sections": [], "footer": "Document généré par Quillmere 2.1.0",
    "verification": {"amountMinor": 155000, "currency": "XOF"}
  })");
}

// Uses one section of nearly every kind on a single page. The figures agree with each other:
// 150,000 and 5,000 make the total of 155,000, which is also the amountMinor set in base.
Json receipt() {
  Json m = base();
  m["sections"] = Json::parse(R"([
    {"type": "meta", "items": [{"label": "Date du paiement", "value": "1er janvier 2026"},
                               {"label": "Mode", "value": "Espèces"}, {"label": "Référence", "value": "Virement 42"},
                               {"label": "Période", "value": "Janvier 2026"}]},
    {"type": "party", "label": "Locataire", "lines": ["Awa Diallo", "Villa Cocotiers, appartement A2", "Cotonou"]},
    {"type": "party", "label": "Bailleur", "lines": ["SCI Les Palmiers", "12 rue des Palmiers"]},
    {"type": "table", "table": {"columns": [{"label": "Libellé", "align": "left", "width": 70},
                                            {"label": "Montant", "align": "right", "width": 30}],
      "rows": [["Loyer janvier 2026", "150 000 F CFA"], ["Charges d’eau", "5 000 F CFA"]],
      "totalRow": ["Total reçu", "155 000 F CFA"]}},
    {"type": "amount", "label": "Montant reçu", "value": "155 000 F CFA",
     "words": "Cent cinquante-cinq mille francs CFA"},
    {"type": "paragraph", "text": "Le bailleur reconnaît avoir reçu la somme ci-dessus.", "emphasis": false},
    {"type": "note", "text": "Ce reçu ne vaut pas quittance des loyers antérieurs."},
    {"type": "signature", "label": "Signature et cachet"}
  ])");
  return m;
}

// Every row has four cells, matching the four columns and the total row, whose widths add up to
// 100. Row 30 is dated 2026-01-03 and shows 1030 000 F CFA.
Json long_table(int rows) {
  Json m = base();
  Json r = Json::array();
  for (int i = 0; i < rows; ++i)
    r.push_back({"2026-01-" + std::to_string(1 + i % 28), "Paiement de loyer, locataire n° " + std::to_string(i),
                 "Espèces", std::to_string(1000 + i) + " 000 F CFA"});
  m["sections"] = Json::array({Json{{"type", "table"},
                                    {"table",
                                     {{"columns", Json::parse(R"([{"label": "Date", "align": "left", "width": 15},
                                        {"label": "Libellé", "align": "left", "width": 50},
                                        {"label": "Mode", "align": "left", "width": 15},
                                        {"label": "Montant", "align": "right", "width": 20}])")},
                                      {"rows", r},
                                      {"totalRow", {"Total", "", "", "—"}}}}}});
  return m;
}

// The space after Page in the searched text keeps the /Type /Pages tree node out of the count.
// Stepping at forward by one after a match prevents finding the same place again. It relies on the
// page dictionaries being written uncompressed.
size_t page_count(const std::string& pdf) {
  size_t n = 0;
  for (size_t at = 0; (at = pdf.find("/Type /Page ", at)) != std::string::npos; ++at) ++n;
  return n;
}

}  // namespace

int main() {
  auto regular = qm::embedded::binary_resource("fonts/SourceSans3-Regular.ttf");
  auto bold = qm::embedded::binary_resource("fonts/SourceSans3-Bold.ttf");
  if (!regular || !bold) {
    std::printf("fonts missing\n");
    return 0;
  }
  auto receipt_model = *qm::pdf::document_model_from_value(receipt());
  // 28 rows of this table on the first page, 30 on each other: 590 rows make 20 pages.
  auto table_model = *qm::pdf::document_model_from_value(long_table(590));
  // Rendered once outside the timing, to give the sizes and page counts printed at the end.
  std::string receipt_pdf = *qm::pdf::render_pdf(receipt_model);
  std::string table_pdf = *qm::pdf::render_pdf(table_model);

  // The baseline compresses both fonts in each round. Testing the results for emptiness also gives
  // the compressed data a use, so the work cannot be dropped as unused.
  const double fonts = median_ms([&] {
    auto a = qm::pdf::deflate_bytes(*regular);
    auto b = qm::pdf::deflate_bytes(*bold);
    if (a.empty() || b.empty()) std::printf("?");
  });
  // The model is built beforehand, so only the rendering is timed, not the parsing of the JSON.
  const double one = median_ms([&] { (void)qm::pdf::render_pdf(receipt_model); });
  const double twenty = median_ms([&] { (void)qm::pdf::render_pdf(table_model); });
  std::printf("bare deflate of the two font files (%zu + %zu bytes): %.2f ms\n", regular->size(), bold->size(), fonts);
  std::printf("one-page receipt (%zu bytes, %zu page): %.2f ms (%.2f x the font compression; target < 20 ms, < 3 x)\n",
              receipt_pdf.size(), page_count(receipt_pdf), one, one / fonts);
  std::printf("table of %zu pages (%zu bytes): %.2f ms\n", page_count(table_pdf), table_pdf.size(), twenty);
  return 0;
}
