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

}  // namespace qm
