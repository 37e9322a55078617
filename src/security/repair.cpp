#include "security/repair.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include "security/keyfile.h"
#include "storage/carry_over.h"
#include "storage/files.h"

namespace qm {

namespace fs = std::filesystem;

namespace {
fs::path beside(const fs::path& db_path, const char* suffix) {
  fs::path p = db_path;
  p += suffix;
  return p;
}
}  // namespace

fs::path incoming_key_file_path(const fs::path& db_path) { return beside(db_path, ".security.json.new"); }
fs::path staged_restore_path(const fs::path& db_path) { return beside(db_path, ".restoring"); }

std::mutex& database_swap_mutex() {
  static std::mutex m;
  return m;
}

namespace {
Status settle_interrupted_restore(const fs::path& db_path) {
  const fs::path incoming = incoming_key_file_path(db_path);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(incoming, ec))) return {};
  const fs::path staged = staged_restore_path(db_path);
  if (fs::exists(fs::symlink_status(staged, ec))) {
    // The staged copy was never moved in: the database and its own key file are the old ones.
    std::error_code removed;
    fs::remove(incoming, removed);
    if (removed) return fail(AppError::io(removed.message()));
    std::error_code ignored;
    fs::remove(staged, ignored);
    fs::remove(sidecar_path(staged), ignored);
    remove_side_files(staged);
    return sync_folder(db_path.parent_path());
  }
  // The restored file is in place: its key file takes the place of the old one.
  if (auto r = sync_file(incoming); !r) return r;
  std::error_code moved;
  fs::rename(incoming, sidecar_path(db_path), moved);
  if (moved) return fail(AppError::io(moved.message()));
  std::error_code ignored;
  fs::remove(sidecar_path(staged), ignored);
  return sync_folder(db_path.parent_path());
}
}  // namespace

bool has_plaintext_header(const fs::path& db_path) {
  static constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  std::ifstream in(db_path, std::ios::binary);
  if (!in) return false;
  char head[16];
  if (!in.read(head, sizeof head)) return false;
  return std::memcmp(head, kHeader, sizeof head) == 0;
}

Result<bool> reconcile_encryption_swap(const fs::path& db_path) {
  if (auto r = settle_interrupted_restore(db_path); !r) return fail(r.error());
  auto sidecar = read_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  if (!*sidecar) return false;

  // Without its database the key file is the only trace of the data: it is kept, and the
  // database is never recreated empty under it.
  std::error_code ec;
  auto st = fs::status(db_path, ec);
  if (ec || !fs::exists(st)) return fail(invariant("DATABASE_MISSING"));

  if (has_plaintext_header(db_path)) {
    // Pending: an encryption stopped before its encrypted file replaced the database. Not
    // pending: a decryption stopped after its plaintext file replaced the database.
    std::error_code ignored;
    fs::remove(beside(db_path, (*sidecar)->pending ? ".encrypting" : ".decrypting"), ignored);
    std::error_code removed;
    fs::remove(sidecar_path(db_path), removed);
    if (removed) return fail(AppError::io(removed.message()));
    return false;
  }
  if ((*sidecar)->pending) {
    Sidecar settled = **sidecar;
    settled.pending = false;
    if (auto r = write_sidecar(db_path, settled); !r) return fail(r.error());
  }
  return true;
}

}  // namespace qm
