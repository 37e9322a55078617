/*
 * Frees SQLite's cached pages under two try-locks, the slot's before the connection's.
 */
#include "storage/spare_memory.h"

#include <sqlite3.h>

#include <mutex>
#include <shared_mutex>

#include "storage/state.h"

namespace qm {

void release_cached_pages(AppState& st) {
  std::shared_lock slot(st.db_lock, std::try_to_lock);
  if (!slot.owns_lock() || st.db_poisoned || !st.db) return;
  // Declared after `slot`, so this mutex, which lives in `st.db`, is released first.
  std::unique_lock conn(st.db->mutex, std::try_to_lock);
  if (!conn.owns_lock() || st.db->poisoned) return;
  sqlite3_db_release_memory(st.db->conn.get());
}

}  // namespace qm
