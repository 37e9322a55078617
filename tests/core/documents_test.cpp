// Receipts with their numbering and register, the register listing, the rent receipt peek and
// the two model exports (cash report, owner statement).
#include <filesystem>

#include "commands_fixture.h"
#include "documents/files.h"
#include "documents/receipts.h"
#include "pdf/branding.h"
#include "pdf_support.h"

using namespace qm::testing;
namespace fs = std::filesystem;
using qm::testing::pdf_support::read_bytes;
using qm::testing::pdf_support::run;

namespace {

// The single quotes are part of the constant, because it is spliced into SQL text as a literal.
constexpr const char* kTs = "'2026-01-01T00:00:00.000Z'";

// Seeds one property, unit, tenant and lease, with charges and payments chosen so that the refusal
// cases have rows to fail on. The tests share these ids, so changing an amount or a status here
// changes which check an export runs into. out_dir is only named, not created: exports have to
// make it themselves.
class Documents : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    save_org();
    add_property("P1", "Villa Sud", self_owner_id());
    exec(std::string("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
                     "('T1', '") + org_id() + "', 'Koffi', 'Awa', " + kTs + ", " + kTs + ")");
    exec(std::string("INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
                     "created_at, updated_at) VALUES ('L1', 'P1-A', 'T1', '2025-01-01', 100000, '2025-01-01', ") + kTs +
         ", " + kTs + ")");
    // Arguments are category, amount, paid, status, due date and period. C_RENT is fully settled.
    // C_SHORT claims to be paid with 90000 of 100000, C_DEP is settled but not rent, and C_OLD has
    // no period, so its receipt year can only come from the due date in 2025.
    charge("C_RENT", "rent", 100000, 100000, "paid", "2026-03-05", "'2026-03-01'");
    charge("C_PART", "rent", 100000, 50000, "partially_paid", "2026-04-05", "'2026-04-01'");
    charge("C_SHORT", "rent", 100000, 90000, "paid", "2026-05-05", "'2026-05-01'");
    charge("C_DEP", "deposit", 200000, 200000, "paid", "2026-01-05", "NULL");
    charge("C_OLD", "rent", 100000, 100000, "paid", "2025-12-05", "NULL");
    // PAY1 balances: 80000 allocated plus 20000 prepaid makes 100000. PAY4 does not: 70000
    // allocated and nothing prepaid leaves 30000 unexplained, which is what the allocations
    // refusal needs. PAY3 has no receipt number and PAY2 is reversed.
    payment("PAY1", 100000, 20000, "'REC-2026-000001'", "confirmed");
    allocation("PAY1", "C_RENT", 80000);
    payment("PAY2", 50000, 0, "'REC-2026-000002'", "reversed");
    allocation("PAY2", "C_PART", 50000);
    payment("PAY3", 10000, 0, "NULL", "confirmed");
    payment("PAY4", 100000, 0, "'REC-2026-000004'", "confirmed");
    allocation("PAY4", "C_SHORT", 70000);
    out_dir = tmp.path() / "out";
  }
  fs::path out_dir;

  void charge(const std::string& id, const std::string& category, int64_t amount, int64_t paid, const std::string& status,
              const std::string& due, const std::string& period) {
    // The period is an SQL fragment, either NULL or a date with its quotes. Skipping the opening
    // quote and taking eight characters turns '2026-03-01' into 2026-03-, and adding 28 gives the
    // end '2026-03-28', a day that exists in every month.
    std::string end = period == "NULL" ? "NULL" : "'" + period.substr(1, 8) + "28'";
    exec("INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, "
         "amount_paid_minor, due_date, period_start, period_end, status, created_at, updated_at) VALUES ('" + id +
         "', 'P1', 'P1-A', 'L1', '" + category + "', 'Loyer', 'XOF', " + std::to_string(amount) + ", " +
         std::to_string(paid) + ", '" + due + "', " + period + ", " + end + ", '" + status + "', " + kTs + ", " + kTs + ")");
  }
  // The number is an SQL fragment too, so the caller supplies its quotes or passes NULL. The
  // idempotency key is built from the id, which keeps it different for each payment.
  void payment(const std::string& id, int64_t amount, int64_t prepay, const std::string& number, const std::string& status) {
    exec("INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, tenant_id, method, currency, "
         "amount_minor, prepayment_minor, received_on, receipt_number, idempotency_key, status, created_at) VALUES ('" +
         id + "', '" + org_id() + "', 'P1', 'P1-A', 'L1', 'T1', 'cash', 'XOF', " + std::to_string(amount) + ", " +
         std::to_string(prepay) + ", '2026-03-10', " + number + ", 'k-" + id + "', '" + status + "', " + kTs + ")");
  }
  void allocation(const std::string& pay, const std::string& charge, int64_t amount) {
    exec("INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES ('" + pay + "', '" +
         charge + "', " + std::to_string(amount) + ", " + kTs + ")");
  }

  static Json rent_model(int64_t amount = 100000) {
    Json m = pdf_support::base_model_json();
    m["kind"] = "rent_receipt";
    // The number is removed because the export assigns it to a rent receipt. A payment receipt
    // works the other way round: its model must already carry the number stored with the payment.
    m.erase("number");
    m["title"] = "Quittance {{number}}";
    // The amount and currency are compared with the charge before anything is written, so the
    // default of 100000 fits C_RENT and C_OLD but not the deposit of 200000.
    m["verification"] = {{"amountMinor", amount}, {"currency", "XOF"}};
    // The placeholder stands in both the label and the value of the meta item, but numbering fills
    // in the value only; the DocumentNumber test below pins that difference.
    m["sections"] = Json::parse(R"([
      {"type": "meta", "items": [{"label": "N° {{number}}", "value": "Réf. {{number}}"}]},
      {"type": "paragraph", "text": "Quittance {{number}} pour mars.", "emphasis": false}])");
    return m;
  }
  static Json payment_model(const std::string& number, int64_t amount) {
    Json m = pdf_support::base_model_json();
    m["number"] = number;
    m["verification"] = {{"amountMinor", amount}, {"currency", "XOF"}};
    return m;
  }
  Json rent_input(const std::string& charge_id, const std::string& file) {
    return {{"model", rent_model()}, {"targetPath", (out_dir / file).string()}, {"chargeId", charge_id}};
  }
  Json payment_input(const std::string& pay, const std::string& number, int64_t amount, const std::string& file) {
    return {{"model", payment_model(number, amount)}, {"targetPath", (out_dir / file).string()}, {"paymentId", pay}};
  }
  Out exported(const Json& input) { return ok("export_document_pdf", {{"input", input}}); }
  std::string refused(const Json& input) { return err("export_document_pdf", {{"input", input}}); }
  // The last number given to a rent receipt. The tests expect 0 as long as no rent receipt has
  // been kept.
  int64_t counter() { return count("SELECT value FROM counters WHERE name = 'rent_receipt_number'"); }

  // The row and the file agree and the file is a sound PDF.
  void check_file(const Out& doc) {
    std::string bytes = read_bytes(std::string(doc["filePath"]));
    // Size and hash are computed again from the file on disk, so a row describing other bytes than
    // those written fails here.
    EXPECT_EQ(doc["bytes"], static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(doc["sha256"], qm::sha256_hex(bytes));
    // The quotes keep a path with spaces together, and 2>&1 merges the error stream into text so
    // that a failure shows what qpdf complained about.
    auto [code, text] = run("qpdf --check '" + std::string(doc["filePath"]) + "' 2>&1");
    EXPECT_EQ(code, 0) << text;
  }
  // A folder that does not exist counts as empty, so a refusal that stops before creating out_dir
  // passes too. The names are sorted because directory iteration has no defined order.
  std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    if (fs::exists(dir))
      for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Documents, RentReceiptsAreNumberedOnceAndReprintsKeepTheirNumber) {
  // Peeking computes the number without taking it: the export below receives the same 000001, and
  // the counter stands at 1 after both.
  EXPECT_EQ(ok("peek_rent_receipt_number", {{"chargeId", "C_RENT"}}), "QUI-2026-000001");
  Json first_in = rent_input("C_RENT", "q1.pdf");
  first_in["paymentId"] = "PAY1";  // ignored for a rent receipt
  auto first = exported(first_in);
  EXPECT_EQ(first["number"], "QUI-2026-000001");
  EXPECT_EQ(first["reprint"], false);
  EXPECT_EQ(first["kind"], "rent_receipt");
  EXPECT_EQ(first["paymentId"], nullptr);
  EXPECT_EQ(first["chargeId"], "C_RENT");
  EXPECT_EQ(first["leaseId"], "L1");
  EXPECT_EQ(first["label"], "Quittance QUI-2026-000001 N° QUI-2026-000001");  // registered with the number in place
  check_file(first);
  EXPECT_EQ(counter(), 1);
  // Reads the text back out of the finished PDF, which shows that the number reached the printed
  // page and not just the register.
  EXPECT_NE(pdf_support::pdftotext(std::string(first["filePath"])).find("Quittance QUI-2026-000001 pour mars."),
            std::string::npos);
  // Exactly one event for the whole export, tied to the new document's id.
  EXPECT_EQ(rows("SELECT action, entity_id FROM audit_events WHERE entity_type = 'document'"),
            Json::array({Json::array({"generated", first["id"]})}));

  // A reprint over its own path: same number, counter unchanged, a second row.
  auto again = exported(rent_input("C_RENT", "q1.pdf"));
  EXPECT_EQ(again["number"], "QUI-2026-000001");
  EXPECT_EQ(again["reprint"], true);
  check_file(again);
  EXPECT_EQ(counter(), 1);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'reprinted' AND entity_id = '" +
                  std::string(again["id"]) + "'"), 1);
  EXPECT_EQ(ok("peek_rent_receipt_number", {{"chargeId", "C_RENT"}}), "QUI-2026-000001");

  // A charge of 2025 without period continues the counter; a refused export gives its number back.
  Json txt = rent_input("C_OLD", "q2.txt");
  EXPECT_EQ(refused(txt), "INVARIANT:DOCUMENT_TARGET_NOT_PDF");
  EXPECT_EQ(counter(), 1);
  // The year comes from the due date, 2025, as C_OLD has no period, but the sequence does not
  // restart with the year: after 000001 of 2026 comes 000002 of 2025.
  EXPECT_EQ(ok("peek_rent_receipt_number", {{"chargeId", "C_OLD"}}), "QUI-2025-000002");
  // Peeking does not check the category, so even a deposit gets a preview, although exporting a
  // rent receipt for it is refused. Both previews show 000002 because neither of them takes it.
  EXPECT_EQ(ok("peek_rent_receipt_number", {{"chargeId", "C_DEP"}}), "QUI-2026-000002");
  // The extension is compared without regard to case, and the file keeps the spelling that was
  // asked for.
  EXPECT_EQ(exported(rent_input("C_OLD", "q2.PDF"))["number"], "QUI-2025-000002");
  EXPECT_EQ(counter(), 2);
  EXPECT_EQ(files_in(out_dir), (std::vector<std::string>{"q1.pdf", "q2.PDF"}));
  EXPECT_EQ(err("peek_rent_receipt_number", {{"chargeId", "nope"}}), "NOT_FOUND:charge nope");
}

