// Wire record of one whole spreadsheet import, applied by the core in one transaction.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/records/charges.h"
#include "wire/records/expenses.h"
#include "wire/records/leases.h"
#include "wire/records/owners.h"
#include "wire/records/payments.h"
#include "wire/records/properties.h"
#include "wire/records/tenants.h"
#include "wire/wire.h"

namespace qm {

// The rows are validated by the user interface and checked again by the import command; the
// decoder checks only their JSON form.
struct ImportBatch {
  std::string entity;        // the kind of import
  std::string source_label;  // name of the imported file
  std::string as_of;         // "YYYY-MM-DD": the user interface's today when the rows were built
  std::vector<ImportOwnerRow> owners;
  std::vector<ImportPropertyRow> properties;
  std::vector<ImportUnitRow> units;
  std::vector<ImportTenantRow> tenants;
  std::vector<ImportLeaseRow> leases;
  std::vector<ImportChargeRow> charges;
  std::vector<ImportPaymentRow> payments;
  std::vector<ImportExpenseRow> expenses;
};

// What one applied batch created, as answered and as kept on its row and in its audit event.
struct ImportReport {
  std::string batch_id;
  std::string entity;
  std::string source_label;
  int64_t owners = 0;
  int64_t properties = 0;
  int64_t units = 0;  // the units of the stored properties plus the unit rows
  int64_t tenants = 0;
  int64_t leases = 0;  // ended ones included
  int64_t leases_ended = 0;
  int64_t deposits = 0;  // deposit charges of lease rows
  int64_t charges = 0;   // charge rows (deposits not counted)
  int64_t payments = 0;  // deposit payments plus payment rows
  int64_t expenses = 0;
  int64_t journal_entries = 0;  // one per financial row
};

// How far the batch under way has got: its rows applied so far, inside its one transaction, out
// of all its rows; both 0 when no batch is under way.
struct ImportBatchProgress {
  int64_t applied = 0;
  int64_t total = 0;
};

// One batch of the list of imports, with whether it can still be undone and why not.
struct ImportBatchSummary {
  std::string id;
  std::string entity;
  std::string source_label;
  std::string created_at;
  std::optional<std::string> undone_at;
  std::optional<std::string> undo_reason;
  std::optional<wire::Json> report;  // none when the stored text does not read as JSON
  bool undoable = false;
  std::optional<std::string> blocker;
};

// The undoing of one batch, with the user's reason.
struct UndoImportInput {
  std::string batch_id;
  std::string reason;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<ImportBatch> {
  static constexpr std::string_view name = "ImportBatch";
  static const std::vector<Field<ImportBatch>>& fields();
};

template <>
struct Record<ImportReport> {
  static constexpr std::string_view name = "ImportReport";
  static const std::vector<Field<ImportReport>>& fields();
};

template <>
struct Record<ImportBatchSummary> {
  static constexpr std::string_view name = "ImportBatchSummary";
  static const std::vector<Field<ImportBatchSummary>>& fields();
};

template <>
struct Record<ImportBatchProgress> {
  static constexpr std::string_view name = "ImportBatchProgress";
  static const std::vector<Field<ImportBatchProgress>>& fields();
};

template <>
struct Record<UndoImportInput> {
  static constexpr std::string_view name = "UndoImportInput";
  static const std::vector<Field<UndoImportInput>>& fields();
};

}  // namespace qm::wire
