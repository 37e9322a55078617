// What the access layer keeps per connection beside the engine: the mark of a connection that met
// a damaged file, and the statements kept for a batch.
#pragma once
#include <sqlite3.h>

#include <memory>
#include <string_view>

namespace qm::sql {

// From now on `db`, a connection to the book's own file, is watched for damage: only on such a
// connection does damage met by the engine (SQLITE_CORRUPT or SQLITE_NOTADB) mark it, and the
// first failure that meets it already answers "DATABASE_DAMAGED". On any other connection (a
// backup being checked, a former installation's file) the engine's error is answered as it came.
// Lasts until the connection is closed.
void watch_for_damage(sqlite3* db);
// A watched connection on which the engine met a damaged file while it ran writes nothing more: from then on every statement that would write, every immediate
// BEGIN and every COMMIT is refused with "DATABASE_DAMAGED", and neither a checkpoint nor the
// close folds the write-ahead log into the file. Reads still run, so that what can be read can be
// exported. The mark lasts until the connection is closed.
bool is_damaged(sqlite3* db);
// Marks `db` damaged, `detail` saying how (the engine's words, or a check's first lines).
void mark_damaged(sqlite3* db, std::string_view detail);

struct StatementPool;

// While alive, the statements prepared on `db` by this thread are kept when they are done with and
// handed out again, reset, to the next preparation of the same text: work that repeats the same
// statements for every row of a batch prepares each of them once. Nests; the innermost serves. A
// cache opened while the innermost one already serves `db` leaves the statements to it (a batch
// that runs a cached operation once per row keeps its statements for the whole batch).
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db);
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  StatementPool& pool() const { return *pool_; }
  StatementCache* outer() const { return outer_; }

 private:
  std::unique_ptr<StatementPool> pool_;
  StatementCache* outer_;
  bool serving_ = false;  // false: an outer cache serves the same connection
};

}  // namespace qm::sql
