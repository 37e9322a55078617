// Exporting a document model that is not registered (the daily cash report, the owner statement)
// to a PDF file the user chose.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "pdf/model.h"

namespace qm {

// Checks the kind (exactly `expected_kind`, else DOCUMENT_KIND_UNKNOWN:<kind>) and the target
// (DOCUMENT_TARGET_NOT_PDF), loads the organization (NOT_FOUND:organization) and its images (the
// logo, and the signature and stamp only when asked), renders (DOCUMENT_RENDER:<text>), creates
// the folder and puts the file in place in one rename. Writes nothing to the database. Answers
// the byte count.
Result<uint64_t> export_model_pdf(sqlite3* db, const std::filesystem::path& data_dir, const pdf::DocumentModel& model,
                                  std::string_view target_path, std::string_view expected_kind,
                                  bool include_signature_images);

// The daily cash report: exported as export_model_pdf does (kind "cash_point", no signature
// images), then one audit event "cash_point_exported" with the path and the byte count. The file
// stays when the event fails. Answers the target.
Result<std::string> export_cash_point_pdf(sqlite3* db, const std::filesystem::path& data_dir,
                                          const pdf::DocumentModel& model, const std::string& target_path);

// The owner statement, for the manager profile only: exported (kind "owner_statement", with the
// signature and stamp), then one audit event "owner_statement_exported" as above.
Result<std::string> export_owner_statement_pdf(sqlite3* db, const std::filesystem::path& data_dir,
                                               const pdf::DocumentModel& model, const std::string& target_path);

}  // namespace qm
