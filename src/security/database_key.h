// Keying a database connection with the data key, and the proof that the key opens the file.
#pragma once
#include <sqlite3.h>

#include <array>
#include <filesystem>

#include "base/error.h"
#include "security/keyfile.h"
#include "storage/sqlite.h"

namespace qm {

// The engine's raw-key form of a data key: "x'", 64 lower-case hexadecimal digits, "'"
// (67 characters, no terminator). Overwritten with zeros when dropped.
class RawKeyLiteral {
 public:
  static constexpr size_t kSize = 3 + 2 * kDataKeyBytes;
  RawKeyLiteral() = default;
  RawKeyLiteral(const RawKeyLiteral&) = delete;
  RawKeyLiteral& operator=(const RawKeyLiteral&) = delete;
  ~RawKeyLiteral();
  const char* data() const { return text_.data(); }
  char* data() { return text_.data(); }
  static constexpr size_t size() { return kSize; }

 private:
  std::array<char, kSize> text_{};
};

// Open flags of an existing database: read-write, never created, no URI names, no per-connection
// mutex (the Db mutex guards the connection).
inline constexpr int kOpenExistingFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

// True when the key file exists beside the database (its metadata can be read).
bool is_database_encrypted(const std::filesystem::path& db_path);
void raw_key_literal(const SecretKey& key, RawKeyLiteral& out);
// Hands the literal to the engine as the connection's key (never through SQL text).
Status apply_database_key(sqlite3* db, const RawKeyLiteral& literal);
// Opens the file with `flags`, keys it and reads the schema: an open or keying failure is the
// database error, a key that does not open the file "WRONG_PASSWORD".
Result<sql::Connection> verify_database_key(const std::filesystem::path& db_path, const SecretKey& key,
                                            int flags = kOpenExistingFlags);

}  // namespace qm
