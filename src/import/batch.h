// Applying one import batch: every row through the domain operation of a typed entry, every
// created record marked with the batch, one report kept on the batch row and in the audit log.
// The operations here run inside the caller's transaction; none of them begins or commits one.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "wire/records/import.h"

namespace qm {

// The eight tables whose rows an import creates and marks with its batch.
enum class ImportTable { Owners, Properties, PropertyUnits, Tenants, Leases, Charges, Payments, Expenses };

// The table's name as written into the stamping statement.
constexpr std::string_view import_table_name(ImportTable t) {
  switch (t) {
    case ImportTable::Owners: return "owners";
    case ImportTable::Properties: return "properties";
    case ImportTable::PropertyUnits: return "property_units";
    case ImportTable::Tenants: return "tenants";
    case ImportTable::Leases: return "leases";
    case ImportTable::Charges: return "charges";
    case ImportTable::Payments: return "payments";
    case ImportTable::Expenses: return "expenses";
  }
  return "";
}

// Marks the row `row_id` of `table` as created by the batch `batch_id`. The table is fixed when
// the program is compiled; only the two identifiers are bound.
template <ImportTable table>
Status stamp_import_batch(sqlite3* db, std::string_view batch_id, std::string_view row_id);

// The six kinds of import, in the order of the batch lists they carry.
bool is_import_entity(std::string_view entity);

// The error of one row's operation as the rule code "IMPORT_ROW:<line>|…" naming that row.
AppError wrap_import_row_error(int64_t line, const AppError& error);

// `lease_id` with the placeholder "@lease" (exactly those six bytes) replaced by the new lease.
std::optional<std::string> resolve_lease_placeholder(std::string_view new_lease_id,
                                                     const std::optional<std::string>& lease_id);

// One charge with its entry, stored through the charge operation and marked with the batch;
// answers its identifier. A charge the operation skips as already stored fails the row with
// "IMPORT_ROW:<line>|CHARGE_PERIOD_TAKEN".
Result<std::string> import_charge_row(sqlite3* db, int64_t line, const ChargeDraft& charge,
                                      const JournalEntryDraft& entry, std::string_view as_of,
                                      std::string_view batch_id);

// One payment with its allocations, prepayment and entry, recorded through the payment operation
// and marked with the batch; answers its identifier.
Result<std::string> import_payment_row(sqlite3* db, const ImportPaymentRow& row, std::string_view as_of,
                                       std::string_view batch_id);

// The report as a JSON object, its keys in byte order.
nlohmann::json import_report_json(const ImportReport& report);

// The checks made before anything is written, in their order: the date `asOf`
// ("INVALID_DATE:asOf"), the entity ("IMPORT_ENTITY_UNKNOWN"), at least one row
// ("IMPORT_EMPTY"), and only the lists of the batch's entity ("IMPORT_ENTITY_MISMATCH").
Status check_import_batch(const ImportBatch& batch);

// Stores the whole batch inside the caller's transaction: the organization must exist, then the
// batch row, every list in its fixed order, the report and the "batch_imported" audit event.
// The first failing row ends it; the caller's rollback then undoes everything.
Result<ImportReport> apply_import_batch_tx(sqlite3* db, const ImportBatch& batch);

}  // namespace qm
