// A fixed pool of worker threads for the long-running commands.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  void post(std::function<void()> task);
  // The program's pool, started at first use.
  static WorkerPool& shared();

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The end of a program: `steps` (its clean end: threads joined, the database closed) run on a
// thread of their own, and true comes back when they finished within `grace`. A task still running
// that waits on something that never comes then cannot keep the process alive: the caller ends
// the process at once (std::_Exit), without the destructors that would join that task.
bool finished_within(std::function<void()> steps, std::chrono::milliseconds grace);

}  // namespace qm
