// The end and the cancellation of a lease, and the cancellation of the charges they leave
// without object.
#include "tenants/lease_end.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "base/clock.h"
#include "base/text.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "receivables/advances.h"
#include "receivables/entry_checks.h"
#include "receivables/entry_ties.h"
#include "storage/query.h"
#include "storage/records.h"
#include "tenants/leases.h"

namespace qm {

namespace {

// Runs `sql` with the lease as ?1 and, when `ended_on` is given, that date as ?2, so a text that
// uses ?2 must come with a date. Both callers select `*` and let the statement set the order,
// which the vector keeps. No match gives an empty vector, not an error.
Result<std::vector<Charge>> charges_where(sqlite3* db, std::string_view sql, std::string_view lease_id,
                                          std::optional<std::string_view> ended_on) {
  std::vector<Charge> out;
  auto read = [&](const sql::Statement& row) { out.push_back(read_charge_row(row)); };
  if (auto s = ended_on ? sql::each(db, sql, lease_id, *ended_on, read) : sql::each(db, sql, lease_id, read); !s)
    return fail(s.error());
  return out;
}

}  // namespace

Result<std::vector<Charge>> charges_to_cancel_at_end(sqlite3* db, std::string_view lease_id,
                                                     std::string_view ended_on) {
  // The comparison is strict and on text, so `ended_on` must be canonical. With an end on
  // 2026-03-31, a period starting 2026-04-01 is taken and one starting 2026-03-31 stays due. The
  // second branch takes a paid charge only when advances of this lease, less what was returned,
  // equal all that was paid: 50000 paid with 50000 from the advance is taken, 50000 paid with
  // 30000 from the advance is kept.
  return charges_where(db,
                       "SELECT * FROM charges WHERE lease_id = ?1 AND ((status IN ('due', 'partially_paid', 'overdue') "
                       "AND amount_paid_minor = 0 "
                       "AND (category = 'deposit' OR (period_start IS NOT NULL AND period_start > ?2))) "
                       // A charge of a later period that only the lease's own advance paid.
                       "OR (status IN ('due', 'partially_paid', 'overdue', 'paid') AND amount_paid_minor > 0 "
                       "AND period_start IS NOT NULL AND period_start > ?2 AND amount_paid_minor = "
                       "(SELECT coalesce(sum(a.amount_minor), 0) FROM payment_allocations a JOIN payments p ON p.id = "
                       "a.payment_id WHERE a.charge_id = charges.id AND a.advance_applied_on IS NOT NULL "
                       "AND p.status = 'confirmed' AND p.lease_id = charges.lease_id) - (SELECT coalesce(sum(g.amount_minor), 0) "
                       "FROM advance_returns g JOIN payments q ON q.id = g.payment_id WHERE g.charge_id = charges.id "
                       "AND q.status = 'confirmed'))) "
                       "ORDER BY due_date",
                       lease_id, ended_on);
}

Result<std::vector<Charge>> open_lease_charges(sqlite3* db, std::string_view lease_id) {
  return charges_where(db,
                       "SELECT * FROM charges WHERE lease_id = ?1 AND status IN ('due', 'partially_paid', 'overdue') "
                       "ORDER BY due_date",
                       lease_id, std::nullopt);
}

// Checks the whole list before writing, then for each cancellation marks the charge and posts its
// entry. A failure midway leaves the earlier charges of the list already written, so the caller
// must roll its transaction back on any error.
Status apply_charge_cancellations(sqlite3* db, std::string_view organization_id, const std::vector<Charge>& charges,
                                  const std::vector<ChargeCancellation>& cancellations,
                                  std::string_view cancelled_on, std::string_view reason) {
  // The list names each charge once and nothing else: same count, same set of ids.
  std::set<std::string_view> expected, named;
  for (const auto& c : charges) expected.insert(c.id);
  for (const auto& c : cancellations) named.insert(c.charge_id);
  // Both tests are needed. For charges A and B, a list naming A twice has the right count but the
  // set {A}, and a list naming A, B, B has the right set but three items.
  if (cancellations.size() != charges.size() || named != expected)
    return fail(invariant("CHARGE_CANCELLATIONS_MISMATCH"));
  // Past the check above, an empty list means there were no charges either, so there is nothing to
  // write.
  if (cancellations.empty()) return {};

  // The WHERE clause tests status and paid amount again at the moment of writing, so a charge with
  // money still on it matches no row.
  auto up = sql::Statement::prepare(
      db,
      "UPDATE charges SET status = 'cancelled', cancelled_at = ?2, cancellation_reason = ?3, updated_at = ?4 "
      "WHERE id = ?1 AND status IN ('due', 'partially_paid', 'overdue') AND amount_paid_minor = 0");
  if (!up) return fail(up.error());
  for (const auto& cancellation : cancellations) {
    // The search always finds a charge, because the two sets of ids were found equal above.
    const Charge& charge =
        *std::find_if(charges.begin(), charges.end(), [&](const Charge& c) { return c.id == cancellation.charge_id; });
    // The entry is copied so its source can be set here, whatever source the request carried.
    JournalEntryDraft entry = cancellation.entry;
    entry.source_type = "charge_cancellation";
    entry.source_id = charge.id;
    if (entry.currency != charge.currency) return fail(invariant("cancellation entry currency mismatch"));
    // The receivable released is the charge's lease's, whatever the end's entries are dated.
    if (!lines_name_lease(entry, charge.lease_id)) return fail(invariant("CANCELLATION_ENTRY_MISMATCH"));
    // The credit to the receivable must equal the charge's full amount: for a charge of 80000, an
    // entry crediting 79999 is refused.
    auto released = credited_minor(entry.lines, "tenant_receivable");
    if (!released || *released != charge.amount_minor)
      return fail(invariant("cancellation entry must release the full charge amount"));
    // One prepared statement serves every charge; SQLite refuses new bindings on a statement that
    // has run until it is reset.
    up->reset();
    up->bind(1, charge.id).bind(2, cancelled_on).bind(3, reason).bind(4, now_timestamp());
    if (auto r = up->run(); !r) return fail(r.error());
    // A charge paid or cancelled since it was read would be left as it is: refuse the whole list.
    if (sqlite3_changes64(db) != 1) return fail(invariant("CHARGE_CANCELLATIONS_MISMATCH"));
    if (auto posted = post_charge_entry(db, organization_id, entry, charge.property_id, charge.due_date); !posted)
      return fail(posted.error());
  }
  return {};
}

Result<EndLeaseInput> read_end_lease_input(const wire::Json& value) {
  EndLeaseInput input;
  if (auto e = wire::decode(value, input)) return fail(AppError::code(*e));
  return input;
}

// Reads with the same two queries as the real operations and writes nothing, so the charges to
// cancel are those `end_lease_tx` would select for the same date and data.
Result<LeaseEndPreview> lease_end_preview(sqlite3* db, std::string_view lease_id, std::string_view ended_on_text) {
  auto ended_on = canonical_date_field(ended_on_text, "endedOn");
  if (!ended_on) return fail(ended_on.error());
  auto lease = lease_by_id(db, lease_id);
  if (!lease) return fail(lease.error());
  auto to_cancel = charges_to_cancel_at_end(db, lease->id, *ended_on);
  if (!to_cancel) return fail(to_cancel.error());
  auto open = open_lease_charges(db, lease->id);
  if (!open) return fail(open.error());
  LeaseEndPreview preview;
  std::set<std::string> cancelled;
  for (const auto& c : *to_cancel) cancelled.insert(c.id);
  // A later charge fully paid from the advance has status "paid", so it is among those to cancel
  // but never among the open ones. A partly paid one can be in both lists, and this filter keeps
  // it out of `charges_kept`.
  for (auto& c : *open)
    if (!cancelled.contains(c.id)) preview.charges_kept.push_back(std::move(c));
  preview.charges_to_cancel = std::move(*to_cancel);
  preview.deposit_collected_minor = lease->deposit_collected_minor;
  preview.deposit_settled_minor = lease->deposit_settled_minor;
  return preview;
}

// The order matters: choose the charges, return their advances, cancel them, then update lease and
// unit. Advances are returned before the request's cancellations are checked, so even a mismatch
// error can follow a write and the caller must roll back.
Result<Lease> end_lease_tx(sqlite3* db, EndLeaseInput input) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  // Stored and compared as canonical text, so that a date sent as "2026-3-5" orders like any other.
  auto ended_on = canonical_date_field(input.ended_on, "endedOn");
  if (!ended_on) return fail(ended_on.error());
  auto lease = lease_by_id(db, input.lease_id);
  if (!lease) return fail(lease.error());
  if (lease->status != "active") return fail(invariant("lease is not active"));
  // An end on the start date itself is accepted.
  if (*ended_on < lease->starts_on) return fail(invariant("ENDS_BEFORE_START:endedOn"));

