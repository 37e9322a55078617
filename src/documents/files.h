// Writing a document file without ever leaving a half-written or lost file: the bytes go to a
// temporary file beside the target, are flushed, and replace the target in one rename.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qm {

// A temporary file holding the complete bytes of a target; deleted unless it was put in place.
class StagedDocumentFile {
 public:
  StagedDocumentFile(StagedDocumentFile&& o) noexcept;
  StagedDocumentFile& operator=(StagedDocumentFile&&) = delete;
  StagedDocumentFile(const StagedDocumentFile&) = delete;
  ~StagedDocumentFile();

  // Creates the target's folder with its missing ancestors, writes the bytes to a new temporary
  // file in that folder and flushes it. A folder at the target is refused first. A failure is an
  // Io error and leaves no temporary file.
  static Result<StagedDocumentFile> stage(const std::filesystem::path& target, std::string_view bytes);
  // Renames the temporary file over the target and flushes the folder.
  Status commit();
  const std::filesystem::path& temp_path() const { return temp_; }

 private:
  StagedDocumentFile(std::filesystem::path target, std::filesystem::path temp) : target_(std::move(target)), temp_(std::move(temp)) {}
  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool pending_ = true;
};

// The extension of the last component is exactly "pdf" in any letter case ("a.PDF" yes;
// "a.pdf.txt", "a", "a.", ".pdf" no).
bool has_pdf_extension(std::string_view target);

// SHA-256 of the bytes, 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace qm
