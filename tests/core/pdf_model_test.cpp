// Reading the document model: required keys, optional keys, unknown keys, the tagged sections and
// the texts that refuse a model.
#include <limits>

#include "pdf_support.h"

namespace {

using namespace qm::testing::pdf_support;
using qm::pdf::decode_document_model_arg;

// Decodes the model as an argument of `export_cash_point_pdf` and answers the error text, or the
// marker "<read>" when the model is accepted. With the marker, one string comparison covers both
// outcomes: a model read against expectation shows up as a text mismatch, and the error is asked
// of a failed result only.
std::string refusal(const Json& model) {
  auto r = decode_document_model_arg(Json{{"model", model}}, "export_cash_point_pdf");
  return r ? std::string("<read>") : r.error();
}

// Replaces the empty `sections` array of the base model, so the header fields stay valid and the
// sections are what a test varies.
Json with_sections(Json sections) {
  Json m = base_model_json();
  m["sections"] = std::move(sections);
  return m;
}

// The seven sections stand in the order of the alternatives of `body`, which the index loop and
// the `std::get` calls below rely on. Moving a section here, or an alternative in the variant,
// breaks both.
TEST(PdfModel, ReadsEveryFieldOfEverySection) {
  // The party section gives `lines` before `type`, so the tag must be found wherever it stands
  // among the keys.
  Json m = with_sections(Json::parse(R"([
    {"type": "meta", "items": [{"label": "Date", "value": "1er janvier 2026"}]},
    {"lines": ["Awa Diallo"], "type": "party", "label": "Locataire"},
    {"type": "table", "table": {"columns": [{"label": "Libellé", "align": "left", "width": 70},
                                            {"label": "Montant", "align": "right", "width": 30.5}],
                                "rows": [["Loyer", "150 000 F"]], "totalRow": ["Total", "150 000 F"]}},
    {"type": "amount", "label": "Montant reçu", "value": "150 000 F CFA", "words": "cent cinquante mille"},
    {"type": "paragraph", "text": "Objet", "emphasis": true},
    {"type": "note", "text": "Petit texte"},
    {"type": "signature", "label": "Signature"}
  ])"));
  m["watermark"] = "CONTRE-PASSÉ";
  auto r = decode_document_model_arg(Json{{"model", m}}, "export_cash_point_pdf");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->kind, "payment_receipt");
  EXPECT_EQ(r->number, "REC-2026-000042");
  EXPECT_EQ(r->watermark, "CONTRE-PASSÉ");
  EXPECT_EQ(r->issuer.lines.size(), 2u);
  EXPECT_EQ(r->verification.amount_minor, 150000);
  ASSERT_EQ(r->sections.size(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(r->sections[i].body.index(), i);
  const auto& party = std::get<qm::pdf::PartySection>(r->sections[1].body);
  EXPECT_EQ(party.label, "Locataire");
  const auto& table = std::get<qm::pdf::TableSection>(r->sections[2].body).table;
  EXPECT_DOUBLE_EQ(table.columns[1].width, 30.5);
  EXPECT_EQ(table.columns[1].align, "right");
  ASSERT_TRUE(table.total_row);
  EXPECT_EQ((*table.total_row)[0], "Total");
  EXPECT_TRUE(std::get<qm::pdf::ParagraphSection>(r->sections[4].body).emphasis);
  // The encoder writes the section tag first and the record keys in declaration order.
  auto out = qm::wire::encode(*r);
  // The section came in as lines, type, label and goes out as type, label, lines. Comparing the
  // dumped text makes the key order part of the check. The next check reads the output back
  // through text, so what is encoded must also decode.
  EXPECT_EQ(out["sections"][1].dump(), R"({"type":"party","label":"Locataire","lines":["Awa Diallo"]})");
  EXPECT_EQ(qm::pdf::document_model_from_value(Json::parse(out.dump()))->sections.size(), 7u);
}

TEST(PdfModel, AbsentAndNullOptionalKeysReadAlikeAndUnknownKeysAreSkipped) {
  Json absent = base_model_json();
  absent.erase("number");
  absent.erase("watermark");
  Json nulls = base_model_json();
  nulls["number"] = nullptr;
  nulls["watermark"] = nullptr;
  nulls["extra"] = {{"any", {1, 2, 3}}};
  nulls["issuer"]["logo"] = true;
  // The three tables tell apart the states of `totalRow`: null and absent both give no total row,
  // while an empty array gives a row that exists and has no cells. "RIGHT" as an alignment and a
  // row of three cells under one column are also accepted at reading.
  nulls["sections"] = Json::parse(R"([{"type": "table", "colour": "red", "table": {
      "columns": [{"label": "A", "align": "RIGHT", "width": 1, "hint": null}], "rows": [["a", "b", "c"]],
      "totalRow": null}}, {"type": "table", "table": {"columns": [], "rows": []}},
      {"type": "table", "table": {"columns": [], "rows": [], "totalRow": []}}])");
  auto a = qm::pdf::document_model_from_value(absent);
  auto n = qm::pdf::document_model_from_value(nulls);
  ASSERT_TRUE(a && n) << (a ? n.error() : a.error());
  EXPECT_FALSE(a->number || a->watermark || n->number || n->watermark);
  const auto& t0 = std::get<qm::pdf::TableSection>(n->sections[0].body).table;
  EXPECT_FALSE(t0.total_row);
  EXPECT_EQ(t0.rows[0].size(), 3u);  // more cells than columns: the layout decides what is drawn
  EXPECT_FALSE(std::get<qm::pdf::TableSection>(n->sections[1].body).table.total_row);
  auto t2 = std::get<qm::pdf::TableSection>(n->sections[2].body).table.total_row;
  ASSERT_TRUE(t2);
  EXPECT_TRUE(t2->empty());
  // The same document renders with or without the unknown keys.
  Json plain = nulls;
  plain.erase("extra");
  plain["issuer"].erase("logo");
  plain["sections"][0].erase("colour");
  plain["sections"][0]["table"]["columns"][0].erase("hint");
  // The two files are compared byte for byte, so a skipped key may leave no trace in the output,
  // and the same model must render to the same bytes each time.
  EXPECT_TRUE(render(nulls) == render(plain));
}

