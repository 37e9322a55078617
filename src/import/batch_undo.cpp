/*
 * Lists import batches and undoes them, judging by the rows that still refer to what a batch
 * created. The list and the single lookup both build summaries through read_summary, which asks
 * import_undo_blockers why an undo would be refused; undo_import_batch asks the same function
 * before it deletes anything, so both follow one set of rules. The deletes, the mark on the batch
 * row and the audit event share one transaction. The batch row itself is kept, which is how an
 * undone batch can still be listed.
 */
#include "import/batch_undo.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "storage/query.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// Every use of what an owners batch created.
constexpr const char* kOwnersInUse =
    "SELECT "
    "(SELECT count(*) FROM property_ownerships po JOIN owners o ON o.id = po.owner_id WHERE o.import_batch_id = ?1)"
    " + (SELECT count(*) FROM management_mandates m JOIN owners o ON o.id = m.owner_id WHERE o.import_batch_id = ?1)"
    " + (SELECT count(*) FROM owner_closings c JOIN owners o ON o.id = c.owner_id WHERE o.import_batch_id = ?1)"
    " + (SELECT count(*) FROM journal_entries e JOIN owners o ON o.id = e.owner_id WHERE o.import_batch_id = ?1)";

// Every use of the properties and units a properties batch created; a property's ownership
// periods beyond the one made at its creation count as uses.
constexpr const char* kPropertiesInUse =
    "SELECT "
    "(SELECT count(*) FROM leases l JOIN property_units u ON u.id = l.unit_id WHERE u.import_batch_id = ?1 OR "
    "u.property_id IN (SELECT id FROM properties WHERE import_batch_id = ?1))"
    " + (SELECT count(*) FROM charges c WHERE c.unit_id IN (SELECT id FROM property_units WHERE import_batch_id = ?1) "
    "OR c.property_id IN (SELECT id FROM properties WHERE import_batch_id = ?1))"
    " + (SELECT count(*) FROM payments p WHERE p.unit_id IN (SELECT id FROM property_units WHERE import_batch_id = ?1) "
    "OR p.property_id IN (SELECT id FROM properties WHERE import_batch_id = ?1))"
    " + (SELECT count(*) FROM expenses x WHERE x.unit_id IN (SELECT id FROM property_units WHERE import_batch_id = ?1) "
    "OR x.property_id IN (SELECT id FROM properties WHERE import_batch_id = ?1))"
    " + (SELECT count(*) FROM journal_entries e WHERE e.property_id IN (SELECT id FROM properties WHERE import_batch_id = ?1))"
    " + (SELECT count(*) FROM documents d WHERE d.property_id IN (SELECT id FROM properties WHERE import_batch_id = ?1))"
    " + (SELECT count(*) - count(DISTINCT property_id) FROM property_ownerships WHERE property_id IN "
    "(SELECT id FROM properties WHERE import_batch_id = ?1))";

// Every use of the tenants a tenants batch created.
constexpr const char* kTenantsInUse =
    "SELECT "
    "(SELECT count(*) FROM leases l JOIN tenants t ON t.id = l.tenant_id WHERE t.import_batch_id = ?1)"
    " + (SELECT count(*) FROM payments p JOIN tenants t ON t.id = p.tenant_id WHERE t.import_batch_id = ?1)";

// The column order is fixed by the indexes 0 to 6 in read_summary, and the trailing space is
// needed because callers append their WHERE or ORDER BY directly.
constexpr const char* kSummaryColumns =
    "SELECT id, entity, source_label, created_at, undone_at, undo_reason, report_json FROM import_batches ";

Result<ImportBatchSummary> read_summary(sqlite3* db, const sql::Statement& r) {
  ImportBatchSummary s;
  s.id = r.text(0);
  s.entity = r.text(1);
  s.source_label = r.text(2);
  s.created_at = r.text(3);
  s.undone_at = r.opt_text(4);
  s.undo_reason = r.opt_text(5);
  // Parsing runs without exceptions, so a stored report that is not valid JSON leaves s.report at
  // its default instead of failing the summary.
  auto report = nlohmann::json::parse(r.text(6), nullptr, false);
  if (!report.is_discarded()) s.report = std::move(report);
  // The undone mark has to be tested first: once the rows of an owners batch are gone its use
  // count is 0, and the query alone would report the batch as undoable again.
  if (s.undone_at) {
    s.blocker = "IMPORT_ALREADY_UNDONE";
  } else {
    auto blocker = import_undo_blockers(db, s.id, s.entity);
    if (!blocker) return fail(blocker.error());
    s.blocker = std::move(*blocker);
  }
  s.undoable = !s.blocker;
  return s;
}

// Runs one delete with the batch bound as ?1 and answers the number of rows it removed.
Result<int64_t> delete_rows(sqlite3* db, const char* statement, std::string_view batch_id) {
  if (auto r = sql::exec(db, statement, batch_id); !r) return fail(r.error());
  // SQLite reports the rows of the latest completed statement on this connection, so the count
  // must be read before anything else is written. Rows removed by triggers or foreign key actions
  // are not included.
  return static_cast<int64_t>(sqlite3_changes64(db));
}

}  // namespace

