// Files at a path the user chose: the one writer every export goes through (a temporary file in
// the target's folder, flushed, renamed over the target), the one opening every import reader
// goes through, and the files of the program that no such path may ever name.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace qm {

// Refusal codes (sent as "INVARIANT:" and the code).
inline constexpr std::string_view kPathNotAbsolute = "PATH_NOT_ABSOLUTE";  // a relative path
inline constexpr std::string_view kTargetNotFile = "TARGET_NOT_FILE";      // a link, folder, FIFO, device
inline constexpr std::string_view kTargetProtected = "TARGET_PROTECTED";   // a file of the live database
inline constexpr std::string_view kSourceNotFile = "SOURCE_NOT_FILE";      // not a regular file
inline constexpr std::string_view kTargetExists = "TARGET_EXISTS";          // a new file's name is taken

// From now on the files of the database at `db_path` are protected: the database, its "-wal",
// "-shm" and "-journal" files, its key file and every file a change or a restore puts beside it
// (every name that begins with the database's file name, in its folder), and the files already in
// the "backups" folder of `data_dir`. Called when the application state is made.
void protect_database_files(const std::filesystem::path& db_path, const std::filesystem::path& data_dir);

// While it lives, the file at `path` (a backup being inspected or restored) is protected too.
class FileInUse {
 public:
  explicit FileInUse(std::filesystem::path path);
  ~FileInUse();
  FileInUse(const FileInUse&) = delete;
  FileInUse& operator=(const FileInUse&) = delete;

 private:
  std::filesystem::path path_;
};

// Whether `path` names one of the protected files, by its folder (links resolved) and name, or
// by the file it leads to.
bool is_protected_file(const std::filesystem::path& path);
// Whether `path` names a file of the database at `db_path` (as above, for that database alone).
bool is_database_family_file(const std::filesystem::path& db_path, const std::filesystem::path& path);

// The checks of a target before anything is written: an absolute path ("PATH_NOT_ABSOLUTE"), not
// a protected file ("TARGET_PROTECTED"), and nothing there but a regular file ("TARGET_NOT_FILE";
// a link is never followed).
Status check_user_target(const std::filesystem::path& target);

// The complete bytes of a target, waiting beside it in a temporary file of the same folder;
// deleted unless put in place.
class StagedUserFile {
 public:
  StagedUserFile(StagedUserFile&& o) noexcept;
  StagedUserFile& operator=(StagedUserFile&&) = delete;
  StagedUserFile(const StagedUserFile&) = delete;
  ~StagedUserFile();

  // `check_user_target`, the missing folders created, then `bytes` written to a new temporary file
  // (created with `mode`, never through a link) and flushed. "IO:" on a file error.
  static Result<StagedUserFile> stage(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0644);
  // The same, with the temporary file filled by `fill` (it receives the temporary file's path,
  // which exists and is empty); the file is flushed afterwards.
  static Result<StagedUserFile> stage_with(const std::filesystem::path& target,
                                           const std::function<Status(const std::filesystem::path&)>& fill,
                                           mode_t mode = 0644);
  // The target checked again, then the temporary file renamed over it and the folder flushed.
  Status commit();
  // The same for a new file: the temporary file is given the target's name only if no file holds
  // it ("TARGET_EXISTS", the file there left untouched and the temporary file deleted).
  Status commit_as_new();
  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temp_path() const { return temp_; }

 private:
  StagedUserFile(std::filesystem::path target, std::filesystem::path temp)
      : target_(std::move(target)), temp_(std::move(temp)) {}
  std::filesystem::path target_, temp_;
  bool pending_ = true;
};

// Stages and commits at once.
Status write_user_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0644);

// A file chosen to be read, opened without blocking (a FIFO or a device never holds a thread):
// an absolute path ("PATH_NOT_ABSOLUTE"), a regular file ("SOURCE_NOT_FILE"), "IO:" when it cannot
// be opened. Closed when dropped. Every read of a file at a path that a user or a caller gives
// (imports, images, backups and the files beside them) goes through it.
class OpenedUserFile {
 public:
  static Result<OpenedUserFile> open(const std::filesystem::path& path);
  // The same without the absolute-path rule, for the program's own files (a data folder may be
  // given as a relative path): still a regular file, still opened without blocking.
  static Result<OpenedUserFile> open_own(const std::filesystem::path& path);
  OpenedUserFile(OpenedUserFile&& o) noexcept;
  OpenedUserFile& operator=(OpenedUserFile&&) = delete;
  OpenedUserFile(const OpenedUserFile&) = delete;
  ~OpenedUserFile();
  int fd() const { return fd_; }
  // Size and last modification (seconds since the epoch) when it was opened.
  uint64_t size() const { return size_; }
  int64_t modified() const { return modified_; }
  // A path that opens this very file again (for readers that take a path).
  std::string reopen_path() const;
  // The file's bytes from its start, at most `limit` of them (read to its end, however much it
  // has grown since it was opened, never past `limit`). "IO:" on a read failure.
  Result<std::string> read_up_to(uint64_t limit) const;
  // SHA-256 of the whole file from its start (64 lower-case hexadecimal digits) and the number of
  // bytes hashed; hashed as it is read. "IO:" on a read failure.
  Result<std::pair<std::string, uint64_t>> sha256() const;

 private:
  OpenedUserFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  uint64_t size_ = 0;
  int64_t modified_ = 0;
};

// Whether something stands at `path` beside a chosen file (its checksum or key file): false when
// nothing is there, true for a regular file (links followed), "SOURCE_NOT_FILE" for anything else.
Result<bool> user_file_present(const std::filesystem::path& path);

}  // namespace qm
