/*
 * Writes user-requested text files in two steps, staging and commit, on top of the general
 * user-file writer. This layer adds the extension check and translates one error code;
 * `write_text_file` runs the whole sequence, while a caller with work to do between the steps
 * stages and commits itself.
 */
#include "daybook/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/clock.h"
#include "base/text.h"

namespace qm {

namespace {

AppError io_errno(int err) { return AppError::io(std::generic_category().message(err)); }

}  // namespace

Status check_text_target_extension(const std::filesystem::path& target,
                                   std::initializer_list<std::string_view> allowed) {
  // A path that ends in a separator has an empty file name, finds no dot and is refused.
  std::string name = target.filename().string();
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    // Only the last part counts: "list.2024.CSV" gives "csv", while "list." gives an empty
    // extension.
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (auto a : allowed)
      if (ext == a) return {};
  }
  return fail(invariant("TEXT_TARGET_EXTENSION"));
}

namespace {
// The text writers keep their own code for a target that is not a file.
AppError text_target_error(const AppError& e) {
  // Both staging and commit pass their errors through here, so callers see the same code whichever
  // step finds the bad target.
  if (e.kind == AppError::Kind::Invariant && e.text == kTargetNotFile) return invariant("TEXT_TARGET_NOT_FILE");
  return e;
}
}  // namespace

Status StagedFile::commit() {
  if (auto r = file_.commit(); !r) return fail(text_target_error(r.error()));
  return {};
}

Result<StagedFile> stage_text_file(const std::filesystem::path& target, std::string_view bytes) {
  auto staged = StagedUserFile::stage(target, bytes, 0666);
  if (!staged) return fail(text_target_error(staged.error()));
  return StagedFile(std::move(*staged));
}

Result<uint64_t> write_text_file(const std::filesystem::path& target, std::string_view text) {
  if (auto r = check_text_target_extension(target, {"csv", "txt", "tsv"}); !r) return fail(r.error());
  auto staged = stage_text_file(target, text);
  if (!staged) return fail(staged.error());
  if (auto r = staged->commit(); !r) return fail(r.error());
  return static_cast<uint64_t>(text.size());
}

}  // namespace qm
