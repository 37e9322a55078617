// Receipts and model exports as the interface asks for them. The receipt export checks, numbers,
// writes and registers in one transaction; the model exports write the file, then one audit event.
#include "commands/documents.h"

#include <nlohmann/json.hpp>

#include "documents/export.h"
#include "documents/receipts.h"
#include "domain/common.h"
#include "pdf/model.h"
#include "storage/records.h"

namespace qm::commands {

namespace {

// A model export followed by its audit event; the file stays when the event fails.
Result<std::string> export_and_audit(AppState& state, sqlite3* db, const pdf::DocumentModel& model,
                                     const std::string& target, std::string_view kind, bool signature_images,
                                     std::string_view action) {
  auto bytes = export_model_pdf(db, state.data_dir, model, target, kind, signature_images);
  if (!bytes) return fail(bytes.error());
  nlohmann::json details = {{"path", target}, {"bytes", *bytes}};
  if (auto a = insert_audit_event(db, "document", std::nullopt, action, details); !a) return fail(a.error());
  return target;
}

}  // namespace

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
  return answer(with_db(*state, [&](sqlite3* db) {
    return export_and_audit(*state, db, model, target, "cash_point", false, "cash_point_exported");
  }));
}

Answer cmd_export_owner_statement_pdf(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(model, call.required<pdf::DocumentModel>("model"));
  QM_TRY(target, call.required<std::string>("targetPath"));
  return answer(with_db(*state, [&](sqlite3* db) -> Result<std::string> {
    auto org = require_organization(db);
    if (!org) return fail(org.error());
    if (auto p = require_manager_profile(org->usage_profile); !p) return fail(p.error());
    return export_and_audit(*state, db, model, target, "owner_statement", true, "owner_statement_exported");
  }));
}

}  // namespace qm::commands
