/*
 * Turns a data key into the engine's raw-key text, hands it to a connection and proves it by
 * reading the schema. `verify_database_key` runs the whole path: open, spell out the key, apply
 * it, query. The connection reaches the caller only when that query succeeds.
 */
#include "security/database_key.h"

#include <sodium.h>

#include "storage/state.h"

namespace qm {

RawKeyLiteral::~RawKeyLiteral() { sodium_memzero(text_.data(), text_.size()); }

bool is_database_encrypted(const std::filesystem::path& db_path) { return path_exists(sidecar_path(db_path)); }

void raw_key_literal(const SecretKey& key, RawKeyLiteral& out) {
  static const char* hex = "0123456789abcdef";
  char* p = out.data();
  *p++ = 'x';
  *p++ = '\'';
  // High digit first: the byte 0x3A becomes "3" and then "a".
  for (size_t i = 0; i < key.size(); ++i) {
    *p++ = hex[key.data()[i] >> 4];
    *p++ = hex[key.data()[i] & 0xF];
  }
  *p = '\'';
}

Status apply_database_key(sqlite3* db, const RawKeyLiteral& literal) {
  int rc = sqlite3_key_v2(db, "main", literal.data(), static_cast<int>(literal.size()));
  if (rc != SQLITE_OK) return fail(sql::error_of(db, rc));
  return {};
}

Result<sql::Connection> verify_database_key(const std::filesystem::path& db_path, const SecretKey& key, int flags) {
  auto conn = sql::Connection::open(db_path.native(), flags);
  if (!conn) return fail(conn.error());
  {
    // The inner scope ends the literal's life, so the key text is zeroed before the schema is
    // read.
    RawKeyLiteral literal;
    raw_key_literal(key, literal);
    if (auto r = apply_database_key(conn->get(), literal); !r) return fail(r.error());
  }
  // The count is not looked at: reading the schema at all proves the key.
  auto n = sql::query_int(conn->get(), "SELECT count(*) FROM sqlite_master");
  if (!n) {
    conn->close();
    return fail(invariant("WRONG_PASSWORD"));
  }
  return std::move(*conn);
}

}  // namespace qm
