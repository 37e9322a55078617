/*
 * Writes the rows of one import into the database and marks each created record with the id of its
 * batch. A separate check validates the batch without writing, and applying does not repeat it.
 * Applying stores the batch row first, passes the rows to the insert functions of their own areas,
 * stamps and counts the results, then saves the counts as JSON and as an audit event. It stops at
 * the first failure and opens no transaction, so the caller must hold one and roll it back, or the
 * rows already written would remain.
 */
#include "import/batch.h"

#include <array>

#include "base/clock.h"
#include "domain/common.h"
#include "domain/organization.h"
#include "domain/owners.h"
#include "domain/properties.h"
#include "import/progress.h"
#include "receivables/charges.h"
#include "receivables/expenses.h"
#include "receivables/payments.h"
#include "storage/query.h"
#include "storage/records.h"
#include "storage/connection_guards.h"
#include "storage/sqlite.h"
#include "tenants/leases.h"
#include "tenants/tenants.h"

namespace qm {

namespace {

// The accepted kinds of batch. A new kind also needs its own branch in check_import_batch, where
// whatever is not named falls through to expenses.
constexpr std::array<std::string_view, 6> kEntities = {"owners", "properties", "tenants",
                                                       "leases", "history",    "expenses"};

// Passes a success through unchanged and ties a failure to the line of the import it came from.
template <class T>
Result<T> row_result(int64_t line, Result<T> r) {
  if (!r) return fail(wrap_import_row_error(line, r.error()));
  return r;
}

}  // namespace

template <ImportTable table>
Status stamp_import_batch(sqlite3* db, std::string_view batch_id, std::string_view row_id) {
  // A table name cannot be a bound parameter, so it is built into the text. It comes from the
  // template argument, never from the imported data, and each table's text is built once.
  static const std::string statement =
      "UPDATE " + std::string(import_table_name(table)) + " SET import_batch_id = ?1 WHERE id = ?2";
  return sql::exec(db, statement, batch_id, row_id);
}

// The template body is in this source file, so other files can link only against the tables
// instantiated here. A new ImportTable value that is stamped elsewhere needs its own line.
template Status stamp_import_batch<ImportTable::Owners>(sqlite3*, std::string_view, std::string_view);
template Status stamp_import_batch<ImportTable::Properties>(sqlite3*, std::string_view, std::string_view);
template Status stamp_import_batch<ImportTable::PropertyUnits>(sqlite3*, std::string_view, std::string_view);
template Status stamp_import_batch<ImportTable::Tenants>(sqlite3*, std::string_view, std::string_view);
template Status stamp_import_batch<ImportTable::Leases>(sqlite3*, std::string_view, std::string_view);
template Status stamp_import_batch<ImportTable::Charges>(sqlite3*, std::string_view, std::string_view);
template Status stamp_import_batch<ImportTable::Payments>(sqlite3*, std::string_view, std::string_view);
template Status stamp_import_batch<ImportTable::Expenses>(sqlite3*, std::string_view, std::string_view);

// The comparison is exact, so "Owners" is not accepted for "owners".
bool is_import_entity(std::string_view entity) {
  for (auto e : kEntities)
    if (e == entity) return true;
  return false;
}

AppError wrap_import_row_error(int64_t line, const AppError& error) {
  std::string code = "IMPORT_ROW:" + std::to_string(line) + "|";
  switch (error.kind) {
    case AppError::Kind::Invariant: code += error.text; break;
    case AppError::Kind::NotFound: code += "NOT_FOUND:" + error.text; break;
    default: code += app_error_to_wire(error);
  }
  return invariant(code);
}

// Rows prepared before their lease exists carry "@lease" in place of its id. Only that exact text
// is replaced; another id, or none, is returned as it came.
std::optional<std::string> resolve_lease_placeholder(std::string_view new_lease_id,
                                                     const std::optional<std::string>& lease_id) {
  if (lease_id && *lease_id == "@lease") return std::string(new_lease_id);
  return lease_id;
}

Result<std::string> import_charge_row(sqlite3* db, int64_t line, const ChargeDraft& charge,
                                      const JournalEntryDraft& entry, std::string_view as_of,
                                      std::string_view batch_id) {
  // The insert function takes a list, so the single charge is wrapped in one.
  std::vector<ChargeWithEntry> one{{charge, entry}};
  auto outcome = insert_charges_tx(db, one, as_of);
  if (!outcome) return fail(wrap_import_row_error(line, outcome.error()));
  // The insert can skip a charge and still succeed. An import must not lose a row silently, so a
  // skipped charge is turned into an error for its line. The test for an empty list also protects
  // the front() call below.
  if (outcome->skipped > 0 || outcome->inserted == 0 || outcome->charge_ids.empty())
    return fail(invariant("IMPORT_ROW:" + std::to_string(line) + "|CHARGE_PERIOD_TAKEN"));
  for (const auto& id : outcome->charge_ids)
    if (auto s = stamp_import_batch<ImportTable::Charges>(db, batch_id, id); !s) return fail(s.error());
  return outcome->charge_ids.front();
}

Result<std::string> import_payment_row(sqlite3* db, const ImportPaymentRow& row, std::string_view as_of,
                                       std::string_view batch_id) {
  RecordPaymentInput in;
  in.payment = row.payment;
  in.allocations = row.allocations;
  in.prepayment_minor = row.prepayment_minor;
  in.entry = row.entry;
  in.as_of = std::string(as_of);
  // The line is the payment's own, so a deposit payment carried by a lease is reported under the
  // line stored in the payment, not the lease's.
  auto payment = row_result(row.line, record_payment_tx(db, in));
  if (!payment) return fail(payment.error());
  if (auto s = stamp_import_batch<ImportTable::Payments>(db, batch_id, payment->id); !s) return fail(s.error());
  return payment->id;
}

nlohmann::json import_report_json(const ImportReport& r) {
  // The answer's record, with its keys in byte order as every stored JSON text has them.
  return nlohmann::json(wire::encode(r));
}

Status check_import_batch(const ImportBatch& b) {
  // The checks run in a fixed order, date, kind, emptiness, then mismatch, and the first that
  // fails decides the answer.
  if (auto d = parse_date_field(b.as_of, "asOf"); !d) return fail(d.error());
  if (!is_import_entity(b.entity)) return fail(invariant("IMPORT_ENTITY_UNKNOWN"));
  // Rows are grouped by kind: units belong to "properties", and both charges and payments to
  // "history". A batch of units alone is therefore valid as "properties".
  const bool owners = !b.owners.empty(), properties = !b.properties.empty() || !b.units.empty(),
             tenants = !b.tenants.empty(), leases = !b.leases.empty(),
             history = !b.charges.empty() || !b.payments.empty(), expenses = !b.expenses.empty();
  if (!owners && !properties && !tenants && !leases && !history && !expenses)
    return fail(invariant("IMPORT_EMPTY"));
  // A batch carries only the rows of its own kind, so that undoing it removes all it made.
  const bool own = b.entity == "owners"       ? owners
                   : b.entity == "properties" ? properties
                   : b.entity == "tenants"    ? tenants
                   : b.entity == "leases"     ? leases
                   : b.entity == "history"    ? history
                                              : expenses;
  // Each flag adds 0 or 1. An "owners" batch that also holds tenants has its own rows but gives
  // kinds = 2 and is refused; one with tenants only gives 1 but fails on own.
  const int kinds = owners + properties + tenants + leases + history + expenses;
  if (!own || kinds > 1) return fail(invariant("IMPORT_ENTITY_MISMATCH"));
  return {};
}

Result<ImportReport> apply_import_batch_tx(sqlite3* db, const ImportBatch& b) {
  // Every row runs the same few statements: each is prepared once for the batch.
  sql::StatementCache statements(db);
  // Read before the first write, because the batch row needs the organization's id.
  auto org = require_organization(db);
  if (!org) return fail(org.error());

  ImportReport report;
  report.batch_id = new_id();
  report.entity = b.entity;
  report.source_label = b.source_label;
  // A reference into the report, which lives until the function returns, so every stamp uses the
  // id that is reported.
  const std::string& batch = report.batch_id;
  {
    if (auto r = sql::exec(
            db,
            "INSERT INTO import_batches (id, organization_id, entity, source_label, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
            batch, org->id, b.entity, b.source_label, now_timestamp());
        !r)
      return fail(r.error());
  }

  // The same pattern serves all the loops: an error from the insert is wrapped with the row's
  // line, while a failed stamp is returned as it is, since the data of the row did not cause it.
  for (const auto& row : b.owners) {
    auto owner = row_result(row.line, insert_owner(db, row.input));
    if (!owner) return fail(owner.error());
    if (auto s = stamp_import_batch<ImportTable::Owners>(db, batch, owner->id); !s) return fail(s.error());
    ++report.owners;
    import_progress().row_applied();
  }

  for (const auto& row : b.properties) {
    auto property = row_result(row.line, create_property_tx(db, row.input, row.owner_id));
    if (!property) return fail(property.error());
    if (auto s = stamp_import_batch<ImportTable::Properties>(db, batch, property->id); !s) return fail(s.error());
    // Creating a property can create units too. Each needs its own stamp, or it would not be
    // traceable to the batch. A property with 3 units adds 1 to properties and 3 to units, but
    // counts as one row of progress.
    for (const auto& unit : property->units)
      if (auto s = stamp_import_batch<ImportTable::PropertyUnits>(db, batch, unit.id); !s) return fail(s.error());
    ++report.properties;
    report.units += static_cast<int64_t>(property->units.size());
    import_progress().row_applied();
  }

  // These units join a property that already has an id, so only the unit count rises.
  for (const auto& row : b.units) {
    auto unit = row_result(row.line, create_unit_tx(db, row.property_id, row.input));
    if (!unit) return fail(unit.error());
    if (auto s = stamp_import_batch<ImportTable::PropertyUnits>(db, batch, unit->id); !s) return fail(s.error());
    ++report.units;
    import_progress().row_applied();
  }

  const TenantDetails no_details{};
  for (const auto& row : b.tenants) {
    auto tenant = row_result(row.line, create_tenant_tx(db, row.input));
    if (!tenant) return fail(tenant.error());
    // Details equal to the empty default are not written, which spares an update that would change
    // nothing.
    if (row.details && !same_tenant_details(*row.details, no_details))
      if (auto s = update_tenant_details_tx(db, tenant->id, *row.details); !s)
        return fail(wrap_import_row_error(row.line, s.error()));
    if (auto s = stamp_import_batch<ImportTable::Tenants>(db, batch, tenant->id); !s) return fail(s.error());
    ++report.tenants;
    import_progress().row_applied();
  }

  for (const auto& row : b.leases) {
    // An end date selects the path for leases that are already over. Both paths count in leases,
    // and leases_ended counts the ended ones again as a subset.
    auto lease = row_result(row.line, row.ended_on ? import_ended_lease(db, row.input, *row.ended_on)
                                                   : create_lease_tx(db, row.input, std::nullopt));
    if (!lease) return fail(lease.error());
    if (auto s = stamp_import_batch<ImportTable::Leases>(db, batch, lease->id); !s) return fail(s.error());
    ++report.leases;
    if (row.ended_on) ++report.leases_ended;
    if (row.deposit) {
      // The batch is const, so the deposit is copied before its placeholders are filled in. The
      // charge and each journal line hold their own lease id, and all must be resolved before the
      // insert.
      ImportChargeLine deposit = *row.deposit;
      deposit.charge.lease_id = resolve_lease_placeholder(lease->id, deposit.charge.lease_id);
      for (auto& l : deposit.entry.lines) l.lease_id = resolve_lease_placeholder(lease->id, l.lease_id);
      auto charge = import_charge_row(db, row.line, deposit.charge, deposit.entry, b.as_of, batch);
      if (!charge) return fail(charge.error());
      // Deposits have a counter of their own and do not add to charges, although they are stored
      // and stamped as charges. A deposit payment does add to payments.
      ++report.deposits;
      ++report.journal_entries;
    }
    if (row.deposit_payment) {
      ImportPaymentRow payment = *row.deposit_payment;
      payment.payment.lease_id = resolve_lease_placeholder(lease->id, payment.payment.lease_id);
      for (auto& l : payment.entry.lines) l.lease_id = resolve_lease_placeholder(lease->id, l.lease_id);
      auto stored = import_payment_row(db, payment, b.as_of, batch);
      if (!stored) return fail(stored.error());
      ++report.payments;
      ++report.journal_entries;
    }
    // The lease, its deposit and the deposit payment are one imported row. With all three present,
    // journal_entries rises by 2 but progress by 1.
    import_progress().row_applied();
  }

  for (const auto& row : b.charges) {
    auto charge = import_charge_row(db, row.line, row.charge, row.entry, b.as_of, batch);
    // import_charge_row has already added the line to its errors, so wrapping again would repeat
    // the prefix. The same holds for payments below.
    if (!charge) return fail(charge.error());
    ++report.charges;
    ++report.journal_entries;
    import_progress().row_applied();
  }

  // Payments come after all the charges, so a payment finds the charges of the same batch already
  // stored.
  for (const auto& row : b.payments) {
    auto stored = import_payment_row(db, row, b.as_of, batch);
    if (!stored) return fail(stored.error());
    ++report.payments;
    ++report.journal_entries;
    import_progress().row_applied();
  }

  for (const auto& row : b.expenses) {
    auto expense = row_result(row.line, record_expense_tx(db, row.expense, row.entry));
    if (!expense) return fail(expense.error());
    // Recording an expense answers the id itself rather than a record, hence the plain
    // dereference.
    if (auto s = stamp_import_batch<ImportTable::Expenses>(db, batch, *expense); !s) return fail(s.error());
    ++report.expenses;
    ++report.journal_entries;
    import_progress().row_applied();
  }

  // The counts are final only here, so the batch row was inserted without its report and is
  // completed now. The audit event receives the same JSON, which keeps the two in agreement.
  const nlohmann::json details = import_report_json(report);
  {
    if (auto r =
            sql::exec(db, "UPDATE import_batches SET report_json = ?2 WHERE id = ?1", batch, compact_json(details));
        !r)
      return fail(r.error());
  }
  if (auto s = insert_audit_event(db, "import", batch, "batch_imported", details); !s) return fail(s.error());
  return report;
}

}  // namespace qm