TEST_F(Documents, PaymentReceiptsCarryThePaymentNumberAndReversedOnesTheirWatermark) {
  // Neither sub nor sub/dir exists beforehand, so the export has to create the whole chain of
  // folders.
  auto first = exported(payment_input("PAY1", "REC-2026-000001", 100000, "sub/dir/r1.pdf"));
  EXPECT_EQ(first["number"], "REC-2026-000001");
  EXPECT_EQ(first["reprint"], false);
  EXPECT_EQ(first["chargeId"], nullptr);
  EXPECT_EQ(first["issuedOn"].get<std::string>().size(), 10u);
  check_file(first);
  Json with_charge = payment_input("PAY1", "REC-2026-000001", 100000, "r1b.pdf");
  // The mirror of the rent receipt case: here the payment decides, and the charge id is dropped
  // from the row. The second export counts as a reprint even though it goes to another path,
  // because it repeats the payment's number.
  with_charge["chargeId"] = "C_RENT";
  auto second = exported(with_charge);
  EXPECT_EQ(second["reprint"], true);
  EXPECT_EQ(second["chargeId"], nullptr);
  EXPECT_EQ(count("SELECT count(*) FROM documents WHERE payment_id = 'PAY1' AND number = 'REC-2026-000001'"), 2);

  Json reversed = payment_input("PAY2", "REC-2026-000002", 50000, "r2.pdf");
  // A reversed payment must come with its watermark. The same input without one is refused as
  // DOCUMENT_REVERSAL_MISMATCH in the next test, and so is a confirmed payment that has one.
  reversed["model"]["watermark"] = "CONTRE-PASSÉ";
  check_file(exported(reversed));
  // Payment receipts use the number stored with the payment, so the rent receipt counter does not
  // move.
  EXPECT_EQ(counter(), 0);
}

