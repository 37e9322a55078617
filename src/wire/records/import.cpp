// The members of the wire records declared in import.h.
#include "wire/records/import.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

const std::vector<Field<ImportBatch>>& Record<ImportBatch>::fields() {
  using R = ImportBatch;
  // Each list of rows falls back to an empty one, so a batch need only carry the lists it has: one
  // with only `tenants` leaves the other seven empty. `entity`, `sourceLabel` and `asOf` have no
  // fallback.
  static const std::vector<Field<R>> f = {
      req("entity", &R::entity),
      req("sourceLabel", &R::source_label),
      req("asOf", &R::as_of),
      def("owners", &R::owners, std::vector<ImportOwnerRow>{}),
      def("properties", &R::properties, std::vector<ImportPropertyRow>{}),
      def("units", &R::units, std::vector<ImportUnitRow>{}),
      def("tenants", &R::tenants, std::vector<ImportTenantRow>{}),
      def("leases", &R::leases, std::vector<ImportLeaseRow>{}),
      def("charges", &R::charges, std::vector<ImportChargeRow>{}),
      def("payments", &R::payments, std::vector<ImportPaymentRow>{}),
      def("expenses", &R::expenses, std::vector<ImportExpenseRow>{}),
  };
  return f;
}

const std::vector<Field<ImportReport>>& Record<ImportReport>::fields() {
  using R = ImportReport;
  // No key has a fallback here, so a report names every kind, even those the batch had no rows
  // for. `leasesEnded`, `deposits` and `journalEntries` have no list of their own in
  // `ImportBatch`.
  static const std::vector<Field<R>> f = {
      req("batchId", &R::batch_id),
      req("entity", &R::entity),
      req("sourceLabel", &R::source_label),
      req("owners", &R::owners),
      req("properties", &R::properties),
      req("units", &R::units),
      req("tenants", &R::tenants),
      req("leases", &R::leases),
      req("leasesEnded", &R::leases_ended),
      req("deposits", &R::deposits),
      req("charges", &R::charges),
      req("payments", &R::payments),
      req("expenses", &R::expenses),
      req("journalEntries", &R::journal_entries),
  };
  return f;
}

const std::vector<Field<ImportBatchSummary>>& Record<ImportBatchSummary>::fields() {
  using R = ImportBatchSummary;
  // `undoable` is required while `blocker` is optional, so the flag can be read without looking at
  // the text. `report` is optional too: a reader of the listing has to allow for a batch without
  // one.
  static const std::vector<Field<R>> f = {
      req("id", &R::id),
      req("entity", &R::entity),
      req("sourceLabel", &R::source_label),
      req("createdAt", &R::created_at),
      opt("undoneAt", &R::undone_at),
      opt("undoReason", &R::undo_reason),
      opt("report", &R::report),
      req("undoable", &R::undoable),
      opt("blocker", &R::blocker),
  };
  return f;
}

const std::vector<Field<ImportBatchProgress>>& Record<ImportBatchProgress>::fields() {
  using R = ImportBatchProgress;
  // Both numbers are required, so one message is enough to show progress without remembering an
  // earlier one.
  static const std::vector<Field<R>> f = {
      req("applied", &R::applied),
      req("total", &R::total),
  };
  return f;
}

const std::vector<Field<UndoImportInput>>& Record<UndoImportInput>::fields() {
  using R = UndoImportInput;
  // The batch is named by `batchId`, as in `ImportReport`, whereas `ImportBatchSummary` has its
  // identifier under `id`; a caller starting from the listing has to carry the value over to the
  // other key.
  static const std::vector<Field<R>> f = {
      req("batchId", &R::batch_id),
      req("reason", &R::reason),
  };
  return f;
}

}  // namespace qm::wire
