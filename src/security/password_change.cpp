#include "security/password_change.h"

#include "base/clock.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

Result<Sidecar> read_live_sidecar(const fs::path& db_path) {
  auto sidecar = read_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  if (!*sidecar) return fail(invariant("NOT_ENCRYPTED"));
  return std::move(**sidecar);
}

}  // namespace

Status rewrap_password(Sidecar& sidecar, const SecretKey& data_key, std::string_view new_password) {
  if (auto r = check_password_length(new_password); !r) return r;
  auto wrapped = wrap_data_key(data_key, new_password, sidecar.kdf);
  if (!wrapped) return fail(wrapped.error());
  sidecar.password = std::move(*wrapped);
  sidecar.updated_at = now_timestamp();
  return {};
}

Status change_password_in_key_file(const fs::path& db_path, std::string_view current_password,
                                   std::string_view new_password) {
  auto sidecar = read_live_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  // The data key lives in `key` alone and is wiped when it goes, on every path.
  auto key = unwrap_data_key(sidecar->password, current_password, sidecar->kdf, "WRONG_PASSWORD");
  if (!key) return fail(key.error());
  if (auto r = rewrap_password(*sidecar, *key, new_password); !r) return r;
  return write_sidecar(db_path, *sidecar);
}

Status recover_in_key_file(const fs::path& db_path, std::string_view typed_code, std::string_view new_password) {
  auto sidecar = read_live_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  if (!sidecar->recovery) return fail(invariant("RECOVERY_CODE_UNAVAILABLE"));
  std::string code = normalize_recovery_code(typed_code);
  auto key = unwrap_data_key(*sidecar->recovery, code, sidecar->kdf, "RECOVERY_CODE_INVALID");
  wipe_text(code);
  if (!key) return fail(key.error());
  if (auto r = rewrap_password(*sidecar, *key, new_password); !r) return r;
  return write_sidecar(db_path, *sidecar);
}

Result<std::string> rotate_recovery_in_key_file(const fs::path& db_path, std::string_view password) {
  auto sidecar = read_live_sidecar(db_path);
  if (!sidecar) return fail(sidecar.error());
  auto key = unwrap_data_key(sidecar->password, password, sidecar->kdf, "WRONG_PASSWORD");
  if (!key) return fail(key.error());
  std::string code = generate_recovery_code();
  std::string normalized = normalize_recovery_code(code);
  auto wrapped = wrap_data_key(*key, normalized, sidecar->kdf);
  wipe_text(normalized);
  if (!wrapped) {
    wipe_text(code);
    return fail(wrapped.error());
  }
  sidecar->recovery = std::move(*wrapped);
  sidecar->updated_at = now_timestamp();
  if (auto r = write_sidecar(db_path, *sidecar); !r) {
    wipe_text(code);
    return fail(r.error());
  }
  return code;
}

}  // namespace qm
