/*
 * Renders a document model to PDF and puts it at the chosen path. The two public exports differ in
 * the kind they accept, the images they load and the audit action they record; both go through
 * `export_and_audit`, which calls `export_model_pdf` and inserts the event only after the file is
 * in place. The owner statement has a profile check ahead of all that.
 */
#include "documents/export.h"

#include <nlohmann/json.hpp>
#include <string>

#include "documents/files.h"
#include "domain/common.h"
#include "pdf/branding.h"
#include "pdf/render.h"
#include "storage/records.h"

namespace qm {

Result<uint64_t> export_model_pdf(sqlite3* db, const std::filesystem::path& data_dir, const pdf::DocumentModel& model,
                                  std::string_view target_path, std::string_view expected_kind,
                                  bool include_signature_images) {
  // Keeps a model out of the wrong export: an "owner_statement" model given to the cash report
  // fails here, before anything is read or written.
  if (model.kind != expected_kind) return fail(invariant("DOCUMENT_KIND_UNKNOWN:" + model.kind));
  if (!has_pdf_extension(target_path)) return fail(invariant("DOCUMENT_TARGET_NOT_PDF"));
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  pdf::DocumentImages images;
  images.logo = pdf::load_branding_image(data_dir, org->logo_path);
  if (include_signature_images) {
    images.signature = pdf::load_branding_image(data_dir, org->signature_path);
    images.stamp = pdf::load_branding_image(data_dir, org->stamp_path);
  }
  // The whole PDF is built in memory before staging, so a rendering error leaves no temporary file
  // and an existing target unchanged.
  auto bytes = pdf::render_pdf(model, images);
  if (!bytes) return fail(invariant("DOCUMENT_RENDER:" + bytes.error()));
  auto staged = StagedDocumentFile::stage(std::filesystem::path(std::string(target_path)), *bytes);
  if (!staged) return fail(staged.error());
  if (auto c = staged->commit(); !c) return fail(c.error());
  return static_cast<uint64_t>(bytes->size());
}

namespace {

// A model export followed by its audit event; the file stays when the event fails.
Result<std::string> export_and_audit(sqlite3* db, const std::filesystem::path& data_dir,
                                     const pdf::DocumentModel& model, const std::string& target, std::string_view kind,
                                     bool signature_images, std::string_view action) {
  auto bytes = export_model_pdf(db, data_dir, model, target, kind, signature_images);
  if (!bytes) return fail(bytes.error());
  // The byte count comes from the finished export, so the event describes a file that was written.
  nlohmann::json details = {{"path", target}, {"bytes", *bytes}};
  if (auto a = insert_audit_event(db, "document", std::nullopt, action, details); !a) return fail(a.error());
  return target;
}

}  // namespace

Result<std::string> export_cash_point_pdf(sqlite3* db, const std::filesystem::path& data_dir,
                                          const pdf::DocumentModel& model, const std::string& target_path) {
  return export_and_audit(db, data_dir, model, target_path, "cash_point", false, "cash_point_exported");
}

Result<std::string> export_owner_statement_pdf(sqlite3* db, const std::filesystem::path& data_dir,
                                               const pdf::DocumentModel& model, const std::string& target_path) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  // Checked before the export starts, so a refused profile leaves neither a file nor an event.
  if (auto p = require_manager_profile(org->usage_profile); !p) return fail(p.error());
  return export_and_audit(db, data_dir, model, target_path, "owner_statement", true, "owner_statement_exported");
}

}  // namespace qm
