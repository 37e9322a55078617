/*
 * Worker threads take tasks in posting order from one queue under a mutex and run them unlocked; a
 * separate helper runs closing steps under a time limit.
 */
#include "base/workers.h"

#include <future>
#include <memory>

namespace qm {

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a worker between its check and its sleep cannot miss the wake-up.
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Empty here means stopping: queued tasks still run before the destructor's joins return.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

WorkerPool& WorkerPool::shared() {
  static WorkerPool pool(4);
  return pool;
}

bool finished_within(std::function<void()> steps, std::chrono::milliseconds grace) {
  // Shared, because the detached thread may set it after a timed-out call has returned.
  auto finished = std::make_shared<std::promise<void>>();
  auto done = finished->get_future();
  std::thread([steps = std::move(steps), finished] {
    steps();
    finished->set_value();
  }).detach();
  return done.wait_for(grace) == std::future_status::ready;
}

}  // namespace qm
