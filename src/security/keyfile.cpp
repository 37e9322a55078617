#include "security/keyfile.h"

namespace qm {

std::filesystem::path key_file_path(const std::filesystem::path& db_path) {
  std::filesystem::path p = db_path;
  p += ".security.json";
  return p;
}

bool is_database_encrypted(const std::filesystem::path& db_path) {
  return path_exists(key_file_path(db_path));
}

// The repair of an interrupted encryption change comes with the encryption commands; until
// they exist no change can be interrupted, so the answer is whether the key file is there.
Result<bool> reconcile_encryption_swap(const std::filesystem::path& db_path) {
  return is_database_encrypted(db_path);
}

// Unwrapping the data key belongs to the encryption commands, which this build does not have
// yet: an encrypted database is refused with an explicit code rather than a wrong answer.
Result<std::unique_ptr<Db>> open_encrypted_database(const std::filesystem::path& db_path, const std::string&) {
  if (!is_database_encrypted(db_path)) return fail(invariant("NOT_ENCRYPTED"));
  return fail(invariant("ENCRYPTION_UNAVAILABLE"));
}

}  // namespace qm
