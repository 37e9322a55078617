// The key file beside an encrypted database: its name, its record, strict reading and safe
// writing, and the sealing of the data key under a password or a recovery code.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace qm {

inline constexpr size_t kDataKeyBytes = 32;
inline constexpr int64_t kMinPasswordChars = 10;

// 32 secret bytes (the data key or a key-encryption key), overwritten with zeros when dropped
// or moved from; never copied.
class SecretKey {
 public:
  SecretKey();
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  SecretKey(SecretKey&& o) noexcept;
  SecretKey& operator=(SecretKey&& o) noexcept;
  ~SecretKey();
  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  static constexpr size_t size() { return kDataKeyBytes; }
  bool operator==(const SecretKey& o) const;
  // A fresh key from the system random source.
  static SecretKey random();

 private:
  std::array<unsigned char, kDataKeyBytes> bytes_{};
};

// Argon2id parameters of every derivation made for one key file.
struct KdfParams {
  uint32_t memory_kib = 131072;
  uint32_t iterations = 4;
  uint32_t parallelism = 1;
  bool operator==(const KdfParams&) const = default;
};

// One sealed copy of the data key: Base64 of salt, nonce and ciphertext followed by its tag.
struct Wrapped {
  std::string salt;
  std::string nonce;
  std::string wrapped_key;
  bool operator==(const Wrapped&) const = default;
};

struct Sidecar {
  uint32_t version = 1;
  KdfParams kdf;
  Wrapped password;
  std::optional<Wrapped> recovery;
  bool pending = false;
  std::string created_at;
  std::string updated_at;
  bool operator==(const Sidecar&) const = default;
};

// The key file of a database: its full file name followed by ".security.json", same folder.
std::filesystem::path sidecar_path(const std::filesystem::path& db_path);
inline std::filesystem::path key_file_path(const std::filesystem::path& db_path) { return sidecar_path(db_path); }

// None when no key file is there; "IO:" when it exists but cannot be read; "SIDECAR_CORRUPT"
// when its content is not exactly one valid record.
Result<std::optional<Sidecar>> read_sidecar(const std::filesystem::path& db_path);
// Replaces the key file as a whole (temporary file, flushed, renamed over it, folder flushed);
// any failure leaves the previous key file as it was. The files have mode 0600.
Status write_sidecar(const std::filesystem::path& db_path, const Sidecar& sidecar);
// The text `write_sidecar` writes.
Result<std::string> sidecar_text(const Sidecar& sidecar);
nlohmann::ordered_json wrapped_to_json(const Wrapped& w);

// Seals `data_key` under a key derived from `secret`, with a fresh salt and nonce.
Result<Wrapped> wrap_data_key(const SecretKey& data_key, std::string_view secret, const KdfParams& kdf);
// Opens a wrap; `failure_code` ("WRONG_PASSWORD", "RECOVERY_CODE_INVALID") when the seal does not open.
Result<SecretKey> unwrap_data_key(const Wrapped& w, std::string_view secret, const KdfParams& kdf,
                                  std::string_view failure_code);

// At least ten Unicode scalar values, else "PASSWORD_TOO_SHORT".
Status check_password_length(std::string_view password);
// 40 symbols of Crockford's base-32 in 8 groups of 5 joined by "-".
std::string generate_recovery_code();
// The symbols alone, upper case, I and L read as 1 and O as 0; everything else dropped.
std::string normalize_recovery_code(std::string_view typed);

// Overwrites a secret text (a password, a recovery code) with zeros and empties it.
void wipe_text(std::string& secret);

// Strict Base64 (standard alphabet, canonical "=" padding, zero unused bits).
std::string base64_encode(const unsigned char* data, size_t size);
std::optional<std::string> base64_decode(std::string_view text);

// Test seam: the file steps of `write_sidecar`. A hook, when set, runs before each step; an
// error it returns makes that step fail as if the system had refused it.
enum class SidecarWriteStep { WriteTemporary, Rename, SyncFolder };
using SidecarWriteHook = std::function<Status(SidecarWriteStep)>;
void set_sidecar_write_hook(SidecarWriteHook hook);

}  // namespace qm
