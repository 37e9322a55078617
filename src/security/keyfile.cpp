/*
 * Keeps a database's data key sealed in a JSON record, under a password and optionally under a
 * recovery code. Sealing derives a key-encryption key from the secret and a fresh salt with
 * Argon2id, encrypts the data key under it with ChaCha20-Poly1305 and stores the parts as Base64.
 * Opening derives the same key again, so the salt, nonce and parameters must be the ones used for
 * sealing. Reading refuses missing members, wrong types and repeated names; writing goes through a
 * temporary file that is renamed over the old one.
 */
#include "security/keyfile.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <system_error>
#include <vector>

#include "storage/files.h"
#include "storage/user_files.h"

namespace qm {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The associated data of every seal and every open: fixed for every installation, forever.
constexpr unsigned char kLabel[16] = {'Q', 'u', 'i', 'l', 'l', 'm', 'e', 'r', 'e', '.', 'd', 'a', 't', 'a', 'k', 'y'};
constexpr size_t kSaltBytes = 16;
constexpr size_t kNonceBytes = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_chacha20poly1305_IETF_ABYTES;
// Argon2 itself needs at least 8 KiB for one lane. The upper bound, 1048576 KiB or 1 GiB, limits
// what a record can make the derivation allocate.
constexpr uint32_t kMinMemoryKib = 8;
constexpr uint32_t kMaxMemoryKib = 1048576;
constexpr uint32_t kMaxIterations = 16;
// Thirty-two symbols, so five random bits pick one. I, L and O are absent, which lets
// `normalize_recovery_code` read them as digits without a clash.
constexpr const char* kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

SidecarWriteHook& write_hook() {
  static SidecarWriteHook hook;
  return hook;
}
Status before(SidecarWriteStep step) {
  // An empty std::function tests false, so without a hook the step simply goes ahead.
  if (auto& hook = write_hook()) return hook(step);
  return {};
}

AppError corrupt() { return invariant("SIDECAR_CORRUPT"); }

bool ensure_sodium() {
  // sodium_init returns 1 when the library is already running, hence the test for >= 0. The static
  // keeps the first answer for all later calls.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Bytes overwritten with zeros when they go.
struct WipedBytes {
  // Sized once, at construction: growing the vector would leave an unwiped copy in the memory it
  // gives up.
  std::vector<unsigned char> bytes;
  explicit WipedBytes(size_t n = 0) : bytes(n) {}
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  ~WipedBytes() {
    // A plain memset on memory about to be freed may be optimized away; sodium_memzero is not.
    if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
  }
};

// ---- strict reading of the record ----------------------------------------------------------

std::optional<uint32_t> read_u32(const Json& v) {
  // Tested first because is_number_integer is also true for unsigned values, and a very large one
  // would turn negative as int64_t. Floating-point numbers fail both tests, so 4 is accepted and
  // 4.0 is refused.
  if (v.is_number_unsigned()) {
    uint64_t n = v.get<uint64_t>();
    if (n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(n);
  }
  if (v.is_number_integer()) {
    int64_t n = v.get<int64_t>();
    if (n < 0 || n > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) return std::nullopt;
    return static_cast<uint32_t>(n);
  }
  return std::nullopt;
}

// The pointer leads into `o` and lives no longer than it. A member whose value is JSON null still
// gives a non-null pointer; only an absent one gives nullptr.
const Json* member(const Json& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

std::optional<std::string> required_text(const Json& o, const char* key) {
  const Json* v = member(o, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<uint32_t> required_u32(const Json& o, const char* key) {
  const Json* v = member(o, key);
  if (!v) return std::nullopt;
  return read_u32(*v);
}

// Checks only that the three texts are there. Their Base64 form and sizes are judged when the wrap
// is opened.
std::optional<Wrapped> read_wrapped(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  auto salt = required_text(v, "salt");
  auto nonce = required_text(v, "nonce");
  auto key = required_text(v, "wrappedKey");
  if (!salt || !nonce || !key) return std::nullopt;
  return Wrapped{std::move(*salt), std::move(*nonce), std::move(*key)};
}

std::optional<Sidecar> parse_sidecar(const std::string& text) {
  // The library skips a leading byte-order mark; the format has none.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    return std::nullopt;
  // A member given twice anywhere in the text makes the file ambiguous.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  // Parsing alone would accept a repeated name, so the callback keeps a stack with one set of
  // names for each object still open. In {"a":{"x":1},"b":{"x":2}} the two x fall into different
  // sets and pass; in {"x":1,"x":2} the second insert fails and sets `repeated`.
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
        break;
      default: break;
    }
    // Returning false would drop the value from the parsed result.
    return true;
  };
  // With exceptions off, a syntax error, including extra text after the record, comes back as a
  // discarded value.
  Json j = Json::parse(text, watch, /*allow_exceptions=*/false);
  if (j.is_discarded() || repeated || !j.is_object()) return std::nullopt;

  Sidecar s;
  auto version = required_u32(j, "version");
  if (!version) return std::nullopt;
  s.version = *version;

  const Json* kdf = member(j, "kdf");
  if (!kdf || !kdf->is_object()) return std::nullopt;
  auto memory = required_u32(*kdf, "memoryKib");
  auto iterations = required_u32(*kdf, "iterations");
  auto parallelism = required_u32(*kdf, "parallelism");
  if (!memory || !iterations || !parallelism) return std::nullopt;
  s.kdf = {*memory, *iterations, *parallelism};

  const Json* password = member(j, "password");
  if (!password) return std::nullopt;
  auto pw = read_wrapped(*password);
  if (!pw) return std::nullopt;
  s.password = std::move(*pw);

  // Absent and null both mean that there is no recovery wrap; `sidecar_text` writes null.
  if (const Json* recovery = member(j, "recovery"); recovery && !recovery->is_null()) {
    auto rc = read_wrapped(*recovery);
    if (!rc) return std::nullopt;
    s.recovery = std::move(*rc);
  }
  // May be absent, which leaves the default false, but a null here is refused.
  if (const Json* pending = member(j, "pending")) {
    if (!pending->is_boolean()) return std::nullopt;
    s.pending = pending->get<bool>();
  }
  auto created = required_text(j, "createdAt");
  auto updated = required_text(j, "updatedAt");
  if (!created || !updated) return std::nullopt;
  s.created_at = std::move(*created);
  s.updated_at = std::move(*updated);
  return s;
}

// Far more than any key file holds: a larger file is no key file.
constexpr uint64_t kSidecarReadLimit = uint64_t{1} << 20;

// Reads a whole key file, opened without blocking and only when it is a regular file.
Result<std::string> read_whole(const fs::path& p) {
  auto opened = OpenedUserFile::open_own(p);
  if (!opened) return fail(opened.error());
  return opened->read_up_to(kSidecarReadLimit);
}

// ---- derivation ----------------------------------------------------------------------------

Status check_kdf_params(const KdfParams& kdf) {
  // The numbers may come from a file, so they are bounded before any memory or time is spent on
  // them.
  if (kdf.memory_kib < kMinMemoryKib || kdf.memory_kib > kMaxMemoryKib)
    return fail(invariant("KDF_PARAMS:memory of " + std::to_string(kdf.memory_kib) + " KiB is outside " +
                          std::to_string(kMinMemoryKib) + " to " + std::to_string(kMaxMemoryKib) + " KiB"));
  if (kdf.iterations < 1 || kdf.iterations > kMaxIterations)
    return fail(invariant("KDF_PARAMS:" + std::to_string(kdf.iterations) + " passes is outside 1 to " +
                          std::to_string(kMaxIterations)));
  // crypto_pwhash has no argument for lanes and computes with one, so any other value could not be
  // honoured.
  if (kdf.parallelism != 1)
    return fail(invariant("KDF_PARAMS:" + std::to_string(kdf.parallelism) + " lanes; only 1 lane is supported"));
  return {};
}

// Argon2id v19, 32 bytes, from the secret's UTF-8 bytes and the salt.
Result<SecretKey> derive_kek(std::string_view secret, const unsigned char* salt, size_t salt_size,
                             const KdfParams& kdf) {
  if (auto r = check_kdf_params(kdf); !r) return fail(r.error());
  // crypto_pwhash takes no salt length and reads a fixed 16 bytes; a shorter salt would be read
  // past its end.
  if (salt_size != kSaltBytes)
    return fail(invariant("KDF:salt of " + std::to_string(salt_size) + " bytes; " + std::to_string(kSaltBytes) +
                          " expected"));
  if (secret.size() > crypto_pwhash_PASSWD_MAX) return fail(invariant("KDF:secret too long"));
  if (!ensure_sodium()) return fail(invariant("KDF:the cryptographic library did not start"));
  SecretKey kek;
  // The memory limit is passed in bytes: 131072 KiB becomes 134217728. The bound checked above
  // keeps the product at 2^30 or less.
  if (crypto_pwhash(kek.data(), kek.size(), secret.data(), secret.size(), salt,
                    static_cast<unsigned long long>(kdf.iterations),
                    static_cast<size_t>(kdf.memory_kib) * 1024u, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return fail(invariant("KDF:the derivation failed (not enough memory)"));
  return kek;
}

}  // namespace

// ---- SecretKey -----------------------------------------------------------------------------

SecretKey::SecretKey() = default;
// Moving a std::array copies its bytes, so the source has to be zeroed by hand or each move would
// leave a second key behind.
SecretKey::SecretKey(SecretKey&& o) noexcept : bytes_(o.bytes_) { sodium_memzero(o.bytes_.data(), o.bytes_.size()); }
SecretKey& SecretKey::operator=(SecretKey&& o) noexcept {
  // Without this test a self-move would wipe the key it is meant to keep.
  if (this != &o) {
    bytes_ = o.bytes_;
    sodium_memzero(o.bytes_.data(), o.bytes_.size());
  }
  return *this;
}
SecretKey::~SecretKey() { sodium_memzero(bytes_.data(), bytes_.size()); }
// sodium_memcmp takes the same time wherever the bytes differ, unlike memcmp.
bool SecretKey::operator==(const SecretKey& o) const { return sodium_memcmp(data(), o.data(), size()) == 0; }
SecretKey SecretKey::random() {
  ensure_sodium();
  SecretKey k;
  randombytes_buf(k.data(), k.size());
  return k;
}

void wipe_text(std::string& secret) {
  // Must come before clear(), which resets the length but need not touch the characters.
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

// ---- Base64 --------------------------------------------------------------------------------

std::string base64_encode(const unsigned char* data, size_t size) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: a 16-byte salt takes (16 + 2) / 3 * 4 = 24 characters.
  out.reserve((size + 2) / 3 * 4);
  // Each round packs up to three bytes into 24 bits and emits four symbols, with "=" for a missing
  // byte. The two bytes "Ma" give 0x4D6100 and so "TWE=".
  for (size_t i = 0; i < size; i += 3) {
    uint32_t n = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < size) n |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) n |= data[i + 2];
    out += a[(n >> 18) & 63];
    out += a[(n >> 12) & 63];
    out += i + 1 < size ? a[(n >> 6) & 63] : '=';
    out += i + 2 < size ? a[n & 63] : '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Empty text passes and decodes to an empty string, so callers must check the size they need.
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    size_t symbols = last ? 4 - pad : 4;
    uint32_t n = 0;
    for (size_t k = 0; k < 4; ++k) {
      // Padding places count as zero bits. An "=" anywhere else gets -1 from `value` and refuses
      // the text: in "A===" the padding counts as 2, so the second character is looked up and
      // fails.
      int v = k < symbols ? value(text[i + k]) : 0;
      if (v < 0) return std::nullopt;
      n = (n << 6) | static_cast<uint32_t>(v);
    }
    out += static_cast<char>((n >> 16) & 0xFF);
    if (symbols >= 3) out += static_cast<char>((n >> 8) & 0xFF);
    if (symbols == 4) out += static_cast<char>(n & 0xFF);
    // The bits of the last symbol that carry no byte must be zero.
    if (symbols == 3 && (n & 0xFF) != 0) return std::nullopt;
    // Keeps one spelling for each byte string: "TQ==" decodes to "M", while "TR==" would give the
    // same byte with a bit left over and is refused.
    if (symbols == 2 && (n & 0xFFFF) != 0) return std::nullopt;
  }
  return out;
}

// ---- the key file --------------------------------------------------------------------------

fs::path sidecar_path(const fs::path& db_path) {
  fs::path p = db_path;
  // += appends to the name without a separator and keeps the extension: "a.db" becomes
  // "a.db.security.json".
  p += ".security.json";
  return p;
}

Result<std::optional<Sidecar>> read_sidecar(const fs::path& db_path) {
  const fs::path p = sidecar_path(db_path);
  std::error_code ec;
  auto st = fs::status(p, ec);
  if (ec || !fs::exists(st)) return std::optional<Sidecar>{};
  auto text = read_whole(p);
  if (!text) return fail(text.error());
  auto s = parse_sidecar(*text);
  if (!s) return fail(corrupt());
  return std::optional<Sidecar>(std::move(*s));
}

nlohmann::ordered_json wrapped_to_json(const Wrapped& w) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["salt"] = w.salt;
  o["nonce"] = w.nonce;
  o["wrappedKey"] = w.wrapped_key;
  return o;
}

Result<std::string> sidecar_text(const Sidecar& s) {
  // ordered_json keeps the order of insertion, so the members appear in the file as they are
  // assigned here.
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["version"] = s.version;
  nlohmann::ordered_json kdf = nlohmann::ordered_json::object();
  kdf["memoryKib"] = s.kdf.memory_kib;
  kdf["iterations"] = s.kdf.iterations;
  kdf["parallelism"] = s.kdf.parallelism;
  o["kdf"] = std::move(kdf);
  o["password"] = wrapped_to_json(s.password);
  o["recovery"] = s.recovery ? wrapped_to_json(*s.recovery) : nlohmann::ordered_json(nullptr);
  o["pending"] = s.pending;
  o["createdAt"] = s.created_at;
  o["updatedAt"] = s.updated_at;
  try {
    // The strict handler throws on text that is not valid UTF-8 instead of replacing it; the catch
    // turns that into an error result.
    return o.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const std::exception& e) {
    return fail(AppError::json(e.what()));
  }
}

Status write_sidecar(const fs::path& db_path, const Sidecar& s) {
  auto text = sidecar_text(s);
  if (!text) return fail(text.error());
  const fs::path target = sidecar_path(db_path);
  fs::path temp = target;
  // Same folder, hence normally the same file system, which a rename needs to replace the target
  // in one step.
  temp += ".tmp";
  if (auto r = before(SidecarWriteStep::WriteTemporary); !r) return r;
  // The content is flushed before the rename; otherwise a crash could leave the final name on an
  // incomplete file.
  if (auto r = write_file_flushed(temp, *text, 0600); !r) return r;
  if (auto r = before(SidecarWriteStep::Rename); !r) return r;
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) return fail(AppError::io(ec.message()));
  if (auto r = before(SidecarWriteStep::SyncFolder); !r) return r;
  // The new name is an entry in the folder, so the folder is flushed too for the rename to outlast
  // a power cut.
  return sync_folder(target.parent_path());
}

void set_sidecar_write_hook(SidecarWriteHook hook) { write_hook() = std::move(hook); }

// ---- wraps ---------------------------------------------------------------------------------

Result<Wrapped> wrap_data_key(const SecretKey& data_key, std::string_view secret, const KdfParams& kdf) {
  if (!ensure_sodium()) return fail(invariant("WRAP"));
  unsigned char salt[kSaltBytes];
  unsigned char nonce[kNonceBytes];
  // A fresh salt gives every wrap its own key-encryption key, even when the same password is used
  // again.
  randombytes_buf(salt, sizeof salt);
  randombytes_buf(nonce, sizeof nonce);
  auto kek = derive_kek(secret, salt, sizeof salt, kdf);
  if (!kek) return fail(kek.error());
  // The 32 key bytes are followed by the 16-byte tag: 48 bytes, or 64 Base64 characters.
  unsigned char sealed[kDataKeyBytes + kTagBytes];
  unsigned long long sealed_size = 0;
  // The label is authenticated but not stored, so opening must supply the same 16 bytes or the tag
  // does not match.
  if (crypto_aead_chacha20poly1305_ietf_encrypt(sealed, &sealed_size, data_key.data(), data_key.size(), kLabel,
                                                sizeof kLabel, nullptr, nonce, kek->data()) != 0 ||
      sealed_size != sizeof sealed)
    return fail(invariant("WRAP"));
  return Wrapped{base64_encode(salt, sizeof salt), base64_encode(nonce, sizeof nonce),
                 base64_encode(sealed, sizeof sealed)};
}

Result<SecretKey> unwrap_data_key(const Wrapped& w, std::string_view secret, const KdfParams& kdf,
                                  std::string_view failure_code) {
  auto salt = base64_decode(w.salt);
  if (!salt) return fail(corrupt());
  auto nonce = base64_decode(w.nonce);
  if (!nonce) return fail(corrupt());
  auto sealed = base64_decode(w.wrapped_key);
  if (!sealed) return fail(corrupt());
  // The decryption call takes no nonce length and reads 12 bytes, so the size is settled here,
  // ahead of the costly derivation.
  if (nonce->size() != kNonceBytes) return fail(corrupt());
  auto kek = derive_kek(secret, reinterpret_cast<const unsigned char*>(salt->data()), salt->size(), kdf);
  if (!kek) return fail(kek.error());
  // Guards the unsigned subtraction below: 10 - 16 would wrap to an enormous size.
  if (sealed->size() < kTagBytes) return fail(invariant(failure_code));
  // Sized from the sealed text rather than from the expected key length, so that a seal of another
  // length cannot overrun it.
  WipedBytes opened(sealed->size() - kTagBytes);
  unsigned long long opened_size = 0;
  // A tag that does not match cannot tell a wrong secret from altered ciphertext, so both end in
  // the caller's `failure_code`.
  if (crypto_aead_chacha20poly1305_ietf_decrypt(opened.bytes.data(), &opened_size, nullptr,
                                                reinterpret_cast<const unsigned char*>(sealed->data()),
                                                sealed->size(), kLabel, sizeof kLabel,
                                                reinterpret_cast<const unsigned char*>(nonce->data()),
                                                kek->data()) != 0)
    return fail(invariant(failure_code));
  // The seal has opened, so the secret was right; a wrong length is blamed on the record.
  if (opened_size != kDataKeyBytes) return fail(corrupt());
  SecretKey key;
  std::memcpy(key.data(), opened.bytes.data(), kDataKeyBytes);
  return key;
}

// ---- password rule and recovery code -------------------------------------------------------

Status check_password_length(std::string_view password) {
  int64_t scalars = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "é", the bytes C3 A9,
  // counts once.
  for (unsigned char c : password)
    if ((c & 0xC0) != 0x80) ++scalars;
  if (scalars < kMinPasswordChars) return fail(invariant("PASSWORD_TOO_SHORT"));
  return {};
}

std::string generate_recovery_code() {
  ensure_sodium();
  unsigned char bytes[40];
  randombytes_buf(bytes, sizeof bytes);
  std::string code;
  // 40 symbols and 7 dashes. Reserving them at once keeps growth from leaving part of the code in
  // an abandoned buffer.
  code.reserve(47);
  for (size_t i = 0; i < sizeof bytes; ++i) {
    if (i && i % 5 == 0) code += '-';
    // 256 is a multiple of 32, so the low five bits are evenly spread; 40 symbols carry 200 random
    // bits.
    code += kAlphabet[bytes[i] & 31];
  }
  sodium_memzero(bytes, sizeof bytes);
  return code;
}

// The derivation works on exact bytes, so a code must pass through here both before it is sealed
// and after it is typed. "abcde-o1l" becomes "ABCDE011".
std::string normalize_recovery_code(std::string_view typed) {
  std::string out;
  out.reserve(typed.size());
  for (char c : typed) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    bool kept = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!kept) continue;
    // Runs after the change to upper case, so a typed "l" or "i" is covered as well.
    if (c == 'I' || c == 'L') c = '1';
    if (c == 'O') c = '0';
    out += c;
  }
  return out;
}

}  // namespace qm
