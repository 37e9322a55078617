/* The bare reference of a start: a process that opens the database file with the same engine and
 * open flags as the program, answers one query on it and ends, printing the answer. Linked with
 * the engine alone, so that what it costs is the process, the opening and the query.
 *   bench_bare_open <database file> */
#include <sqlite3.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  sqlite3* db = NULL;
  /* read-write, create, URI names, no per-connection mutex: the program's flags */
  int rc = sqlite3_open_v2(argv[1], &db, 0x8046, NULL);
  sqlite3_stmt* st = NULL;
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL;", NULL, NULL, NULL);
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM schema_migrations", -1, &st, NULL);
  if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) printf("%lld\n", (long long)sqlite3_column_int64(st, 0));
  else printf("failed: %s\n", sqlite3_errmsg(db));
  fflush(stdout);
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  return rc == SQLITE_OK ? 0 : 1;
}
