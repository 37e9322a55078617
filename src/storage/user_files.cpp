/*
 * Guards the program's own files against user-chosen paths, and writes or reads user files so that
 * a failed step leaves no half-written target. protect_database_files and FileInUse fill a
 * registry under one mutex, and is_protected_file compares a path with it by resolved name and by
 * device and inode. Writing goes through check_user_target, a temporary file beside the target, a
 * flush and a rename; the check runs again at the commit, and the destructor removes a temporary
 * file left uncommitted. Reading pins one regular file by its descriptor, from which contents and
 * hash are then taken.
 */
#include "storage/user_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "storage/files.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

AppError errno_error(int e) { return AppError::io(std::strerror(e)); }

// The path with its folder resolved (links and "." or ".." steps) and its last name kept as it
// is: the file a name designates without following a link at that name.
fs::path resolved_name(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return path.lexically_normal();
  // Resolves the parent alone. With /a/l a link to /b, /a/l/x.db becomes /b/x.db, even when x.db
  // is itself a link. Parts of the folder that do not exist yet are kept, and a failure falls back
  // to tidying the path as text.
  fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
  if (ec) folder = absolute.parent_path().lexically_normal();
  return folder / absolute.filename();
}

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of(const fs::path& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return std::nullopt;
  return Identity{s.st_dev, s.st_ino};
}

struct Registered {
  fs::path db_path;   // as given, for its identity
  fs::path folder;    // the database's folder, resolved
  std::string name;   // the database's file name
  fs::path backups;   // "<data dir>/backups", resolved
};

struct Registry {
  std::mutex mutex;
  std::vector<Registered> databases;
  std::vector<fs::path> in_use;  // resolved
};

Registry& registry() {
  static Registry r;
  return r;
}

// Any name beginning with the database's (`beside`), or only the database's own files.
bool names_family(const fs::path& resolved, const fs::path& folder, const std::string& name, bool beside) {
  if (resolved.parent_path() != folder) return false;
  const std::string leaf = resolved.filename().string();
  // With the name app.db this also covers app.db.bak and app.db2; the list below matches
  // app.db-wal but neither of those.
  if (beside) return leaf.starts_with(name);
  for (const char* suffix : {"", "-wal", "-shm", "-journal", ".security.json", ".restoring", ".encrypting", ".decrypting"})
    if (leaf == name + suffix) return true;
  return false;
}

bool is_family_of(const Registered& d, const fs::path& path, const fs::path& resolved,
                  const std::optional<Identity>& id, bool beside = true) {
  if (names_family(resolved, d.folder, d.name, beside)) return true;
  if (!id) return false;
  // The file a link or a second name leads to: the database itself or its key file.
  for (const char* suffix : {"", "-wal", "-shm", ".security.json"}) {
    // Looked up anew on each call, since a file replaced by a rename has another inode. The id is
    // set here, so a missing file, which gives no identity, cannot match.
    fs::path file = d.db_path;
    file += suffix;
    if (identity_of(file) == id) return true;
  }
  (void)path;
  return false;
}

std::string random_suffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  auto v = gen();
  for (int i = 0; i < 12; ++i, v >>= 4) s.push_back(digits[v & 15]);
  return s;
}

