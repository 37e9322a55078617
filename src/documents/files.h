// Writing a document file without ever leaving a half-written or lost file: the bytes go to a
// temporary file beside the target, are flushed, and replace the target in one rename.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "storage/user_files.h"

namespace qm {

// A temporary file holding the complete bytes of a target; deleted unless it was put in place.
// Written through the one writer of files at a user's path (storage/user_files.h).
class StagedDocumentFile {
 public:
  StagedDocumentFile(StagedDocumentFile&& o) noexcept = default;
  StagedDocumentFile& operator=(StagedDocumentFile&&) = delete;
  StagedDocumentFile(const StagedDocumentFile&) = delete;

  // The target's checks (absolute, not a file of the database, nothing but a regular file there),
  // the folder with its missing ancestors, the bytes in a new temporary file of that folder,
  // flushed. A failure leaves no temporary file.
  static Result<StagedDocumentFile> stage(const std::filesystem::path& target, std::string_view bytes);
  // Renames the temporary file over the target and flushes the folder.
  Status commit() { return file_.commit(); }
  const std::filesystem::path& temp_path() const { return file_.temp_path(); }

 private:
  explicit StagedDocumentFile(StagedUserFile file) : file_(std::move(file)) {}
  StagedUserFile file_;
};

// The extension of the last component is exactly "pdf" in any letter case ("a.PDF" yes;
// "a.pdf.txt", "a", "a.", ".pdf" no).
bool has_pdf_extension(std::string_view target);

// SHA-256 of the bytes, 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace qm
