// Reading a delimited text file chosen for an import: the whole file as Unicode text, with the
// encoding it was found in (byte-order marks, strict UTF-8, then a single-byte code page).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "wire/records/import_files.h"

namespace qm {

// The largest import file read, text or workbook (25 MiB).
inline constexpr uint64_t kImportFileLimit = 26'214'400;

// Decodes the bytes of a whole file; never fails.
ReadImportFileResult decode_import_bytes(std::string_view bytes);

// Reads and decodes the file at `path`: "IMPORT_FILE_TOO_LARGE" above the limit (nothing read),
// an I/O error when the file cannot be examined or read.
Result<ReadImportFileResult> read_import_file(const std::string& path);

}  // namespace qm