TEST_F(Documents, RefusalsLeaveNoRowNoEventNoFileAndNoNumber) {
  struct Case {
    const char* name;
    Json input;
    std::string error;
  };
  auto no_payment = payment_input("PAY1", "REC-2026-000001", 100000, "a.pdf");
  no_payment.erase("paymentId");
  auto no_charge = rent_input("C_RENT", "a.pdf");
  no_charge.erase("chargeId");
  auto unknown = rent_input("C_RENT", "a.pdf");
  // Kinds are compared exactly: the capital letter alone makes this one unknown, and the refusal
  // repeats the text as sent.
  unknown["model"]["kind"] = "Rent_receipt";
  auto no_number = payment_input("PAY1", "REC-2026-000001", 100000, "a.pdf");
  // A missing number is refused with the same code as a wrong one, so the export does not fill it
  // in from the payment.
  no_number["model"].erase("number");
  auto watermark = payment_input("PAY1", "REC-2026-000001", 100000, "a.pdf");
  watermark["model"]["watermark"] = "REVERSED";
  auto rent_amount = rent_input("C_RENT", "a.pdf");
  rent_amount["model"]["verification"]["amountMinor"] = 99999;
  auto rent_currency = rent_input("C_RENT", "a.pdf");
  rent_currency["model"]["verification"]["currency"] = "EUR";
  // The expected text names the exact check that must stop each input. Two pairs show where a
  // check looks: C_SHORT is refused despite its paid status, because 90000 does not cover 100000,
  // and a.pdf.txt is judged by its last extension. The name .pdf is refused because nothing stands
  // before the dot.
  std::vector<Case> cases = {
      {"unknown kind", unknown, "INVARIANT:DOCUMENT_KIND_UNKNOWN:Rent_receipt"},
      {"payment required", no_payment, "INVARIANT:DOCUMENT_PAYMENT_REQUIRED"},
      {"unknown payment", payment_input("", "REC-2026-000001", 100000, "a.pdf"), "NOT_FOUND:payment"},
      {"no receipt number", payment_input("PAY3", "REC-2026-000003", 10000, "a.pdf"), "INVARIANT:DOCUMENT_RECEIPT_NUMBER_MISSING"},
      {"number missing", no_number, "INVARIANT:DOCUMENT_NUMBER_MISMATCH"},
      {"other number", payment_input("PAY1", "REC-2026-000009", 100000, "a.pdf"), "INVARIANT:DOCUMENT_NUMBER_MISMATCH"},
      {"payment amount", payment_input("PAY1", "REC-2026-000001", 90000, "a.pdf"), "INVARIANT:DOCUMENT_AMOUNT_MISMATCH"},
      {"allocations", payment_input("PAY4", "REC-2026-000004", 100000, "a.pdf"), "INVARIANT:DOCUMENT_ALLOCATIONS_MISMATCH"},
      {"reversed without watermark", payment_input("PAY2", "REC-2026-000002", 50000, "a.pdf"), "INVARIANT:DOCUMENT_REVERSAL_MISMATCH"},
      {"confirmed with watermark", watermark, "INVARIANT:DOCUMENT_REVERSAL_MISMATCH"},
      {"charge required", no_charge, "INVARIANT:DOCUMENT_CHARGE_REQUIRED"},
      {"unknown charge", rent_input("C_X", "a.pdf"), "NOT_FOUND:charge C_X"},
      {"deposit", rent_input("C_DEP", "a.pdf"), "INVARIANT:DOCUMENT_NOT_RENT"},
      {"partly paid", rent_input("C_PART", "a.pdf"), "INVARIANT:DOCUMENT_RENT_NOT_SETTLED"},
      {"paid but short", rent_input("C_SHORT", "a.pdf"), "INVARIANT:DOCUMENT_RENT_NOT_SETTLED"},
      {"rent amount", rent_amount, "INVARIANT:DOCUMENT_AMOUNT_MISMATCH"},
      {"rent currency", rent_currency, "INVARIANT:DOCUMENT_AMOUNT_MISMATCH"},
      {"txt target", rent_input("C_RENT", "a.pdf.txt"), "INVARIANT:DOCUMENT_TARGET_NOT_PDF"},
      {"dot-only name", rent_input("C_RENT", ".pdf"), "INVARIANT:DOCUMENT_TARGET_NOT_PDF"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.input), c.error) << c.name;
  // Checked once after all the cases, so a row, event, number or file left behind by a single
  // refusal is enough to fail.
  EXPECT_EQ(count("SELECT count(*) FROM documents"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'document'"), 0);
  EXPECT_EQ(counter(), 0);
  EXPECT_TRUE(files_in(out_dir).empty());
  // This input fails while the arguments are decoded, before the export's own checks, so only the
  // part naming the missing field is compared.
  EXPECT_NE(err("export_document_pdf", {{"input", {{"targetPath", "a.pdf"}}}}).find("missing field `model`"),
            std::string::npos);
}

TEST_F(Documents, AFailedRegisterLeavesTheEarlierFileByteForByte) {
  fs::create_directories(out_dir);
  const std::string earlier = "earlier receipt bytes";
  qm::testing::write_file(out_dir / "q.pdf", earlier);
  // The two triggers stop the export at different depths. With the second one the insert into
  // documents has already succeeded, and RAISE(ABORT) undoes just the failing statement, so the
  // command must roll back that row and the counter itself. A TEMP trigger is seen only by the
  // connection that created it, so exec and the command have to share one.
  for (const char* trigger :
       {"CREATE TEMP TRIGGER down BEFORE INSERT ON documents BEGIN SELECT RAISE(ABORT, 'register down'); END;",
        "CREATE TEMP TRIGGER down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;"}) {
    exec(trigger);
    EXPECT_NE(refused(rent_input("C_RENT", "q.pdf")).find("down"), std::string::npos) << trigger;
    exec("DROP TRIGGER down");
    EXPECT_EQ(read_bytes(out_dir / "q.pdf"), earlier);
    // The target is alone in the folder, so a temporary file or a backup copy left by the failed
    // attempt would show here.
    EXPECT_EQ(files_in(out_dir), std::vector<std::string>{"q.pdf"});
    EXPECT_EQ(count("SELECT count(*) FROM documents"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'document'"), 0);
    EXPECT_EQ(counter(), 0);
  }
  // After two failed attempts the number is still 000001: the rollbacks gave it back and left no
  // gap.
  auto doc = exported(rent_input("C_RENT", "q.pdf"));
  EXPECT_EQ(doc["number"], "QUI-2026-000001");
  check_file(doc);
  EXPECT_EQ(files_in(out_dir), std::vector<std::string>{"q.pdf"});
}

// A target that cannot take the file is found before the register is committed.
TEST_F(Documents, AnUnwritableTargetRegistersNothing) {
  // Puts a folder where the file should go, and below a plain file where a folder should be. The
  // payment input in the loop takes the other receipt path to the same obstacle.
  fs::create_directories(out_dir / "q.pdf");
  qm::testing::write_file(out_dir / "plain", "x");
  for (const Json& input : {rent_input("C_RENT", "q.pdf"), rent_input("C_RENT", "plain/q.pdf"),
                            payment_input("PAY1", "REC-2026-000001", 100000, "q.pdf")})
  {
    // A folder in the target's place is no file to replace; a file in its folder's place fails.
    const std::string r = refused(input);
    // Which refusal comes depends on where the obstacle is met, so both the system error and the
    // code for a target that is no file are accepted.
    EXPECT_TRUE(r.starts_with("IO:") || r == "INVARIANT:TARGET_NOT_FILE") << input["targetPath"] << ": " << r;
  }
  EXPECT_EQ(files_in(out_dir), (std::vector<std::string>{"plain", "q.pdf"}));
  // Nothing was written inside the folder either, so it was not taken for a destination directory.
  EXPECT_TRUE(files_in(out_dir / "q.pdf").empty());
  EXPECT_EQ(count("SELECT count(*) FROM documents"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'document'"), 0);
  EXPECT_EQ(counter(), 0);
}

TEST_F(Documents, ListingFiltersAndKeepsItsLimitInBounds) {
  // The rows are inserted directly and leave out number, bytes and reprint, which shows how the
  // listing answers absent values: reprint as false, bytes as null. D0 and D1 belong to C_RENT and
  // D2, the newest, to C_OLD.
  for (int i = 0; i < 3; ++i)
    exec("INSERT INTO documents (id, organization_id, doc_type, label, file_path, created_at, kind, charge_id, lease_id) "
         "VALUES ('D" + std::to_string(i) + "', '" + org_id() + "', 'receipt', 'x', '/x', '2026-01-0" +
         std::to_string(i + 1) + "T00:00:00.000Z', 'rent_receipt', " + (i == 2 ? "'C_OLD'" : "'C_RENT'") + ", 'L1')");
  auto all = ok("list_documents");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["id"], "D2");  // newest first
  EXPECT_EQ(all[0]["reprint"], false);
  EXPECT_EQ(all[0]["bytes"], nullptr);
  // A limit of 0 is raised to 1, so one row comes back instead of none. The large limit below is
  // accepted rather than refused.
  EXPECT_EQ(ok("list_documents", {{"filter", {{"limit", 0}}}}).size(), 1u);
  EXPECT_EQ(ok("list_documents", {{"filter", {{"limit", 5000}}}}).size(), 3u);
  EXPECT_EQ(ok("list_documents", {{"filter", nullptr}}).size(), 3u);
  EXPECT_EQ(ok("list_documents", {{"filter", {{"chargeId", "C_RENT"}}}}).size(), 2u);
  // Filters narrow each other: C_OLD together with L1 leaves D2 alone. In the next line the lease
  // matches all three rows, but none has the payment, so nothing is left.
  EXPECT_EQ(ok("list_documents", {{"filter", {{"chargeId", "C_OLD"}, {"leaseId", "L1"}}}}).size(), 1u);
  EXPECT_EQ(ok("list_documents", {{"filter", {{"paymentId", "PAY1"}, {"leaseId", "L1"}}}}).size(), 0u);
  // The existing number of a charge is its earliest rent receipt's.
  exec("UPDATE documents SET number = 'QUI-2026-000007' WHERE id = 'D0'");
  // Both rows of C_RENT now have a number. D0 was created first, so its 000007 wins over 000009,
  // and no new number is proposed while one exists.
  exec("UPDATE documents SET number = 'QUI-2026-000009' WHERE id = 'D1'");
  EXPECT_EQ(ok("peek_rent_receipt_number", {{"chargeId", "C_RENT"}}), "QUI-2026-000007");
}

// Every text field carries the placeholder, so the test fixes both sides: titles, footers, values,
// lines, cells and section texts are filled in, while the issuer, the watermark and the labels of
// numbers, dates, meta items, parties and table columns stay as sent. A new text field in the
// model needs a decision here about which side it belongs to.
TEST(DocumentNumber, ReplacesThePlaceholderInThePrintedTextsOnly) {
  auto m = pdf_support::model_of(Json::parse(R"({
    "kind": "rent_receipt", "locale": "fr", "paper": "a4", "title": "T {{number}}", "numberLabel": "L {{number}}",
    "issuedOn": "2026-01-01", "issuedOnLabel": "I {{number}}", "issuer": {"name": "N {{number}}", "lines": ["{{number}}"]},
    "sections": [
      {"type": "meta", "items": [{"label": "{{number}}", "value": "v {{number}} {{number}}"}]},
      {"type": "party", "label": "{{number}}", "lines": ["p {{number}}"]},
      {"type": "table", "table": {"columns": [{"label": "{{number}}", "align": "left", "width": 1}],
        "rows": [["c {{number}}"]], "totalRow": ["t {{number}}"]}},
      {"type": "amount", "label": "a {{number}}", "value": "b {{number}}", "words": "w {{number}}"},
      {"type": "paragraph", "text": "g {{number}}", "emphasis": false}, {"type": "note", "text": "n {{number}}"},
      {"type": "signature", "label": "s {{number}}"}],
    "watermark": "W {{number}}", "footer": "F {{number}}", "verification": {"amountMinor": 1, "currency": "XOF"}})"));
  qm::apply_document_number(m, "Q-1");
  // Encoding and parsing again compares the model in its wire form, so the checks do not depend on
  // how the sections are held in memory.
  auto j = Json::parse(qm::wire::encode(m).dump());
  EXPECT_EQ(j["number"], "Q-1");
  EXPECT_EQ(j["title"], "T Q-1");
  EXPECT_EQ(j["footer"], "F Q-1");
  EXPECT_EQ(j["numberLabel"], "L {{number}}");
  EXPECT_EQ(j["issuedOnLabel"], "I {{number}}");
  EXPECT_EQ(j["issuer"]["name"], "N {{number}}");
  EXPECT_EQ(j["issuer"]["lines"][0], "{{number}}");
  EXPECT_EQ(j["watermark"], "W {{number}}");
  const auto& s = j["sections"];
  // The value holds the placeholder twice, so replacing just the first occurrence would fail here.
  EXPECT_EQ(s[0]["items"][0], Json({{"label", "{{number}}"}, {"value", "v Q-1 Q-1"}}));
  EXPECT_EQ(s[1]["label"], "{{number}}");
  EXPECT_EQ(s[1]["lines"][0], "p Q-1");
  EXPECT_EQ(s[2]["table"]["columns"][0]["label"], "{{number}}");
  EXPECT_EQ(s[2]["table"]["rows"][0][0], "c Q-1");
  EXPECT_EQ(s[2]["table"]["totalRow"][0], "t Q-1");
  EXPECT_EQ(s[3]["label"], "a Q-1");
  EXPECT_EQ(s[3]["value"], "b Q-1");
  EXPECT_EQ(s[3]["words"], "w Q-1");
  EXPECT_EQ(s[4]["text"], "g Q-1");
  EXPECT_EQ(s[5]["text"], "n Q-1");
  EXPECT_EQ(s[6]["label"], "s Q-1");
  // The sequence is padded to six digits but not cut: 1 becomes 000001, while 1234567 keeps all
  // seven.
  EXPECT_EQ(qm::format_rent_receipt_number("2026", 1234567), "QUI-2026-1234567");
}

}  // namespace

namespace {

// The daily cash report and the owner statement: written to the chosen path, never registered,
// followed by one audit event.
class ModelExports : public CommandsTest {
 protected:
  fs::path out() { return tmp.path() / "exports"; }
  static Json model(const std::string& kind) {
    Json m = pdf_support::base_model_json();
    m["kind"] = kind;
    m["sections"] = Json::parse(R"([{"type": "paragraph", "text": "Solde du jour", "emphasis": false},
                                    {"type": "signature", "label": "Le gérant"}])");
    return m;
  }
  static const char* command(const std::string& kind) {
    // Any kind other than cash_point leads to the owner statement command, so a misspelled name
    // would quietly test the wrong one.
    return kind == "cash_point" ? "export_cash_point_pdf" : "export_owner_statement_pdf";
  }
  Json args(const std::string& model_kind, const fs::path& target) {
    return {{"model", model(model_kind)}, {"targetPath", target.string()}};
  }
  // The error code overload makes a missing folder yield an empty list instead of throwing.
  // Subfolders are listed as well, with paths relative to dir, so a stray folder is noticed as
  // readily as a stray file.
  std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) v.push_back(fs::relative(e.path(), dir).string());
    std::sort(v.begin(), v.end());
    return v;
  }
  // Which of the three images the pages draw.
  static std::string drawn(const std::string& pdf) {
    // Joins the content of all pages and writes one digit per image, in the order logo, signature,
    // stamp. 101 therefore means that the logo and the stamp are painted somewhere and the
    // signature is not.
    std::string all, marks;
    for (const auto& p : pdf_support::page_contents(pdf)) all += p;
    for (const char* im : {"/Im1 Do", "/Im2 Do", "/Im3 Do"}) marks += all.find(im) != std::string::npos ? '1' : '0';
    return marks;
  }
  void check_pdf(const fs::path& p) {
    auto [code, text] = run("qpdf --check '" + p.string() + "' 2>&1");
    EXPECT_EQ(code, 0) << text;
  }
};

TEST_F(ModelExports, RefusalsComeInTheirOrderAndTouchNothing) {
  const std::string earlier = "an earlier export";
  // An earlier export sits at the target from the start, and its bytes are compared after every
  // refusal.
  write_file(out() / "r.pdf", earlier);
  struct Case {
    const char* command;  // "cash_point" or "owner_statement"
    const char* kind;
    const char* target;
    const char* error;
  };
  // Several inputs are wrong in more than one way, so the code that comes back reveals which check
  // runs first. The stage name goes into the message because the same input appears in more than
  // one stage.
  auto check = [&](const char* stage, std::initializer_list<Case> cases) {
    for (const auto& c : cases)
      EXPECT_EQ(err(command(c.command), {{"model", model(c.kind)}, {"targetPath", (out() / c.target).string()}}), c.error)
          << stage << ": " << c.command << " " << c.kind << " " << c.target;
  };
  // The cash report checks kind, then target, then organization: the first row is wrong in all
  // three and reports the kind. The owner statement starts with the organization, so the last row
  // answers NOT_FOUND although its kind and target are wrong too.
  check("no organization", {
      {"cash_point", "owner_statement", "r.txt", "INVARIANT:DOCUMENT_KIND_UNKNOWN:owner_statement"},
      {"cash_point", "Cash_point", "r.pdf", "INVARIANT:DOCUMENT_KIND_UNKNOWN:Cash_point"},
      {"cash_point", "cash_point ", "r.pdf", "INVARIANT:DOCUMENT_KIND_UNKNOWN:cash_point "},
      {"cash_point", "cash_point", "r.pdf.txt", "INVARIANT:DOCUMENT_TARGET_NOT_PDF"},
      {"cash_point", "cash_point", "r", "INVARIANT:DOCUMENT_TARGET_NOT_PDF"},
      {"cash_point", "cash_point", "r.", "INVARIANT:DOCUMENT_TARGET_NOT_PDF"},
      {"cash_point", "cash_point", ".pdf", "INVARIANT:DOCUMENT_TARGET_NOT_PDF"},
      {"cash_point", "cash_point", "r.pdff", "INVARIANT:DOCUMENT_TARGET_NOT_PDF"},
      {"cash_point", "cash_point", "r.pdf", "NOT_FOUND:organization"},
      {"owner_statement", "cash_point", "r.txt", "NOT_FOUND:organization"},
  });
  // With an organization but without the manager profile, the owner statement stops at the profile
  // before it looks at kind or target.
  save_org();
  check("owner profile", {
      {"owner_statement", "cash_point", "r.txt", "INVARIANT:PROFILE_MANAGER_REQUIRED"},
      {"owner_statement", "owner_statement", "r.pdf", "INVARIANT:PROFILE_MANAGER_REQUIRED"},
  });
  set_profile("manager");
  // With the profile in place the remaining order shows: the first row has a wrong kind and a
  // wrong extension and reports the kind.
  check("manager profile", {
      {"owner_statement", "cash_point", "r.txt", "INVARIANT:DOCUMENT_KIND_UNKNOWN:cash_point"},
      {"owner_statement", "owner_statement", "r.PDF.txt", "INVARIANT:DOCUMENT_TARGET_NOT_PDF"},
      {"cash_point", "owner_statement", "r.pdf", "INVARIANT:DOCUMENT_KIND_UNKNOWN:owner_statement"},
  });
  // A folder in the target's place, a file in its folder's place.
  fs::create_directories(out() / "dir.pdf");
  write_file(out() / "plain", "x");
  for (const char* kind : {"cash_point", "owner_statement"})
    for (const char* target : {"dir.pdf", "plain/r.pdf"})
    {
      const std::string r = err(command(kind), args(kind, out() / target));
      EXPECT_TRUE(r.starts_with("IO:") || r == "INVARIANT:TARGET_NOT_FILE") << kind << " " << target << ": " << r;
    }
  EXPECT_EQ(read_bytes(out() / "r.pdf"), earlier);
  EXPECT_EQ(names(out()), (std::vector<std::string>{"dir.pdf", "plain", "r.pdf"}));
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'document'"), 0);
  EXPECT_NE(err("export_cash_point_pdf", {{"targetPath", "a.pdf"}}).find("model"), std::string::npos);
}

TEST_F(ModelExports, TheCashReportDrawsTheLogoOnlyAndTheStatementAllThreeImages) {
  save_org();
  // Needed for the owner statement, which is refused under any other profile tried here; the cash
  // report is exported under it as well.
  set_profile("manager");
  for (const char* kind : {"logo", "signature", "stamp"}) {
    auto src = tmp.path() / "sources" / (std::string(kind) + ".png");
    write_file(src, pdf_support::rgb_png(4, 3));
    ok("set_organization_image", {{"kind", kind}, {"sourcePath", src.string()}});
  }

  // Into folders that do not exist yet; the answer is the path as sent.
  const fs::path cash = out() / "new/deeper/point.PDF";
  EXPECT_EQ(ok("export_cash_point_pdf", args("cash_point", cash)), cash.string());
  std::string bytes = read_bytes(cash);
  check_pdf(cash);
  // All three images are stored at this point, so the missing signature and stamp are a choice of
  // the cash report and not a lack of files.
  EXPECT_EQ(drawn(bytes), "100");
  auto events = audit("entity_type = 'document'");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0][1], nullptr);
  EXPECT_EQ(events[0][2], "cash_point_exported");
  // The details are compared as parsed JSON, so the order of keys does not matter. The size must
  // be that of the file on disk and the path the one that was sent.
  EXPECT_EQ(Json::parse(events[0][3].get<std::string>()),
            Json({{"bytes", static_cast<int64_t>(bytes.size())}, {"path", cash.string()}}));

  // An existing file is replaced; the statement carries logo, signature and stamp.
  const fs::path statement = out() / "statement.pdf";
  write_file(statement, "an earlier statement");
  EXPECT_EQ(ok("export_owner_statement_pdf", args("owner_statement", statement)), statement.string());
  bytes = read_bytes(statement);
  check_pdf(statement);
  EXPECT_EQ(drawn(bytes), "111");
  events = audit("entity_type = 'document'");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1][2], "owner_statement_exported");
  EXPECT_EQ(Json::parse(events[1][3].get<std::string>())["bytes"], static_cast<int64_t>(bytes.size()));

  // A signature deleted by hand: the statement is still produced, without it.
  fs::remove(state().data_dir / rows("SELECT signature_path FROM organizations")[0][0].get<std::string>());
  ok("export_owner_statement_pdf", args("owner_statement", statement));
  EXPECT_EQ(drawn(read_bytes(statement)), "101");
  EXPECT_EQ(count("SELECT count(*) FROM documents"), 0);
  EXPECT_EQ(names(out()), (std::vector<std::string>{"new", "new/deeper", "new/deeper/point.PDF", "statement.pdf"}));
}