Status write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_error(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

void protect_database_files(const fs::path& db_path, const fs::path& data_dir) {
  const fs::path resolved = resolved_name(db_path);
  Registered r{db_path, resolved.parent_path(), resolved.filename().string(), {}};
  std::error_code ec;
  r.backups = fs::weakly_canonical(fs::absolute(data_dir / "backups", ec), ec);
  if (ec) r.backups = (data_dir / "backups").lexically_normal();
  std::lock_guard g(registry().mutex);
  for (const auto& d : registry().databases)
    if (d.db_path == r.db_path && d.backups == r.backups) return;
  registry().databases.push_back(std::move(r));
}

FileInUse::FileInUse(fs::path path) : path_(resolved_name(path)) {
  std::lock_guard g(registry().mutex);
  registry().in_use.push_back(path_);
}

FileInUse::~FileInUse() {
  std::lock_guard g(registry().mutex);
  auto& all = registry().in_use;
  // Removes one entry, not all equal ones: two objects for the same path make two entries, and the
  // file stays protected until both are gone.
  auto it = std::find(all.begin(), all.end(), path_);
  if (it != all.end()) all.erase(it);
}

bool is_database_family_file(const fs::path& db_path, const fs::path& path) {
  const fs::path db = resolved_name(db_path);
  Registered d{db_path, db.parent_path(), db.filename().string(), {}};
  return is_family_of(d, path, resolved_name(path), identity_of(path), false);
}

bool is_protected_file(const fs::path& path) {
  const fs::path resolved = resolved_name(path);
  const auto id = identity_of(path);
  std::error_code ec;
  // The last link is not followed, so a dangling link counts as existing. In the backup folder,
  // what is already there is protected, while a name not yet taken stays open for new files.
  const bool exists = fs::exists(fs::symlink_status(path, ec));
  std::lock_guard g(registry().mutex);
  for (const auto& d : registry().databases) {
    if (is_family_of(d, path, resolved, id)) return true;
    if (exists && resolved.parent_path() == d.backups) return true;
  }
  for (const auto& used : registry().in_use) {
    if (resolved == used) return true;
    // The name test above misses a link to a file in use; the identity finds it, provided both can
    // be examined.
    if (id && identity_of(used) == id) return true;
  }
  return false;
}

Status check_user_target(const fs::path& target) {
  if (!target.is_absolute() || target.filename().empty()) return fail(invariant(std::string(kPathNotAbsolute)));
  if (is_protected_file(target)) return fail(invariant(std::string(kTargetProtected)));
  struct stat s {};
  // lstat looks at the name itself, so a link is refused, not followed. A missing target is fine,
  // since the commit creates it; other errors are reported.
  if (::lstat(target.c_str(), &s) == 0) {
    if (!S_ISREG(s.st_mode)) return fail(invariant(std::string(kTargetNotFile)));
  } else if (errno != ENOENT) {
    return fail(errno_error(errno));
  }
  return {};
}

// The source stops being pending, so its destructor does not unlink the temporary file the new
// object now owns.
StagedUserFile::StagedUserFile(StagedUserFile&& o) noexcept
    : target_(std::move(o.target_)), temp_(std::move(o.temp_)), pending_(std::exchange(o.pending_, false)) {}

StagedUserFile::~StagedUserFile() {
  if (pending_) ::unlink(temp_.c_str());
}

Result<StagedUserFile> StagedUserFile::stage_with(const fs::path& target,
                                                  const std::function<Status(const fs::path&)>& fill, mode_t mode) {
  if (auto r = check_user_target(target); !r) return fail(r.error());
  const fs::path folder = target.parent_path();
  {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(AppError::io(ec.message()));
  }
  fs::path temp;
  int fd = -1;
  // O_EXCL makes the open fail on an existing name, so no other file is overwritten. That failure
  // alone leads to a new random name, up to eight tries.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = folder / ("." + target.filename().string() + "." + random_suffix() + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return fail(errno_error(errno));
  }
  if (fd < 0) return fail(errno_error(EEXIST));
  ::close(fd);
  // From here the object owns the temporary file, and an early return removes it. The descriptor
  // is closed beforehand because fill works by path.
  StagedUserFile staged(target, temp);
  if (auto r = fill(temp); !r) return fail(r.error());
  // The filler may have replaced the file by name: only a regular file is flushed and kept.
  struct stat s {};
  if (::lstat(temp.c_str(), &s) != 0) return fail(errno_error(errno));
  if (!S_ISREG(s.st_mode)) return fail(invariant(std::string(kTargetNotFile)));
  if (auto r = sync_file(temp); !r) return fail(r.error());
  return staged;
}

Result<StagedUserFile> StagedUserFile::stage(const fs::path& target, std::string_view bytes, mode_t mode) {
  return stage_with(
      target,
      [&](const fs::path& temp) -> Status {
        int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return fail(errno_error(errno));
        Status written = write_all(fd, bytes);
        // close can report a late write error; it counts only if writing succeeded, so the first
        // error is kept.
        if (::close(fd) != 0 && written) written = fail(errno_error(errno));
        return written;
      },
      mode);
}

Status StagedUserFile::commit() {
  if (!pending_) return fail(AppError::io("the file was already written"));
  if (auto r = check_user_target(target_); !r) return r;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno_error(errno));
  // Cleared only after the rename: on failure the temporary file stays pending, to be committed
  // again or removed by the destructor.
  pending_ = false;
  (void)sync_folder(target_.parent_path());
  return {};
}