Result<std::optional<std::string>> import_undo_blockers(sqlite3* db, std::string_view batch_id,
                                                        std::string_view entity) {
  const char* query = entity == "owners"       ? kOwnersInUse
                      : entity == "properties" ? kPropertiesInUse
                      : entity == "tenants"    ? kTenantsInUse
                                               : nullptr;
  // An entity without a count query is refused by name, so "leases" gives
  // "IMPORT_UNDO_UNSUPPORTED:leases" without touching the database.
  if (!query) return std::optional<std::string>("IMPORT_UNDO_UNSUPPORTED:" + std::string(entity));
  auto row = sql::one<int64_t>(db, query, batch_id);
  if (!row) return fail(row.error());
  // The number counts references, not distinct records: owners with two ownership periods and one
  // mandate give 2 + 1 = 3 and "IMPORT_UNDO_IN_USE:3". For a properties batch, one property with
  // three ownership periods adds 3 - 1 = 2.
  const int64_t uses = row->value_or(0);
  if (uses <= 0) return std::optional<std::string>();
  return std::optional<std::string>("IMPORT_UNDO_IN_USE:" + std::to_string(uses));
}

Result<std::vector<ImportBatchSummary>> list_import_batches(sqlite3* db) {
  std::vector<ImportBatchSummary> out;
  // The rowid breaks ties between batches created at the same timestamp, so the later insert still
  // comes first.
  if (auto s = sql::each(db, std::string(kSummaryColumns) + "ORDER BY created_at DESC, rowid DESC LIMIT 200",
                         [&](const sql::Statement& r) -> Status {
                           auto summary = read_summary(db, r);
                           // A failed blocker query is passed on as an error, so the caller gets
                           // no partial list.
                           if (!summary) return fail(summary.error());
                           out.push_back(std::move(*summary));
                           return {};
                         });
      !s)
    return fail(s.error());
  return out;
}

Result<ImportBatchSummary> import_batch_summary(sqlite3* db, std::string_view batch_id) {
  auto row = sql::first(db, std::string(kSummaryColumns) + "WHERE id = ?1", batch_id,
                        [&](const sql::Statement& st) { return read_summary(db, st); });
  if (!row) return fail(row.error());
  // The outer result carries a database failure and the inner optional a missing row; only the
  // latter becomes "not found".
  if (!*row) return fail(AppError::not_found("import_batch"));
  return std::move(**row);
}

Result<ImportBatchSummary> undo_import_batch(sqlite3* db, const UndoImportInput& in) {
  // The trimmed reason is the one measured, stored and audited, so padding with spaces does not
  // help a short reason reach the minimum of 5.
  const std::string reason(trim_unicode(in.reason));
  if (char_count(reason) < 5) return fail(invariant("TOO_SHORT:reason|5"));

  std::string entity;
  {
    auto row = sql::one<std::string, std::optional<std::string>>(
        db, "SELECT entity, undone_at FROM import_batches WHERE id = ?1", in.batch_id);
    if (!row) return fail(row.error());
    if (!*row) return fail(AppError::not_found("import_batch"));
    if (std::get<1>(**row)) return fail(invariant("IMPORT_ALREADY_UNDONE"));
    entity = std::move(std::get<0>(**row));
  }
  auto blocker = import_undo_blockers(db, in.batch_id, entity);
  if (!blocker) return fail(blocker.error());
  // Past this point the entity can only be owners, properties or tenants, since any other has a
  // blocker. The final else of the deletes relies on that.
  if (*blocker) return fail(invariant(**blocker));

  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  int64_t removed = 0;
  if (entity == "owners") {
    auto n = delete_rows(db, "DELETE FROM owners WHERE import_batch_id = ?1", in.batch_id);
    if (!n) return fail(n.error());
    removed = *n;
  } else if (entity == "properties") {
    // The ownership periods are found through the batch's properties, so they must go while those
    // properties still exist.
    auto periods = delete_rows(
        db, "DELETE FROM property_ownerships WHERE property_id IN (SELECT id FROM properties WHERE import_batch_id = ?1)",
        in.batch_id);
    if (!periods) return fail(periods.error());
    auto units = delete_rows(db, "DELETE FROM property_units WHERE import_batch_id = ?1", in.batch_id);
    if (!units) return fail(units.error());
    auto properties = delete_rows(db, "DELETE FROM properties WHERE import_batch_id = ?1", in.batch_id);
    if (!properties) return fail(properties.error());
    // Ownership periods are left out of the number: 3 properties with 5 units and 3 periods are
    // recorded as 8 removed.
    removed = *units + *properties;
  } else {
    auto n = delete_rows(db, "DELETE FROM tenants WHERE import_batch_id = ?1", in.batch_id);
    if (!n) return fail(n.error());
    removed = *n;
  }
  {
    if (auto r = sql::exec(db, "UPDATE import_batches SET undone_at = ?2, undo_reason = ?3 WHERE id = ?1", in.batch_id,
                           now_timestamp(), reason);
        !r)
      return fail(r.error());
  }
  const nlohmann::json details = {{"entity", entity}, {"removed", removed}, {"reason", reason}};
  // Written before the commit, so a failed audit event also keeps the deletes and the undone mark
  // from being committed.
  if (auto s = insert_audit_event(db, "import", in.batch_id, "batch_undone", details); !s) return fail(s.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  // The undo is already permanent here, so an error from this read does not mean that it failed.
  // The summary returned carries "IMPORT_ALREADY_UNDONE" as its blocker.
  return import_batch_summary(db, in.batch_id);
}

}  // namespace qm
