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
  std::string name = target.filename().string();
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (auto a : allowed)
      if (ext == a) return {};
  }
  return fail(invariant("TEXT_TARGET_EXTENSION"));
}

StagedFile::StagedFile(StagedFile&& o) noexcept
    : target_(std::move(o.target_)), temp_(std::move(o.temp_)), done_(std::exchange(o.done_, true)) {}

StagedFile::~StagedFile() {
  if (!done_) ::unlink(temp_.c_str());
}

Status StagedFile::commit() {
  if (done_) return fail(AppError::io("the file was already written"));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(io_errno(errno));
  done_ = true;
  return {};
}

Result<StagedFile> stage_text_file(const std::filesystem::path& target, std::string_view bytes) {
  std::filesystem::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(AppError::io(ec.message()));
  }
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(invariant("TEXT_TARGET_NOT_FILE"));
  } else if (errno != ENOENT) {
    return fail(io_errno(errno));
  }

  StagedFile f;
  f.target_ = target;
  std::string suffix = new_id().substr(0, 8);
  f.temp_ = target;
  f.temp_ += ".tmp-" + suffix;
  int fd = ::open(f.temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail(io_errno(errno));
  f.done_ = false;  // from here on the temporary file exists and is removed on failure
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(io_errno(err));
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return fail(io_errno(err));
  }
  if (::close(fd) != 0) return fail(io_errno(errno));
  return f;
}

Result<uint64_t> write_text_file(const std::filesystem::path& target, std::string_view text) {
  if (auto r = check_text_target_extension(target, {"csv", "txt", "tsv"}); !r) return fail(r.error());
  auto staged = stage_text_file(target, text);
  if (!staged) return fail(staged.error());
  if (auto r = staged->commit(); !r) return fail(r.error());
  return static_cast<uint64_t>(text.size());
}

}  // namespace qm
