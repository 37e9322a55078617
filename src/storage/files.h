// Small file-system steps shared by everything that writes beside the database: private
// folders and files (owner only), and flushing a file or a folder entry to the disk.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace qm {

// Creates `dir` and every missing parent with mode 0700; folders that exist are left alone.
Status create_private_folders(const std::filesystem::path& dir);
// Flushes a file's content, or a folder's entries (a rename, a new file), to the disk. A file
// system that cannot flush folders (EINVAL) is no error.
Status sync_file(const std::filesystem::path& path);
Status sync_folder(const std::filesystem::path& dir);
// Writes `bytes` as the whole content of `path` (created with `mode`, or truncated and given
// that mode), flushed to the disk before it is closed; the folder entry is not flushed.
Status write_file_flushed(const std::filesystem::path& path, std::string_view bytes, mode_t mode);
// The checksum file of a copy: "<digest>  <file name>\n" as "<copy>.sha256" in the copy's
// folder, mode 0600, flushed with its folder entry; any earlier file of that name is replaced.
Status write_checksum_file(const std::filesystem::path& copy, std::string_view sha256);
// Creates an empty file with mode 0600 that must not exist yet ("IO:" otherwise).
Status create_private_empty_file(const std::filesystem::path& path);
// Copies the bytes of `from` into `to`, an empty file made for them (`create_private_empty_file`;
// a link is not followed). The copy is not flushed to the disk: the caller does that.
Status copy_into_empty_file(const std::filesystem::path& from, const std::filesystem::path& to);
// SHA-256 of a whole file (64 lower-case hexadecimal characters) and its size in bytes, hashed
// as it is read; opened without blocking, and only when it is a regular file ("SOURCE_NOT_FILE").
Result<std::pair<std::string, uint64_t>> sha256_file(const std::filesystem::path& path);
// Whether the database file at `path` has a write-ahead log with content beside it.
bool wal_has_content(const std::filesystem::path& path);
// Whether it has a rollback journal with content beside it.
bool journal_has_content(const std::filesystem::path& path);
// Whether anything beside it waits to be brought into the file at its first read: a write-ahead
// log with content, or a rollback journal of any size. (An empty log is what the engine itself
// makes at any first read.)
bool log_to_play(const std::filesystem::path& path);
// Replaces `path` as a whole with `bytes`: "<path>.tmp" written with `mode` and flushed, renamed
// over `path`, the folder flushed. A failure leaves any earlier `path` as it was.
Status write_file_replacing(const std::filesystem::path& path, std::string_view bytes, mode_t mode);
// Deletes the file `path` and flushes its folder entry; a file that is not there is no error.
Status remove_file_flushed(const std::filesystem::path& path);

// What is added to the database file's name for the record of its last damage check (see
// app/opening.cpp); it goes with the database's other side files.
inline constexpr std::string_view kCheckedRecordSuffix = ".checked";

}  // namespace qm