  auto to_cancel = charges_to_cancel_at_end(db, lease->id, *ended_on);
  if (!to_cancel) return fail(to_cancel.error());
  // What the advance paid on them goes back to the advance first: they are then unpaid.
  for (const auto& c : *to_cancel)
    if (c.amount_paid_minor > 0)
      if (auto s = give_back_advance(db, org->id, c.id, today_for_organization(db)); !s) return fail(s.error());
  if (auto s = apply_charge_cancellations(db, org->id, *to_cancel, input.cancellations, *ended_on, "Bail clos"); !s)
    return fail(s.error());

  const std::string now = now_timestamp();
  // The planned end is only ever brought forward. Ended on 2026-03-31, a plan of 2026-06-30 or
  // none becomes 2026-03-31; ended on 2026-07-15, the plan of 2026-06-30 stays and only `ended_at`
  // holds the later date.
  if (auto r = sql::exec(
          db,
          "UPDATE leases SET status = 'ended', ended_at = ?2, "
          "ends_on = CASE WHEN ends_on IS NULL OR ends_on > ?2 THEN ?2 ELSE ends_on END, updated_at = ?3 WHERE id = ?1",
          lease->id, *ended_on, now);
      !r)
    return fail(r.error());
  if (auto r = sql::exec(db, "UPDATE property_units SET occupancy_status = 'vacant', updated_at = ?2 WHERE id = ?1",
                         lease->unit_id, now);
      !r)
    return fail(r.error());

