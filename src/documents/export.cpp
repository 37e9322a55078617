#include "documents/export.h"

#include <string>

#include "documents/files.h"
#include "domain/common.h"
#include "pdf/branding.h"
#include "pdf/render.h"

namespace qm {

Result<uint64_t> export_model_pdf(sqlite3* db, const std::filesystem::path& data_dir, const pdf::DocumentModel& model,
                                  std::string_view target_path, std::string_view expected_kind,
                                  bool include_signature_images) {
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
  auto bytes = pdf::render_pdf(model, images);
  if (!bytes) return fail(invariant("DOCUMENT_RENDER:" + bytes.error()));
  auto staged = StagedDocumentFile::stage(std::filesystem::path(std::string(target_path)), *bytes);
  if (!staged) return fail(staged.error());
  if (auto c = staged->commit(); !c) return fail(c.error());
  return static_cast<uint64_t>(bytes->size());
}

}  // namespace qm
