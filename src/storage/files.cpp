/*
 * Does the low-level file work under the database copies: creating owner-only folders and files,
 * copying and writing bytes, and forcing them to the disk. Durability takes two flushes, one for a
 * file's content and one for the folder that holds its name, since a created, renamed or removed
 * name is lost in a power cut until its folder is flushed. write_file_flushed does only the first
 * and copy_into_empty_file neither, so their callers add what is left. System call failures are
 * returned as I/O errors built from errno.
 */
#include "storage/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "storage/user_files.h"

namespace qm {

namespace fs = std::filesystem;

namespace {
AppError errno_error(int e) { return AppError::io(std::strerror(e)); }

Status sync_path(const fs::path& path, bool folder) {
  int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return fail(errno_error(errno));
  int rc = ::fsync(fd);
  // Kept before close, which may overwrite errno.
  int sync_errno = errno;
  ::close(fd);
  // Some file systems answer EINVAL to fsync on a folder; that counts as success, while for a file
  // it stays an error.
  if (rc != 0 && !(folder && sync_errno == EINVAL)) return fail(errno_error(sync_errno));
  return {};
}
}  // namespace

Status create_private_folders(const fs::path& dir) {
  if (dir.empty()) return {};
  // The missing part of the path, outermost first.
  std::vector<fs::path> missing;
  // With only /a present, /a/b/c collects /a/b/c and then /a/b, so the reverse walk below makes
  // /a/b first. A relative path ends at the empty parent.
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    auto st = fs::status(p, ec);
    if (!ec && fs::exists(st)) {
      if (!fs::is_directory(st)) return fail(AppError::io(std::strerror(ENOTDIR)));
      break;
    }
    missing.push_back(p);
    // The root is its own parent; without this stop the loop would not end.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may create the folder after the look above.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_error(errno));
  }
  return {};
}

Status sync_file(const fs::path& path) { return sync_path(path, false); }
// A bare file name has an empty parent path, which stands for the current folder.
Status sync_folder(const fs::path& dir) { return sync_path(dir.empty() ? fs::path(".") : dir, true); }

Status write_file_flushed(const fs::path& path, std::string_view bytes, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(errno_error(errno));
  auto close_with = [&](int e) -> Status {
    ::close(fd);
    return fail(errno_error(e));
  };
  // A file that existed before keeps its mode through O_CREAT: it is set explicitly.
  if (::fchmod(fd, mode) != 0) return close_with(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return close_with(errno);
    }
    // write may take fewer bytes than asked, so the next round resumes after those taken.
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return close_with(errno);
  if (::close(fd) != 0) return fail(errno_error(errno));
  return {};
}

Status copy_into_empty_file(const fs::path& from, const fs::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(errno_error(errno));
  // Without O_CREAT the target must already exist, and it keeps the mode it was created with;
  // O_NOFOLLOW refuses a symbolic link as its last component.
  int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return fail(errno_error(e));
  }
  auto finish = [&](int e) -> Status {
    ::close(in);
    // An earlier error wins over one from close.
    if (::close(out) != 0 && e == 0) e = errno;
    if (e != 0) return fail(errno_error(e));
    return {};
  };
  // In the kernel, with no pass through this process's memory; a file system that cannot copy
  // so (before any byte is copied) is read and written instead.
  for (bool any = false;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Falling back is possible only while nothing is copied: both descriptors still stand at
      // offset 0, so the loop below starts from the beginning.
      if (!any && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
      return finish(errno);
    }
    if (n == 0) return finish(0);
    any = true;
  }
  std::vector<char> buf(1 << 20);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return finish(errno);
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return finish(errno);
      }
      done += w;
    }
  }
  return finish(0);
}

namespace {
// The size of the file named like `path` followed by `suffix`; none when there is no such file.
std::optional<off_t> side_file_size(const fs::path& path, const char* suffix) {
  struct stat s {};
  fs::path side = path;
  side += suffix;
  if (::lstat(side.c_str(), &s) != 0) return std::nullopt;
  return s.st_size;
}
}  // namespace

bool wal_has_content(const fs::path& path) { return side_file_size(path, "-wal").value_or(0) > 0; }

bool journal_has_content(const fs::path& path) { return side_file_size(path, "-journal").value_or(0) > 0; }

// An empty "-wal" does not count, but a "-journal" of zero bytes does.
bool log_to_play(const fs::path& path) { return wal_has_content(path) || side_file_size(path, "-journal").has_value(); }

Status write_checksum_file(const fs::path& copy, std::string_view sha256) {
  fs::path target = copy;
  target += ".sha256";
  // Hash, two spaces and the bare file name: the layout sha256sum -c reads, still valid when both
  // files move together.
  std::string text = std::string(sha256) + "  " + copy.filename().string() + "\n";
  if (auto r = write_file_flushed(target, text, 0600); !r) return r;
  return sync_folder(target.parent_path());
}

Status create_private_empty_file(const fs::path& path) {
  // O_EXCL makes an existing name fail with EEXIST, so no earlier file is reused.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno_error(errno));
  ::close(fd);
  return {};
}

Status write_file_replacing(const fs::path& path, std::string_view bytes, mode_t mode) {
  fs::path temp = path;
  temp += ".tmp";
  std::error_code ec;
  if (auto r = write_file_flushed(temp, bytes, mode); !r) {
    fs::remove(temp, ec);
    return r;
  }
  // The temporary file sits in the same folder, so the rename replaces the target in one step, and
  // its content is already flushed: a reader finds the old file or the whole new one.
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(AppError::io(ec.message()));
  }
  return sync_folder(path.parent_path());
}

Status remove_file_flushed(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) {
    // A file already gone counts as removed.
    if (errno == ENOENT) return {};
    return fail(errno_error(errno));
  }
  return sync_folder(path.parent_path());
}

Result<std::pair<std::string, uint64_t>> sha256_file(const std::filesystem::path& path) {
  auto opened = OpenedUserFile::open_own(path);
  if (!opened) return fail(opened.error());
  return opened->sha256();
}

}  // namespace qm
