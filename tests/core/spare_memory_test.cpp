// The open database's cached pages given back after a large answer, and never at the cost of a
// wait on a command that holds the database.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <mutex>
#include <shared_mutex>

#include "storage/spare_memory.h"
#include "storage/state.h"
#include "test_support.h"

using namespace qm;

namespace {

int cache_used(AppState& st) {
  int now = 0, high = 0;
  sqlite3_db_status(st.db->conn.get(), SQLITE_DBSTATUS_CACHE_USED, &now, &high, 0);
  return now;
}

// Runs `release_cached_pages` on a thread of its own, as a command thread does: whether it came
// back (a call that waits on a lock the caller holds never would).
bool released_without_waiting(AppState& st) {
  auto done = std::async(std::launch::async, [&] { release_cached_pages(st); });
  return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

}  // namespace

TEST(SpareMemory, CachedPagesGoUnlessTheDatabaseIsInUse) {
  qm::testing::TempDir tmp;
  AppState& st = qm::testing::start_on(tmp.path());
  ASSERT_TRUE(st.db);
  ASSERT_TRUE(sql::exec(st.db->conn.get(), "SELECT count(*) FROM geo_countries"));
  const int filled = cache_used(st);
  ASSERT_GT(filled, 0);
  {
    // A command holds the connection, or the slot is being changed: nothing moves, nothing waits.
    std::unique_lock conn(st.db->mutex);
    EXPECT_TRUE(released_without_waiting(st));
    EXPECT_EQ(cache_used(st), filled);
  }
  {
    std::unique_lock slot(st.db_lock);
    EXPECT_TRUE(released_without_waiting(st));
    EXPECT_EQ(cache_used(st), filled);
  }
  EXPECT_TRUE(released_without_waiting(st));
  EXPECT_LT(cache_used(st), filled);
  // The pages are read again as needed.
  EXPECT_TRUE(sql::query_int(st.db->conn.get(), "SELECT count(*) FROM geo_countries").has_value());
  reset_app_state_for_tests();
}
