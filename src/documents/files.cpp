/*
 * Helpers for document files: staging a PDF through the general user-file writer, testing a
 * target's extension and computing a hex digest.
 */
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

Result<StagedDocumentFile> StagedDocumentFile::stage(const fs::path& target, std::string_view bytes) {
  auto staged = StagedUserFile::stage(target, bytes, 0644);
  if (!staged) return fail(staged.error());
  return StagedDocumentFile(std::move(*staged));
}

bool has_pdf_extension(std::string_view target) {
  fs::path p{std::string(target)};
  std::string name = p.filename().string();
  auto dot = name.rfind('.');
  // A leading dot alone does not start an extension: ".pdf" is refused, while "a.pdf" and "a.PDF"
  // pass.
  if (dot == std::string::npos || dot == 0) return false;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  // The length test keeps the indexing below in range and refuses longer endings such as "pdfx".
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
    // High half first, so the byte 0x3f becomes "3f"; the 32 digest bytes give 64 lower-case
    // characters.
    out.push_back(digits[md[i] >> 4]);
    out.push_back(digits[md[i] & 15]);
  }
  return out;
}

}  // namespace qm