TEST(PdfModel, RefusalsNameTheFirstFault) {
  const std::string prefix = "invalid args `model` for command `export_cash_point_pdf`: ";
  // `change` damages a valid model in place. A case with two faults fixes the order of reading:
  // with both `kind` and `title` gone, the error names `kind`.
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string text;  // whole text after the prefix, or its start when it ends with "…"
  };
  // An amount must be a whole number within i64: 12.5 is refused as a floating point value, and
  // 1e20 lies beyond the i64 maximum of about 9.22e18.
  const std::vector<Case> cases = {
      {"no verification", [](Json& m) { m.erase("verification"); }, "missing field `verification`"},
      {"no kind nor title", [](Json& m) { m.erase("kind"), m.erase("title"); }, "missing field `kind`"},
      {"issuer without lines", [](Json& m) { m["issuer"].erase("lines"); }, "missing field `lines`"},
      {"verification without currency", [](Json& m) { m["verification"].erase("currency"); },
       "missing field `currency`"},
      {"section without type", [](Json& m) { m["sections"] = Json::parse(R"([{"text": "x"}])"); },
       "missing field `type`"},
      {"capital variant", [](Json& m) { m["sections"] = Json::parse(R"([{"type": "Table"}])"); },
       "unknown variant `Table`, expected one of `meta`, `party`, `table`, `amount`, `paragraph`, `note`, "
       "`signature`"},
      {"paragraph without emphasis",
       [](Json& m) { m["sections"] = Json::parse(R"([{"type": "paragraph", "text": "x"}])"); },
       "missing field `emphasis`"},
      {"emphasis as text",
       [](Json& m) { m["sections"] = Json::parse(R"([{"type": "paragraph", "text": "x", "emphasis": "yes"}])"); },
       "invalid type: string \"yes\", expected a boolean"},
      {"column without width",
       [](Json& m) {
         m["sections"] = Json::parse(R"([{"type": "table", "table": {"columns": [{"label": "A", "align": "left"}],
                                         "rows": []}}])");
       },
       "missing field `width`"},
      {"widths whose sum overflows",
       [](Json& m) {
         // Each width is finite, but 1e308 + 1e308 exceeds the largest double, about 1.8e308, and
         // becomes infinity. The sum therefore needs its own check besides the one on single
         // widths.
         m["sections"] = Json::parse(R"([{"type": "table", "table": {"columns": [{"label": "A", "align": "left",
                                         "width": 1e308}, {"label": "B", "align": "left", "width": 1e308}], "rows": []}}])");
       },
       "invalid value: column widths whose sum is not finite, expected a finite sum"},
      {"width not a number",
       [](Json& m) {
         m["sections"] = Json::parse(R"([{"type": "table", "table": {"columns": [], "rows": []}}])");
         // JSON text has no notation for NaN, so the column is pushed into the value after
         // parsing; the reader must test widths even though parsed text cannot hold such a number.
         m["sections"][0]["table"]["columns"].push_back(
             Json{{"label", "A"}, {"align", "left"}, {"width", std::numeric_limits<double>::quiet_NaN()}});
       },
       "invalid value: column width NaN, expected a finite number"},
      {"infinite width",
       [](Json& m) {
         m["sections"] = Json::parse(R"([{"type": "table", "table": {"columns": [], "rows": []}}])");
         m["sections"][0]["table"]["columns"].push_back(
             Json{{"label", "A"}, {"align", "left"}, {"width", -std::numeric_limits<double>::infinity()}});
       },
       "invalid value: column width -inf, expected a finite number"},
      {"fractional amount", [](Json& m) { m["verification"]["amountMinor"] = 12.5; },
       "invalid type: floating point `12.5`, expected i64"},
      {"amount beyond 64 bits", [](Json& m) { m["verification"]["amountMinor"] = 1e20; }, "invalid type: …"},
      {"number for a string", [](Json& m) { m["title"] = 5; }, "invalid type: integer `5`, expected a string"},
      {"null for a required string", [](Json& m) { m["footer"] = nullptr; }, "invalid type: null, expected a string"},
      {"object for sections", [](Json& m) { m["sections"] = Json::object(); }, "invalid type: map, expected a sequence"},
      {"text for a section", [](Json& m) { m["sections"] = Json::array({"meta"}); },
       "invalid type: string \"meta\", expected internally tagged enum Section"},
      {"model not an object", [](Json& m) { m = "model"; }, "invalid type: …"},
  };
  // Each case starts from a new base model, so one change can neither hide nor cause the fault of
  // the next.
  for (const auto& c : cases) {
    Json m = base_model_json();
    c.change(m);
    std::string got = refusal(m);
    // The character "…" takes three bytes in UTF-8, hence the 3 cut from the end: "invalid type:
    // …" is compared as the start "invalid type: ". This holds as long as the source is saved as
    // UTF-8.
    if (c.text.ends_with("…"))
      EXPECT_TRUE(got.starts_with(prefix + c.text.substr(0, c.text.size() - 3))) << c.what << ": " << got;
    else
      EXPECT_EQ(got, prefix + c.text) << c.what;
  }
  Json negative = base_model_json();
  // A negative amount is a valid i64 and is read; the reader sets no lower bound on it.
  negative["verification"]["amountMinor"] = -5;
  EXPECT_EQ(refusal(negative), "<read>");
  auto missing = decode_document_model_arg(Json::object(), "export_owner_statement_pdf");
  EXPECT_EQ(missing.error(),
            "invalid args `model` for command `export_owner_statement_pdf`: command export_owner_statement_pdf "
            "missing required key model");
}

