/*
 * Keeps one process-wide progress count of a running import as two atomics that can be polled,
 * where a total of zero means that no batch is running.
 */
#include "import/progress.h"

#include <algorithm>
#include <utility>

namespace qm {

void ImportProgress::begin(int64_t total) {
  // The count is reset before the total is released, so a reader that acquires the new total
  // cannot see the previous batch's count.
  applied_.store(0, std::memory_order_relaxed);
  total_.store(total, std::memory_order_release);
}

void ImportProgress::row_applied() {
  int64_t now = applied_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (observer_) observer_(now);
}

void ImportProgress::end() {
  total_.store(0, std::memory_order_release);
  applied_.store(0, std::memory_order_relaxed);
}

ImportBatchProgress ImportProgress::read() const {
  ImportBatchProgress c;
  c.total = total_.load(std::memory_order_acquire);
  c.applied = c.total == 0 ? 0 : std::clamp<int64_t>(applied_.load(std::memory_order_relaxed), 0, c.total);
  return c;
}

void ImportProgress::set_row_observer(std::function<void(int64_t)> observer) { observer_ = std::move(observer); }

ImportProgress& import_progress() {
  static ImportProgress progress;
  return progress;
}

}  // namespace qm
