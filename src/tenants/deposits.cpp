// Deposit settlements of ended leases.
#include "tenants/deposits.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "receivables/entry_ties.h"
#include "storage/query.h"
#include "storage/records.h"
#include "receivables/advances.h"
#include "receivables/charges.h"
#include "receivables/entry_checks.h"
#include "tenants/lease_end.h"
#include "tenants/leases.h"

namespace qm {

namespace {

// Settles what is still held for an ended lease and reads settlements back. Settling first checks
// the dialog's amounts against the lease, then splits the advance and the withholding over the
// open charges. It next writes the settlement row, the parts each charge takes, the journal entry
// and the audit event. The split made at the start feeds both the stored allocations and the
// totals the entry must match. Several checks come after the first writes, so the caller's
// transaction must be rolled back on failure.
constexpr std::string_view kSettlementColumns =
    "SELECT id, lease_id, collected_minor, refunded_minor, withheld_minor, method, settled_on, note, created_at, "
    "advance_refunded_minor FROM deposit_settlements ";

}  // namespace

// Reads by position, so the order here and in the select list must change together.
DepositSettlement read_deposit_settlement_row(const sql::Statement& row) {
  DepositSettlement s;
  s.id = row.text(0);
  s.lease_id = row.text(1);
  s.collected_minor = row.int64(2);
  s.refunded_minor = row.int64(3);
  s.withheld_minor = row.int64(4);
  s.method = row.opt_text(5);
  s.settled_on = row.text(6);
  s.note = row.opt_text(7);
  s.created_at = row.text(8);
  s.advance_refunded_minor = row.int64(9);
  return s;
}

Result<DepositSettlement> deposit_settlement_by_id(sqlite3* db, std::string_view id) {
  auto row = sql::first(db, std::string(kSettlementColumns) + "WHERE id = ?1", id, read_deposit_settlement_row);
  if (!row) return fail(row.error());
  // The outer result holds a read error, the inner optional tells whether a row was found; both
  // must be tested before the double dereference.
  if (!*row) return fail(AppError::not_found("deposit_settlement"));
  return std::move(**row);
}

Result<std::vector<DepositSettlement>> list_deposit_settlements(sqlite3* db, std::string_view lease_id) {
  std::vector<DepositSettlement> out;
  // Settlements of the same date have no defined order among themselves.
  if (auto s = sql::each(db, std::string(kSettlementColumns) + "WHERE lease_id = ?1 ORDER BY settled_on", lease_id,
                         [&](const sql::Statement& row) { out.push_back(read_deposit_settlement_row(row)); });
      !s)
    return fail(s.error());
  return out;
}

std::optional<int64_t> deposit_liability_released(const std::vector<JournalLineDraft>& lines) {
  int64_t sum = 0;
  for (const auto& l : lines) {
    if (l.role != "security_deposit_liability") continue;
    int64_t next = 0;
    // Each line goes through `next`: the debit is added, then the credit taken off. Either step
    // leaving the range ends the sum, even if later lines would have brought it back.
    if (__builtin_add_overflow(sum, l.debit_minor, &next) || __builtin_sub_overflow(next, l.credit_minor, &sum))
      return std::nullopt;
  }
  return sum;
}

// `advance` and `withheld` are copies that run down as charges take from them. With 300 and 500
// open, an advance of 400 and 250 withheld, the first charge takes 300 of the advance; the second
// takes the other 100 and the 250, and 150 stays open.
Result<std::vector<SettledCharge>> settlement_charges(sqlite3* db, std::string_view lease_id, int64_t advance,
                                                      int64_t withheld) {
  auto open = open_lease_charges(db, lease_id);
  if (!open) return fail(open.error());
  std::vector<SettledCharge> out;
  for (const auto& c : *open) {
    if (c.category == "deposit") continue;
    int64_t left = c.amount_minor - c.amount_paid_minor;
    SettledCharge s{c.id};
    s.from_advance_minor = std::min(left, advance);
    advance -= s.from_advance_minor;
    left -= s.from_advance_minor;
    s.from_deposit_minor = std::min(left, withheld);
    withheld -= s.from_deposit_minor;
    // A charge reached after both amounts ran out is left out, so the caller writes nothing for
    // it.
    if (s.from_advance_minor + s.from_deposit_minor > 0) out.push_back(std::move(s));
  }
  return out;
}

Result<DepositSettlement> settle_deposit_tx(sqlite3* db, const SettleDepositInput& in) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  auto settled_on = canonical_date_field(in.settled_on, "settledOn");
  if (!settled_on) return fail(settled_on.error());
  auto lease = lease_by_id(db, in.lease_id);
  if (!lease) return fail(lease.error());
  if (lease->status != "ended") return fail(invariant("DEPOSIT_LEASE_NOT_ENDED"));
  // Only the part not settled before counts: 1000 collected and 600 settled leaves 400.
  const int64_t held = lease->deposit_collected_minor - lease->deposit_settled_minor;
  const int64_t advance = lease->advance_held_minor;
  if (held <= 0 && advance <= 0) return fail(invariant("DEPOSIT_NOTHING_TO_SETTLE"));
  // When only an advance is held this is zero, and the checks below then force both the refund and
  // the withholding to zero.
  const int64_t deposit = std::max<int64_t>(0, held);
  // The signs are checked before the sum, since a refund of 1200 with -200 withheld would also add
  // up to 1000.
  if (in.refunded_minor < 0) return fail(invariant("NEGATIVE:refundedMinor"));
  if (in.withheld_minor < 0) return fail(invariant("NEGATIVE:withheldMinor"));
  int64_t total = 0;
  if (__builtin_add_overflow(in.refunded_minor, in.withheld_minor, &total) || total != deposit)
    return fail(invariant("DEPOSIT_TOTAL_MISMATCH:" + std::to_string(deposit)));
  // The advance the dialog showed must be the one held: it is settled whole with the deposit.
  if (in.advance_minor != advance) return fail(invariant("DEPOSIT_ADVANCE_MISMATCH:" + std::to_string(advance)));
  auto settles = settlement_charges(db, lease->id, advance, in.withheld_minor);
  if (!settles) return fail(settles.error());
  int64_t from_advance = 0, from_deposit = 0;
  for (const auto& c : *settles) {
    from_advance += c.from_advance_minor;
    from_deposit += c.from_deposit_minor;
  }
  // What the charges leave of the advance goes back to the tenant. A withholding larger than the
  // charges is not refunded: its excess stays withheld.
  const int64_t advance_refund = advance - from_advance;
  // A settlement that pays nothing out, with all of it withheld or used on charges, needs no
  // method.
  if ((in.refunded_minor != 0 || advance_refund != 0) && !in.method)
    return fail(invariant("DEPOSIT_METHOD_REQUIRED:method"));
  const std::string today = today_for_organization(db);
  // Dates are compared as text, which relies on both having the same year-first form.
  if (*settled_on > today) return fail(invariant("PAYMENT_IN_FUTURE:settledOn"));