namespace {
AppError name_taken() { return invariant(std::string(kTargetExists)); }

// Gives `from` the name `to` unless a file holds it: an exclusive rename where the file system
// has one, else a second name made exclusively, else (a file system with neither) a look first.
Status rename_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return fail(name_taken());
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail(errno_error(errno));
  // link fails when the name exists, which gives the same exclusiveness; removing the old name
  // then completes the move.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return {};
  }
  if (errno == EEXIST) return fail(name_taken());
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return fail(errno_error(errno));
  struct stat s {};
  if (::lstat(to.c_str(), &s) == 0) return fail(name_taken());
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(errno_error(errno));
  return {};
}
}  // namespace

Status StagedUserFile::commit_as_new() {
  if (!pending_) return fail(AppError::io("the file was already written"));
  if (auto r = check_user_target(target_); !r) return r;
  // An existing regular file passes the check above but is refused here with kTargetExists, and
  // the staged file remains pending.
  if (auto r = rename_without_replacing(temp_, target_); !r) return r;
  pending_ = false;
  (void)sync_folder(target_.parent_path());
  return {};
}

Status write_user_file(const fs::path& target, std::string_view bytes, mode_t mode) {
  auto staged = StagedUserFile::stage(target, bytes, mode);
  if (!staged) return fail(staged.error());
  return staged->commit();
}

Result<OpenedUserFile> OpenedUserFile::open(const fs::path& path) {
  if (!path.is_absolute()) return fail(invariant(std::string(kPathNotAbsolute)));
  return open_own(path);
}

Result<OpenedUserFile> OpenedUserFile::open_own(const fs::path& path) {
  // Looked at before it is opened: a device is never opened at all.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return fail(errno_error(errno));
  if (!S_ISREG(before.st_mode)) return fail(invariant(std::string(kSourceNotFile)));
  // O_NONBLOCK keeps the open from waiting should a pipe have taken the name since the look; it is
  // cleared again below.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(errno_error(errno));
  OpenedUserFile opened(fd, 0);
  struct stat now {};
  if (::fstat(fd, &now) != 0) return fail(errno_error(errno));
  // Device and inode must match the earlier look, or the name was switched between the two calls.
  if (!S_ISREG(now.st_mode) || now.st_dev != before.st_dev || now.st_ino != before.st_ino)
    return fail(invariant(std::string(kSourceNotFile)));
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  opened.size_ = static_cast<uint64_t>(now.st_size);
  opened.modified_ = static_cast<int64_t>(now.st_mtime);
  return opened;
}

Result<std::string> OpenedUserFile::read_up_to(uint64_t limit) const {
  std::string bytes;
  // The extra byte lets the end show without growing. For size 10 and limit 100 the buffer is 11:
  // one read may bring 10, the next returns 0 and ends the loop. A file that has grown fills it,
  // and the buffer goes to 23. Contents beyond the limit are cut off without an error.
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(size_ + 1, limit)));
  size_t got = 0;
  while (got < limit) {
    if (got == bytes.size()) bytes.resize(static_cast<size_t>(std::min<uint64_t>(uint64_t{bytes.size()} * 2 + 1, limit)));
    ssize_t r = ::pread(fd_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(errno_error(errno));
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  bytes.resize(got);
  return bytes;
}

Result<std::pair<std::string, uint64_t>> OpenedUserFile::sha256() const {
  crypto_hash_sha256_state hash;
  crypto_hash_sha256_init(&hash);
  uint64_t size = 0;
  std::vector<unsigned char> chunk(size_t{1} << 16);
  for (;;) {
    ssize_t r = ::pread(fd_, chunk.data(), chunk.size(), static_cast<off_t>(size));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(errno_error(errno));
    if (r == 0) break;
    crypto_hash_sha256_update(&hash, chunk.data(), static_cast<unsigned long long>(r));
    // The count doubles as the next offset, so the returned size is that of the bytes hashed, even
    // if the file has grown since it was opened.
    size += static_cast<uint64_t>(r);
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&hash, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return std::pair<std::string, uint64_t>(std::move(text), size);
}

Result<bool> user_file_present(const fs::path& path) {
  struct stat st {};
  // Any failed stat answers false, not just a missing file; a folder or device is an error.
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return fail(invariant(std::string(kSourceNotFile)));
  return true;
}

OpenedUserFile::OpenedUserFile(OpenedUserFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)), size_(o.size_) {}

OpenedUserFile::~OpenedUserFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Opening this path reaches the open file even if its name has since been replaced or removed. It
// holds only within this process and while this object keeps the descriptor.
std::string OpenedUserFile::reopen_path() const { return "/proc/self/fd/" + std::to_string(fd_); }

}  // namespace qm
