// Writing the text files the user asked for (journal and list exports, reports): the target's
// extension is checked, missing folders are created, and the text goes to a temporary file
// beside the target that is then renamed over it, so a target is either left as it was or
// replaced whole. A target that exists as a symbolic link or as anything but a regular file is
// refused, never followed.
#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"
#include "storage/user_files.h"

namespace qm {

// The extension of the file name (after its last dot), lower-cased, must be one of `allowed`:
// else "TEXT_TARGET_EXTENSION".
Status check_text_target_extension(const std::filesystem::path& target, std::initializer_list<std::string_view> allowed);

// A text written beside its target and not yet in place: `commit` renames it over the target;
// dropped uncommitted, the temporary file is removed and the target is untouched.
class StagedFile {
 public:
  StagedFile(StagedFile&& o) noexcept = default;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  Status commit();
  const std::filesystem::path& target() const { return file_.target(); }

 private:
  friend Result<StagedFile> stage_text_file(const std::filesystem::path& target, std::string_view bytes);
  explicit StagedFile(StagedUserFile file) : file_(std::move(file)) {}
  StagedUserFile file_;
};

// Through the one writer of files at a user's path (storage/user_files.h): a relative target
// ("PATH_NOT_ABSOLUTE"), a file of the database ("TARGET_PROTECTED"), a target that is a
// symbolic link or not a regular file ("TEXT_TARGET_NOT_FILE") are refused; the missing folders
// are created and `bytes` written (flushed to disk) to a new temporary file beside the target.
// File errors: "IO:" and the system's message.
Result<StagedFile> stage_text_file(const std::filesystem::path& target, std::string_view bytes);

// `write_text_file`: a ".csv", ".txt" or ".tsv" target (any letter case) replaced whole by
// `text`, written as it is. Answers the number of bytes written.
Result<uint64_t> write_text_file(const std::filesystem::path& target, std::string_view text);

}  // namespace qm
