// The one-call statement helpers: arguments bound by type, typed columns, no row, failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/query.h"

namespace qm {
namespace {

// Each test gets its own in-memory SQLite database with one empty table t, so rows and keys never
// carry over from one test to the next. The database lives exactly as long as its connection,
// which is why the fixture keeps conn as a member.
class Query : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = sql::Connection::open(":memory:");
    ASSERT_TRUE(c);
    conn = std::move(*c);
    ASSERT_TRUE(conn.exec("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER, x REAL, note TEXT)"));
  }
  sqlite3* db() { return conn.get(); }
  sql::Connection conn;
};

TEST_F(Query, WritesAndReadsEveryArgumentByType) {
  const std::optional<std::string> none;
  // Parameters are filled in argument order, ?1 to ?4, and the empty optional is stored as NULL.
  ASSERT_TRUE(sql::exec(db(), "INSERT INTO t VALUES (?1, ?2, ?3, ?4)", "a", int64_t{7}, 1.5, none));
  ASSERT_TRUE(sql::exec(db(), "INSERT INTO t VALUES (?1, ?2, ?3, ?4)", std::string("b"), 9, 0.0,
                        std::optional<std::string>("l’été; DROP TABLE t")));

  // The answer has two layers: the outer one tells whether the statement ran, the inner optional
  // whether a row came back.
  auto n = sql::one<int64_t>(db(), "SELECT n FROM t WHERE id = ?1", "a");
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, std::optional<int64_t>(7));

  // Several column types give a tuple in select order. The note contains SQL text and must come
  // back unchanged, because it was bound as a value and never became part of the statement.
  auto row = sql::one<std::string, int64_t, double, std::optional<std::string>>(
      db(), "SELECT id, n, x, note FROM t WHERE id = ?1", std::string_view("b"));
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(std::get<0>(**row), "b");
  EXPECT_EQ(std::get<1>(**row), 9);
  EXPECT_EQ(std::get<3>(**row), std::optional<std::string>("l’été; DROP TABLE t"));

  // A nullable column adds a third layer: the call succeeded, a row exists, and its value is NULL.
  auto null_note = sql::one<std::optional<std::string>>(db(), "SELECT note FROM t WHERE id = ?1", "a");
  ASSERT_TRUE(null_note && *null_note);
  EXPECT_FALSE(**null_note);

  auto missing = sql::one<int64_t>(db(), "SELECT n FROM t WHERE id = ?1", "zz");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST_F(Query, ReadsRowsWithAReaderAndStopsAtTheFirstFailure) {
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(sql::exec(db(), "INSERT INTO t (id, n) VALUES (?1, ?2)", "r" + std::to_string(i), i));

  std::vector<int64_t> seen;
  ASSERT_TRUE(sql::each(db(), "SELECT n FROM t WHERE n >= ?1 ORDER BY n", 2,
                        [&](const sql::Statement& r) { seen.push_back(r.int64(0)); }));
  EXPECT_EQ(seen, (std::vector<int64_t>{2, 3}));

  int calls = 0;
  // A reader that returns a Status can end the loop. Three rows match, but the failure on the
  // first one becomes the answer of each, so the count stays at 1.
  auto stopped = sql::each(db(), "SELECT n FROM t ORDER BY n", [&](const sql::Statement&) -> Status {
    ++calls;
    return fail(invariant("STOP"));
  });
  EXPECT_FALSE(stopped);
  EXPECT_EQ(calls, 1);

  auto got = sql::first(db(), "SELECT id, n FROM t WHERE n = ?1", 3,
                        [](const sql::Statement& r) { return r.text(0) + ":" + std::to_string(r.int64(1)); });
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, "r3:3");
  auto none = sql::first(db(), "SELECT id FROM t WHERE n = ?1", 42, [](const sql::Statement& r) { return r.text(0); });
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(Query, SpreadsAListOfValuesOverTheParametersThatFollow) {
  for (int i = 1; i <= 4; ++i)
    ASSERT_TRUE(sql::exec(db(), "INSERT INTO t (id, n) VALUES (?1, ?2)", "r" + std::to_string(i), i));
  const std::vector<std::string> ids = {"r1", "r3", "r4"};
  std::vector<int64_t> seen;
  // The 2 takes ?1 and the three ids take ?2 to ?4. Row r1 is in the list but has n = 1, so the
  // lower bound removes it and 3 and 4 remain.
  ASSERT_TRUE(sql::each(db(), "SELECT n FROM t WHERE n >= ?1 AND id IN (?2, ?3, ?4) ORDER BY n", 2, sql::spread(ids),
                        [&](const sql::Statement& r) { seen.push_back(r.int64(0)); }));
  EXPECT_EQ(seen, (std::vector<int64_t>{3, 4}));

  const std::vector<std::optional<std::string>> notes = {std::nullopt, "kept"};
  // The list comes first here: its NULL takes ?1, "kept" takes ?2 and "r2" moves on to ?3. A
  // skipped NULL would shift the later arguments by one.
  ASSERT_TRUE(sql::exec(db(), "UPDATE t SET note = coalesce(?1, ?2) WHERE id = ?3", sql::spread(notes), "r2"));
  auto note = sql::one<std::optional<std::string>>(db(), "SELECT note FROM t WHERE id = ?1", "r2");
  ASSERT_TRUE(note && *note);
  EXPECT_EQ(**note, std::optional<std::string>("kept"));

  // An empty list binds nothing: the next argument still takes the next parameter.
  const std::vector<std::string> none;
  auto n = sql::one<int64_t>(db(), "SELECT n FROM t WHERE id = ?1", sql::spread(none), "r4");
  ASSERT_TRUE(n && *n);
  EXPECT_EQ(**n, 4);
}

TEST_F(Query, AnswersTheEngineErrorsAsValues) {
  ASSERT_TRUE(sql::exec(db(), "INSERT INTO t (id) VALUES (?1)", "a"));
  // The second insert breaks the primary key; the engine's message must survive in the wire form
  // of the error.
  auto dup = sql::exec(db(), "INSERT INTO t (id) VALUES (?1)", "a");
  ASSERT_FALSE(dup);
  EXPECT_NE(app_error_to_wire(dup.error()).find("UNIQUE"), std::string::npos);
  EXPECT_FALSE(sql::one<int64_t>(db(), "SELECT nope FROM t WHERE id = ?1", "a"));
  EXPECT_FALSE(sql::each(db(), "SELECT * FROM missing", [](const sql::Statement&) {}));
  // An argument past the statement's parameters is a bind failure, reported by the step.
  EXPECT_FALSE(sql::exec(db(), "UPDATE t SET n = ?1", 1, 2));
}

}  // namespace
}  // namespace qm
