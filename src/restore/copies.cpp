#include "restore/copies.h"

#include <algorithm>
#include <cstdint>
#include <future>
#include <string>
#include <system_error>

#include "security/database_key.h"
#include "storage/carry_over.h"
#include "storage/files.h"
#include "storage/sqlite.h"
#include "storage/state.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// The most memory the export keeps pages of its target in.
constexpr int64_t kExportCacheLimitKib = 256 * 1024;

// The target is a new file of our own that nothing else reads until it is verified, flushed by
// the caller and moved in; a failed export is deleted. It needs no rollback journal and no flush
// at each of the export's statements (one per table and per index), and the pages of its indexes,
// filled in the order of their tables' rows, stay in memory (up to the limit above) instead of
// being written out, read back and, encrypted, decrypted again for each row that lands on them.
Status prepare_export_target(sqlite3* source) {
  auto bytes = sql::database_bytes(source);
  if (!bytes) return fail(bytes.error());
  const int64_t kib = std::min(kExportCacheLimitKib, *bytes / 1024 + 2048);
  if (auto r = sql::exec(source, "PRAGMA target.journal_mode = OFF"); !r) return r;
  if (auto r = sql::exec(source, "PRAGMA target.synchronous = OFF"); !r) return r;
  return sql::exec(source, "PRAGMA target.cache_size = " + std::to_string(-kib));
}

}  // namespace

Status export_to_keyed_copy(sqlite3* source, const fs::path& target, const SecretKey* key) {
  return export_to_keyed_copy(source, target, key, [source] { return table_row_counts(source); });
}

Status export_to_keyed_copy(sqlite3* source, const fs::path& target, const SecretKey* key,
                            const std::function<Result<TableCounts>()>& source_counts) {
  // 1. An older file of that name goes first; the export is made into an owner-only file.
  if (path_exists(target)) {
    std::error_code ec;
    fs::remove(target, ec);
    if (ec) return fail(AppError::io(ec.message()));
  }
  if (auto r = create_private_empty_file(target); !r) return r;

  // 2. to 6. The export through an attached target, detached on every path. The key text is a
  // bound value, never part of the statement's text.
  {
    RawKeyLiteral literal;
    if (key) raw_key_literal(*key, literal);
    auto attach = sql::Statement::prepare(source, "ATTACH DATABASE ?1 AS target KEY ?2");
    if (!attach) return fail(attach.error());
    attach->bind(1, target.string());
    // An empty text (not a null) leaves the target plain.
    attach->bind(2, key ? std::string_view(literal.data(), literal.size()) : std::string_view(""));
    if (auto r = attach->run(); !r) return fail(r.error());
  }
  Status exported = [&]() -> Status {
    if (auto r = prepare_export_target(source); !r) return r;
    auto st = sql::Statement::prepare(source, "SELECT sqlcipher_export('target')");
    if (!st) return fail(st.error());
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(AppError::sqlite("sqlcipher_export answered no row"));
    return {};
  }();
  if (auto r = sql::exec(source, "DETACH DATABASE target"); !r) return r;
  if (!exported) return exported;

  // The target's pages go to the disk while it is checked (the check reads them from memory
  // either way), so that the flush its caller makes before the switch finds little left to write.
  auto flushed = std::async(std::launch::async, [&target] { return sync_file(target); });
  Status verified = [&]() -> Status {
    // 7. to 10. (the source's counts are waited for once the copy's integrity check has passed)
    sql::Connection copy;
    if (key) {
      auto keyed = verify_database_key(target, *key);
      if (!keyed) return fail(keyed.error());
      copy = std::move(*keyed);
    } else {
      auto plain = sql::Connection::open(target.native(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
      if (!plain) return fail(plain.error());
      copy = std::move(*plain);
    }
    return verify_copy_against(copy.get(), source_counts);
  }();
  Status synced = flushed.get();
  if (!verified) return verified;
  return synced;
}

}  // namespace qm