// The opposite of a receipt whose register fails: here the file is written before the audit event,
// so when the event fails the caller gets an error while the new PDF has already replaced the
// earlier file. A caller cannot conclude from the error that the target is unchanged.
TEST_F(ModelExports, AFailedAuditEventAnswersTheErrorAndLeavesTheWrittenFile) {
  save_org();
  set_profile("manager");
  exec("CREATE TEMP TRIGGER down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  for (const char* kind : {"cash_point", "owner_statement"}) {
    const fs::path target = out() / (std::string(kind) + ".pdf");
    write_file(target, "earlier");
    EXPECT_NE(err(command(kind), args(kind, target)).find("audit down"), std::string::npos) << kind;
    // The earlier content was plain text, so the PDF header proves that the replacement took
    // place.
    EXPECT_EQ(read_bytes(target).substr(0, 8), "%PDF-1.4") << kind;
    check_pdf(target);
  }
  exec("DROP TRIGGER down");
  EXPECT_EQ(names(out()), (std::vector<std::string>{"cash_point.pdf", "owner_statement.pdf"}));
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'document'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM documents"), 0);
}

// Where the documents look for the organization's images.
TEST(BrandingImages, OnlyRegularFilesInsideTheBrandingFolderAreRead) {
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  const fs::path branding = data / "branding";
  write_file(branding / "logo-1.png", "logo bytes");
  write_file(branding / "nested/stamp.png", "stamp bytes");
  // Shares its name with the logo in the branding folder. Because this file exists where its path
  // says, the search by name does not step in, and the path is refused for lying outside.
  write_file(data / "elsewhere/logo-1.png", "outside");
  write_file(tmp.path() / "outside/secret.png", "secret");
  fs::create_directories(branding / "folder.png");
  // One link leads out of the branding folder and the next one stays inside. Only the second is
  // readable, so what counts is where a link ends and not where it lies.
  fs::create_symlink(tmp.path() / "outside/secret.png", branding / "link.png");
  fs::create_symlink(branding / "logo-1.png", branding / "inner-link.png");
  // Sparse files at and just above the size limit.
  for (auto [name, size] : {std::pair{"max.png", qm::pdf::kMaxBrandingImageBytes},
                            std::pair{"over.png", qm::pdf::kMaxBrandingImageBytes + 1}}) {
    // Growing an empty file gives it the wanted size without building that many bytes in memory
    // first.
    write_file(branding / name, "");
    fs::resize_file(branding / name, size);
  }

  // Pairs a stored path with the bytes expected from it. A path that leads nowhere falls back to
  // its last component inside branding, so old/logo-1.png still finds the logo. The Windows path
  // works the same way, which means that backslashes must count as separators on every platform.
  struct Case {
    std::optional<std::string> stored;
    std::optional<std::string> bytes;  // what load_branding_image answers
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"branding/logo-1.png", "logo bytes"},
      {(branding / "logo-1.png").string(), "logo bytes"},
      {"branding/nested/stamp.png", "stamp bytes"},
      // Gone from where it was stored: the copy of the same name in "branding".
      {(tmp.path() / "gone/logo-1.png").string(), "logo bytes"},
      {"C:\\Users\\Ama\\AppData\\Quillmere\\branding\\logo-1.png", "logo bytes"},
      {"old/logo-1.png", "logo bytes"},
      {"branding/inner-link.png", "logo bytes"},
      // Never read: outside the folder, through a link, a folder, missing, too large.
      {"elsewhere/logo-1.png", std::nullopt},
      {"branding/../elsewhere/logo-1.png", std::nullopt},
      {(tmp.path() / "outside/secret.png").string(), std::nullopt},
      {"branding/link.png", std::nullopt},
      {"branding/folder.png", std::nullopt},
      {"branding", std::nullopt},
      {"branding/", std::nullopt},
      {"branding/..", std::nullopt},
      {"branding/missing.png", std::nullopt},
      {"branding/over.png", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string label = c.stored.value_or("(unset)");
    EXPECT_EQ(qm::pdf::load_branding_image(data, c.stored), c.bytes) << label;
    // Lookup and reading must agree in every case but the oversized file, which is found and then
    // refused; that one is checked on its own below.
    if (c.stored && *c.stored != "branding/over.png")
      EXPECT_EQ(qm::pdf::resolve_branding_path(data, *c.stored).has_value(), c.bytes.has_value()) << label;
  }
  // Too large is decided by the reading, not by the lookup.
  EXPECT_TRUE(qm::pdf::resolve_branding_path(data, "branding/over.png").has_value());
  // The limit is inclusive: a file of exactly the maximum size is read in full, one byte more is
  // not.
  auto max = qm::pdf::load_branding_image(data, std::string("branding/max.png"));
  ASSERT_TRUE(max.has_value());
  EXPECT_EQ(max->size(), qm::pdf::kMaxBrandingImageBytes);
  // The lookup answers the canonical path, so the expected one is made canonical too; otherwise a
  // temporary directory reached through a link would make them differ.
  EXPECT_EQ(qm::pdf::resolve_branding_path(data, "branding/logo-1.png"), fs::canonical(branding / "logo-1.png"));
  // Without a data folder the lookup answers nothing instead of throwing.
  EXPECT_FALSE(qm::pdf::resolve_branding_path(tmp.path() / "no-data", "branding/logo-1.png").has_value());
}

}  // namespace