  nlohmann::json details = {{"endedOn", *ended_on},
                            {"cancelledCharges", static_cast<int64_t>(to_cancel->size())},
                            {"currency", lease->currency}};
  if (auto s = insert_audit_event(db, "lease", lease->id, "ended", details); !s) return fail(s.error());
  // Read again so that the figures derived from charges and payments reflect the writes above.
  return lease_by_id(db, lease->id);
}

// Accepts any status but "cancelled", including a lease already ended, provided it has no history.
Result<Lease> cancel_lease_tx(sqlite3* db, const CancelLeaseInput& input) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  // At least five characters once trimmed: "été" is too short however many bytes it takes.
  const std::string reason(trim_unicode(input.reason));
  if (char_count(reason) < 5) return fail(invariant("TOO_SHORT:reason|5"));
  auto lease = lease_by_id(db, input.lease_id);
  if (!lease) return fail(lease.error());
  if (lease->status == "cancelled") return fail(invariant("LEASE_ALREADY_CANCELLED"));
  // History means a confirmed payment or any charge with something paid. Without it, every open
  // charge has nothing paid, as the update in `apply_charge_cancellations` requires.
  if (lease->has_history) return fail(invariant("LEASE_HAS_HISTORY"));

  auto open = open_lease_charges(db, lease->id);
  if (!open) return fail(open.error());
  const std::string today = today_for_organization(db);
  if (auto s = apply_charge_cancellations(db, org->id, *open, input.cancellations, today, "Bail annulé : " + reason);
      !s)
    return fail(s.error());

  const std::string now = now_timestamp();
  if (auto r =
          sql::exec(db,
                    "UPDATE leases SET status = 'cancelled', ended_at = ?2, "
                    "notes = trim(coalesce(notes, '') || char(10) || 'Annulé : ' || ?3), updated_at = ?2 WHERE id = ?1",
                    lease->id, now, reason);
      !r)
    return fail(r.error());
  // Only an active lease frees its unit: the unit of an ended lease may since have been let again.
  // The status condition also leaves a unit marked other than "occupied", such as "unavailable",
  // as it is.
  if (lease->status == "active") {
    if (auto r = sql::exec(db,
                           "UPDATE property_units SET occupancy_status = 'vacant', updated_at = ?2 "
                           "WHERE id = ?1 AND occupancy_status = 'occupied'",
                           lease->unit_id, now);
        !r)
      return fail(r.error());
  }
  nlohmann::json details = {{"reason", reason}, {"cancelledCharges", static_cast<int64_t>(open->size())}};
  if (auto s = insert_audit_event(db, "lease", lease->id, "cancelled", details); !s) return fail(s.error());
  return lease_by_id(db, lease->id);
}

}  // namespace qm