  const std::string id = new_id();
  const std::string now = now_timestamp();
  // Stored ahead of the allocations, which carry its id.
  if (auto r = sql::exec(
          db,
          "INSERT INTO deposit_settlements (id, lease_id, collected_minor, refunded_minor, withheld_minor, method, "
          "settled_on, note, created_at, advance_refunded_minor) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
          id, lease->id, deposit, in.refunded_minor, in.withheld_minor, in.method, *settled_on, in.note, now,
          advance_refund);
      !r)
    return fail(r.error());

  // The charges left open are settled first: by the advance, then by the deposit withheld.
  auto withhold = sql::Statement::prepare(
      db, "INSERT INTO deposit_allocations (settlement_id, charge_id, amount_minor, created_at) VALUES (?1, ?2, ?3, ?4)");
  if (!withhold) return fail(withhold.error());
  for (const auto& c : *settles) {
    auto parts = take_lease_advance(db, lease->id, c.charge_id, c.from_advance_minor);
    if (!parts) return fail(parts.error());
    int64_t taken = 0;
    for (const auto& p : *parts) taken += p.amount_minor;
    // The parts must add up exactly, or the charge would be settled for another amount than the
    // entry is checked against below.
    if (taken != c.from_advance_minor) return fail(invariant("advance parts do not cover the charge " + c.charge_id));
    if (auto r = store_advance_parts(db, c.charge_id, *parts, *settled_on, today); !r) return fail(r.error());
    if (c.from_deposit_minor > 0) {
      // One prepared statement serves all the charges; SQLite refuses new bindings on a statement
      // that has run until it is reset.
      withhold->reset();
      withhold->bind(1, id).bind(2, c.charge_id).bind(3, c.from_deposit_minor).bind(4, now);
      if (auto r = withhold->run(); !r) return fail(r.error());
      // Runs after the insert, so the allocation is already stored when the status is worked out.
      if (auto r = recompute_charge_status(db, c.charge_id, today); !r) return fail(r.error());
    }
  }

  JournalEntryDraft entry = in.entry;
  // Overwrites whatever source the caller's entry named, tying it to the row just written.
  entry.source_id = id;
  entry.source_type = "deposit_return";
  if (entry.currency != lease->currency) return fail(invariant("settlement entry currency mismatch"));
  if (!entry_tied_to(entry, {*settled_on, lease->property_id, lease->id})) return fail(invariant("SETTLEMENT_ENTRY_MISMATCH"));
  auto released = deposit_liability_released(entry.lines);
  if (!released || *released != deposit) return fail(invariant("settlement entry must release the full collected deposit"));
  // With a deposit of 1000 (750 refunded, 250 withheld), an advance of 400 and charges of 300 and
  // 500 open, the entry releases 1000 of deposit and 400 of advance, pays out 750 and credits the
  // receivable with 650.
  if (treasury_outflow_minor(entry.lines) != in.refunded_minor + advance_refund)
    return fail(invariant("settlement entry cash movement must equal the refund"));
  // The advance is released by a debit, hence the negative credit. An empty optional equals no
  // amount, so a total that could not be computed is refused too.
  if (credited_minor(entry.lines, "tenant_prepayment") != std::optional<int64_t>(-advance))
    return fail(invariant("settlement entry must release the advance held"));
  // Only the withholding used on charges counts here; these checks set no role for the line that
  // takes any excess.
  if (credited_minor(entry.lines, "tenant_receivable") != std::optional<int64_t>(from_advance + from_deposit))
    return fail(invariant("settlement entry must settle the open charges"));
  if (auto posted = post_journal_entry(db, org->id, entry); !posted) return fail(posted.error());

  nlohmann::json details = {{"refundedMinor", in.refunded_minor},
                            {"withheldMinor", in.withheld_minor},
                            {"currency", lease->currency},
                            {"method", json_or_null(in.method)}};
  // The advance and the charges are added to the audit details only when there are some.
  if (advance != 0) details["advanceMinor"] = advance;
  if (!settles->empty()) {
    nlohmann::json charges = nlohmann::json::array();
    for (const auto& c : *settles)
      charges.push_back({{"chargeId", c.charge_id}, {"fromAdvanceMinor", c.from_advance_minor},
                         {"fromDepositMinor", c.from_deposit_minor}});
    details["settledCharges"] = charges;
  }
  if (auto s = insert_audit_event(db, "lease", lease->id, "deposit_settled", details); !s) return fail(s.error());
  return deposit_settlement_by_id(db, id);
}

}  // namespace qm
