// Payment and rent receipts: checked against the stored payment or charge, numbered (rent
// receipts take theirs from the counter "rent_receipt_number"), rendered, written and registered
// in `documents` with an audit event.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pdf/model.h"
#include "storage/sqlite.h"
#include "wire/records/documents.h"

namespace qm {

struct ExportDocumentInput {
  pdf::DocumentModel model;
  std::string target_path;
  std::optional<std::string> payment_id;
  std::optional<std::string> charge_id;
};

// "QUI-<year>-<value, six digits at least>".
std::string format_rent_receipt_number(std::string_view year, int64_t value);
// The number of the earliest registered rent receipt of the charge, or none.
Result<std::optional<std::string>> existing_rent_receipt_number(sqlite3* db, std::string_view charge_id);
// Takes the next rent receipt number inside the caller's transaction.
Result<std::string> next_rent_receipt_number(sqlite3* db, std::string_view year);
// Sets the model's number and replaces "{{number}}" by it in the printed texts (not in the
// labels of the number and date, the issuer or the watermark).
void apply_document_number(pdf::DocumentModel& model, const std::string& number);
// One `SELECT * FROM documents` row, `reprint` false.
Document read_document_row(const sql::Statement& row);

// The whole export in its own transaction: the file replaces the target only after the row and
// its audit event are committed; on any failure before, nothing is registered, the counter has
// not moved and a file already at the target is untouched.
Result<Document> export_document_pdf(sqlite3* db, const std::filesystem::path& data_dir, ExportDocumentInput input);
// Newest first; the limit 200 by default, kept between 1 and 2000.
Result<std::vector<Document>> list_documents(sqlite3* db, const std::optional<DocumentFilter>& filter);
// The number a rent receipt of the charge has, or would get now. Writes nothing.
Result<std::string> peek_rent_receipt_number(sqlite3* db, std::string_view charge_id);

}  // namespace qm

namespace qm::wire {
template <>
struct Record<ExportDocumentInput> {
  static constexpr std::string_view name = "ExportDocumentInput";
  static const std::vector<Field<ExportDocumentInput>>& fields() {
    using R = ExportDocumentInput;
    static const std::vector<Field<R>> f = {
        req("model", &R::model),
        req("targetPath", &R::target_path),
        opt("paymentId", &R::payment_id),
        opt("chargeId", &R::charge_id),
    };
    return f;
  }
};
}  // namespace qm::wire