// Sections and issuers can also be read from an array, whose elements stand for the fields by
// position. A section's tag comes first, so the array below gives label, value and words in turn.
// Reordering the fields of a record would change what such an array means.
TEST(PdfModel, PartReadersAndTheArrayForm) {
  auto s = qm::pdf::section_from_value(Json::parse(R"(["amount", "Total", "10 €", "dix euros"])"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(std::get<qm::pdf::AmountSection>(s->body).words, "dix euros");
  // A note has one field after its tag: one element is too few and three are too many, so the
  // length must match exactly.
  EXPECT_FALSE(qm::pdf::section_from_value(Json::parse(R"(["note"])")));
  EXPECT_FALSE(qm::pdf::section_from_value(Json::parse(R"(["note", "a", "b"])")));
  EXPECT_EQ(qm::pdf::section_from_value(Json(7)).error(),
            "invalid type: integer `7`, expected internally tagged enum Section");
  auto issuer = qm::pdf::issuer_from_value(Json::parse(R"(["SCI", ["ligne"]])"));
  ASSERT_TRUE(issuer);
  EXPECT_EQ(issuer->lines[0], "ligne");
  // The part readers answer the bare reason; the "invalid args" prefix is present in what
  // `decode_document_model_arg` answers.
  EXPECT_EQ(qm::pdf::verification_from_value(Json::parse(R"({"amountMinor": 1})")).error(),
            "missing field `currency`");
}

// A model composed by the user interface's cash report builder reads as it stands.
TEST(PdfModel, ReadsACashReportComposedByTheUserInterface) {
  auto text = read_bytes(std::filesystem::path(QM_SOURCE_DIR) / "tests/fixtures/pdf/cash_point_model.json");
  // `read_bytes` answers an empty string for a file it cannot open, so this stops the test before
  // the parser is given nothing to parse.
  ASSERT_FALSE(text.empty());
  auto m = qm::pdf::document_model_from_value(Json::parse(text));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->kind, "cash_point");
  EXPECT_FALSE(m->number);
  EXPECT_FALSE(m->sections.empty());
  qm::testing::TempDir dir;
  write_checked(dir, "cash_point.pdf", render(Json::parse(text)));
}

}  // namespace
