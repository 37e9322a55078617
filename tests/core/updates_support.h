// Signed packages for the update tests: a minisign key pair, signatures in the standard file
// format (base64-encoded as the manifest carries them), and small tar.gz archives.
#pragma once
#include <sodium.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::testing {

// The encoded-length macro counts the terminating NUL that libsodium writes, so the string is cut
// back at the end: 3 bytes reserve 5 characters and return 4.
inline std::string b64(std::string_view bin) {
  std::string out(sodium_base64_ENCODED_LEN(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bin.data()), bin.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Four base64 characters give at most three bytes, so a buffer as long as the text is enough. No
// characters are skipped, so the text must be one unbroken base64 run.
inline std::string unb64(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &len,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

struct MinisignKey {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  std::string id;

  // Each key pair is fresh, but the id is just one byte repeated eight times: two keys made with
  // the same byte share an id and still fail each other's signatures.
  explicit MinisignKey(char id_byte = 'k') : id(8, id_byte) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    crypto_sign_keypair(pk, sk);
  }
  std::string public_key_b64() const {
    // 2 + 8 + 32 = 42 bytes, encoded once for the key line; the two-line text is then encoded
    // again as a whole.
    std::string key = "Ed" + id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    return b64("untrusted comment: minisign public key " + id + "\n" + b64(key) + "\n");
  }
  std::string detached(std::string_view message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }
  // The signature file of `data` with its trusted comment; `algorithm` "ED" signs the BLAKE2b-512
  // digest, "Ed" the data itself (the legacy form).
  std::string sign(std::string_view data, const std::string& trusted, const std::string& algorithm = "ED") const {
    std::string sig;
    if (algorithm == "ED") {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
      sig = detached(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
    } else {
      // Any tag other than "ED" lands here and is still copied as given into the signature line.
      sig = detached(data);
    }
    // Covers the 64 raw signature bytes followed directly by the comment text, so changing either
    // one invalidates it.
    std::string global = detached(sig + trusted);
    return b64("untrusted comment: signature from minisign secret key\n" + b64(algorithm + id + sig) +
               "\ntrusted comment: " + trusted + "\n" + b64(global) + "\n");
  }
};

struct TarEntry {
  std::string name;
  std::string data;
  char type = '0';
  unsigned mode = 0644;
};

inline std::string gzip(std::string_view data) {
  z_stream z{};
  // Adding 16 to the window bits selects a gzip wrapper instead of a zlib one.
  deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the settings above, so it comes after the init; with that much room a
  // single Z_FINISH call completes the stream.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string tar_gz(const std::vector<TarEntry>& entries) {
  std::string tar;
  for (const auto& e : entries) {
    char h[512] = {};
    // Names are cut at 99 characters, as the ustar prefix field stays empty.
    std::snprintf(h, 100, "%s", e.name.c_str());
    std::snprintf(h + 100, 8, "%07o", e.mode);
    std::snprintf(h + 108, 8, "%07o", 0u);
    std::snprintf(h + 116, 8, "%07o", 0u);
    std::snprintf(h + 124, 12, "%011o", static_cast<unsigned>(e.data.size()));
    std::snprintf(h + 136, 12, "%011o", 0u);
    h[156] = e.type;
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    // The checksum is taken with its own field read as spaces, so this and the sum must follow
    // every other header field.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    tar.append(h, 512);
    tar += e.data;
    // 1000 bytes get 24 of padding; the outer modulo keeps empty or exact multiples of 512 from
    // gaining a whole extra block.
    tar.append((512 - e.data.size() % 512) % 512, '\0');
  }
  // Two zero blocks mark the end of the archive.
  tar.append(1024, '\0');
  return gzip(tar);
}

}  // namespace qm::testing
