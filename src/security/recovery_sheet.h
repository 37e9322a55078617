// The printable recovery sheet: a PDF composed by the core from fixed texts, the organization's
// name and language, today's date and the recovery code, written to a file the user chose.
#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "storage/state.h"

namespace qm {

// The sheet's model as a value tree (French for the locale "fr", English otherwise).
nlohmann::json recovery_sheet_tree(std::string_view organization_name, std::string_view recovery_code,
                                   std::string_view locale, std::string_view issued_on, std::string_view issuer_line);

// The sheet's model as a value tree, read back with the document reader and rendered without
// images: the PDF bytes or one error text. French for the locale "fr", English otherwise.
std::expected<std::string, std::string> recovery_sheet_model(std::string_view organization_name,
                                                             std::string_view recovery_code, std::string_view locale,
                                                             std::string_view issued_on, std::string_view issuer_line);

// The audit event of a written sheet: its path only, never the code.
Status record_recovery_sheet_written(AppState& st, std::string_view target_path);

// Reads the organization under the locks, renders without them, checks the target (a ".pdf" in
// any case), writes the file (0600, through a temporary file in the same folder; the folder is
// never created) and records it. Answers the byte count.
Result<uint64_t> write_recovery_sheet(AppState& st, std::string_view target_path, std::string_view recovery_code);

}  // namespace qm
