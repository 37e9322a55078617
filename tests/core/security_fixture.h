// A plain and an encrypted database made once per suite (making them loads the whole geographic
// reference), with the key file helpers of the security tests.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/opening.h"
#include "security/database_key.h"
#include "security/keyfile.h"
#include "storage/sqlite.h"
#include "test_support.h"

namespace qm::testing {

namespace fs = std::filesystem;

inline const KdfParams kFast{8, 1, 1};
inline const std::string kPassword = "correct horse battery";

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline fs::path with_suffix(const fs::path& p, const char* suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

inline Sidecar sidecar_for(const SecretKey& key, bool pending = false) {
  Sidecar s;
  s.kdf = kFast;
  s.password = *wrap_data_key(key, kPassword, kFast);
  s.pending = pending;
  s.created_at = s.updated_at = "2026-01-01T00:00:00.000Z";
  return s;
}

// One plain and one encrypted database made once for the suite (making them loads the whole
// geographic reference) and copied into each test's folder.
struct Templates {
  TempDir dir;
  fs::path plain, encrypted;
  SecretKey key = SecretKey::random();
  Templates() {
    plain = dir / "plain.db";
    encrypted = dir / "encrypted.db";
    auto p = open_plain_database(plain);
    if (!p) throw std::runtime_error(app_error_to_wire(p.error()));
    p->reset();
    auto conn = sql::Connection::open(encrypted.native());
    if (!conn) throw std::runtime_error(app_error_to_wire(conn.error()));
    RawKeyLiteral lit;
    raw_key_literal(key, lit);
    if (!apply_database_key(conn->get(), lit)) throw std::runtime_error("key");
    auto e = prepare_connection(std::move(*conn), encrypted);
    if (!e) throw std::runtime_error(app_error_to_wire(e.error()));
    e->reset();
  }
};

}  // namespace qm::testing
