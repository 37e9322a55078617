// Receipts and model exports as the interface asks for them. The receipt export checks, numbers,
// writes and registers in one transaction; the model exports write the file, then one audit event
// (documents/export.h).
#include "commands/documents.h"

#include "documents/export.h"
#include "documents/receipts.h"
#include "pdf/model.h"

namespace qm::commands {

Answer cmd_export_document_pdf(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<ExportDocumentInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return export_document_pdf(db, state->data_dir, std::move(input)); }));
}

Answer cmd_list_documents(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(filter, call.optional<DocumentFilter>("filter"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_documents(db, filter); }));
}

Answer cmd_peek_rent_receipt_number(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(charge_id, call.required<std::string>("chargeId"));
  return answer(with_db(*state, [&](sqlite3* db) { return peek_rent_receipt_number(db, charge_id); }));
}

Answer cmd_export_cash_point_pdf(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(model, call.required<pdf::DocumentModel>("model"));
  QM_TRY(target, call.required<std::string>("targetPath"));
  return answer(
      with_db(*state, [&](sqlite3* db) { return export_cash_point_pdf(db, state->data_dir, model, target); }));
}

Answer cmd_export_owner_statement_pdf(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(model, call.required<pdf::DocumentModel>("model"));
  QM_TRY(target, call.required<std::string>("targetPath"));
  return answer(
      with_db(*state, [&](sqlite3* db) { return export_owner_statement_pdf(db, state->data_dir, model, target); }));
}

}  // namespace qm::commands
