// How far the import batch under way has got: the rows applied so far out of the batch's rows.
// The count lives beside the database, not in it: it is read from any thread while the batch
// holds the connection, so that the screen can follow a batch that is one transaction.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "wire/records/import.h"

namespace qm {

class ImportProgress {
 public:
  // A batch of `total` rows starts; the count starts at 0.
  void begin(int64_t total);
  // One more row of the batch under way is applied (inside its transaction).
  void row_applied();
  // The batch has ended, committed or rolled back: no batch is under way.
  void end();
  // The count now; `applied` never exceeds `total`.
  ImportBatchProgress read() const;

  // Called after each applied row with the count so far, on the batch's thread. For tests that
  // look at the count while a batch runs; set it only while no batch is under way.
  void set_row_observer(std::function<void(int64_t applied)> observer);

 private:
  std::atomic<int64_t> applied_{0};
  std::atomic<int64_t> total_{0};
  std::function<void(int64_t)> observer_;
};

// The one count of the process: batches run one at a time, each holding the connection.
ImportProgress& import_progress();

// Begins the count on construction and ends it on destruction, whatever the batch's outcome.
class ImportProgressScope {
 public:
  explicit ImportProgressScope(int64_t total) { import_progress().begin(total); }
  ~ImportProgressScope() { import_progress().end(); }
  ImportProgressScope(const ImportProgressScope&) = delete;
  ImportProgressScope& operator=(const ImportProgressScope&) = delete;
};

}  // namespace qm
