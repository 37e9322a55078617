#include "documents/files.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

namespace qm {

namespace fs = std::filesystem;

namespace {

AppError io_error(const std::string& what, int err) { return AppError::io(what + ": " + std::strerror(err)); }

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string random_suffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  auto v = gen();
  for (int i = 0; i < 12; ++i, v >>= 4) s.push_back(digits[v & 15]);
  return s;
}

}  // namespace

StagedDocumentFile::StagedDocumentFile(StagedDocumentFile&& o) noexcept
    : target_(std::move(o.target_)), temp_(std::move(o.temp_)), pending_(std::exchange(o.pending_, false)) {}

StagedDocumentFile::~StagedDocumentFile() {
  if (!pending_) return;
  std::error_code ec;
  fs::remove(temp_, ec);
}

Result<StagedDocumentFile> StagedDocumentFile::stage(const fs::path& target, std::string_view bytes) {
  fs::path folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(AppError::io(ec.message()));
  }
  // A folder in the target's place would refuse the rename only after the register is committed.
  if (std::error_code ec; fs::is_directory(target, ec)) return fail(io_error(target.string(), EISDIR));
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = folder / ("." + target.filename().string() + "." + random_suffix() + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return fail(io_error(temp.string(), errno));
  }
  if (fd < 0) return fail(io_error(temp.string(), EEXIST));
  StagedDocumentFile staged(target, temp);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(io_error(temp.string(), err));
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return fail(io_error(temp.string(), err));
  }
  if (::close(fd) != 0) return fail(io_error(temp.string(), errno));
  return staged;
}

Status StagedDocumentFile::commit() {
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) return fail(AppError::io(ec.message()));
  pending_ = false;
  sync_folder(target_.parent_path());
  return {};
}

bool has_pdf_extension(std::string_view target) {
  fs::path p{std::string(target)};
  std::string name = p.filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  if (ext.size() != 3) return false;
  static constexpr char want[] = "pdf";
  for (size_t i = 0; i < 3; ++i) {
    char c = ext[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char md[crypto_hash_sha256_BYTES];
  const unsigned int len = crypto_hash_sha256_BYTES;
  crypto_hash_sha256(md, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(digits[md[i] >> 4]);
    out.push_back(digits[md[i] & 15]);
  }
  return out;
}

}  // namespace qm
