/*
 * Works out what part of a lease's payments is still unspent and moves it onto charges or back. No
 * balance is stored: it is summed afresh from payments, allocations, returns, settlements and
 * reversals, so each write changes what the next read finds. apply_lease_advances collects open
 * charges, takes parts for each, stores them as allocations and posts an entry; give_back_advance
 * undoes this by adding return rows while the allocations stay. Both copy account codes from
 * entries already in the journal, so the entries of the charge and of the payments have to be
 * posted before.
 */
#include "receivables/advances.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "domain/organization.h"
#include "receivables/charges.h"
#include "storage/query.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// What each confirmed payment of the lease kept aside: its amount less its allocations, plus what
// lease ends gave back to the advance of the allocations it made.
constexpr std::string_view kRemaining =
    "SELECT p.id, p.amount_minor - coalesce((SELECT sum(a.amount_minor) FROM payment_allocations a "
    "WHERE a.payment_id = p.id), 0) + coalesce((SELECT sum(g.amount_minor) FROM advance_returns g "
    "WHERE g.payment_id = p.id), 0) AS remaining FROM payments p WHERE p.lease_id = ?1 AND p.status = 'confirmed' ";

// What deposit settlements refunded of the lease's advances, less what reversals of the payments
// that held them took back from the tenant as charges.
Result<int64_t> advance_refunded(sqlite3* db, std::string_view lease_id) {
  // The figure belongs to the lease as a whole, as settlements name no payment here; the callers
  // spread it over the payments, oldest first. With 300 refunded and 100 of it charged back by
  // reversals, 200 still counts. Reversals count whatever status their payment has.
  auto n = sql::one<int64_t>(
      db,
      "SELECT (SELECT coalesce(sum(advance_refunded_minor), 0) FROM deposit_settlements WHERE lease_id = ?1) - "
      "(SELECT coalesce(sum(r.refund_charged_minor), 0) FROM payment_reversals r JOIN payments p ON p.id = r.payment_id "
      "WHERE p.lease_id = ?1)",
      lease_id);
  if (!n) return fail(n.error());
  return n->value_or(0);
}

// The account code that a posted entry of `source_type` / `source_id` used for `role` (the first
// entry, its first line of that role). The entries are found by their source first (CROSS JOIN
// keeps that order): the engine would rather walk every line of the role in entry order.
Result<std::string> posted_code(sqlite3* db, std::string_view source_type, std::string_view source_id,
                                std::string_view role) {
  auto row = sql::one<std::string>(
      db,
      "SELECT l.account_code FROM journal_entries e CROSS JOIN journal_lines l ON l.entry_id = e.id "
      "WHERE e.source_type = ?1 AND e.source_id = ?2 AND l.role = ?3 ORDER BY e.rowid, l.rowid LIMIT 1",
      source_type, source_id, role);
  if (!row) return fail(row.error());
  // A missing line is an error rather than a reason to use some default account: an entry on
  // another account would leave the balance on the first one open.
  if (!*row) return fail(invariant("advance entry without a " + std::string(role) + " account"));
  return std::move(**row);
}

Result<std::string> received_on(sqlite3* db, std::string_view payment_id) {
  auto row = sql::one<std::string>(db, "SELECT received_on FROM payments WHERE id = ?1", payment_id);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("payment"));
  return std::move(**row);
}

}  // namespace

Result<int64_t> lease_advance_held(sqlite3* db, std::string_view lease_id) {
  auto row =
      sql::one<int64_t>(db, "SELECT coalesce(sum(remaining), 0) FROM (" + std::string(kRemaining) + ")", lease_id);
  if (!row) return fail(row.error());
  const int64_t kept = row->value_or(0);
  auto refunded = advance_refunded(db, lease_id);
  if (!refunded) return fail(refunded.error());
  // The floor lets callers use the result as an amount to spend: 200 kept with 500 refunded reads
  // as 0, not -300.
  return std::max<int64_t>(0, kept - *refunded);
}

Result<std::map<std::string, int64_t>> advance_refunds_by_payment(sqlite3* db, std::string_view lease_id) {
  std::map<std::string, int64_t> out;
  auto refunded = advance_refunded(db, lease_id);
  if (!refunded) return fail(refunded.error());
  // What is still to be spread. With 150 refunded and payments that kept 100 and 80, the first is
  // given 100 and the second 50.
  int64_t skip = *refunded;
  if (skip <= 0) return out;
  // This order has to stay the same as in take_lease_advance, or the two would charge the refund
  // to different payments.
  if (auto r = sql::each(db, std::string(kRemaining) + "ORDER BY p.received_on, p.created_at, p.id", lease_id,
                         [&](const sql::Statement& row) {
                           // A payment whose remainder is negative counts as 0, so it cannot raise
                           // the refund left for the others.
                           const int64_t taken = std::min(skip, std::max<int64_t>(0, row.int64(1)));
                           if (taken <= 0) return;
                           // Payments the refund did not touch get no key, so a missing id means
                           // nothing was refunded.
                           out[row.text(0)] = taken;
                           skip -= taken;
                         });
      !r)
    return fail(r.error());
  return out;
}

Result<std::vector<AdvancePart>> take_lease_advance(sqlite3* db, std::string_view lease_id,
                                                    std::string_view charge_id, int64_t wanted) {
  std::vector<AdvancePart> parts;
  if (wanted <= 0) return parts;
  // What settlements refunded came out of the oldest advances first.
  auto refunded = advance_refunded(db, lease_id);
  if (!refunded) return fail(refunded.error());
  int64_t skip = *refunded;
  // Leaving out payments that already have an allocation on the charge also keeps at most one
  // advance part per payment and charge on the path through apply_lease_advances.
  // give_back_advance builds on that: it subtracts all returns of the pair from each day's sum.
  if (auto r = sql::each(
          db,
          std::string(kRemaining) +
              "AND NOT EXISTS (SELECT 1 FROM payment_allocations x WHERE x.payment_id = p.id AND x.charge_id = ?2) "
              "ORDER BY p.received_on, p.created_at, p.id",
          lease_id, charge_id,
          [&](const sql::Statement& row) {
            int64_t left = row.int64(1);
            // Once `wanted` is used up, the remaining rows are passed over.
            if (left <= 0 || wanted <= 0) return;
            // The refund is used up before anything is taken. With 30 refunded, remainders of 50
            // and 40 and 45 wanted, the first payment loses 30 and gives 20, the second gives 25.
            const int64_t skipped = std::min(skip, left);
            skip -= skipped;
            left -= skipped;
            const int64_t take = std::min(left, wanted);
            if (take <= 0) return;
            parts.push_back({row.text(0), take});
            wanted -= take;
          });
      !r)
    return fail(r.error());
  // The parts may add up to less than was wanted, so callers have to sum them instead of assuming
  // the full amount.
  return parts;
}

Status store_advance_parts(sqlite3* db, std::string_view charge_id, const std::vector<AdvancePart>& parts,
                           std::string_view applied_on, std::string_view as_of) {
  // Without parts the charge's status is not recomputed either.
  if (parts.empty()) return {};
  auto ins = sql::Statement::prepare(
      db, "INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at, advance_applied_on) "
          "VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!ins) return fail(ins.error());
  const std::string now = now_timestamp();
  for (const auto& part : parts) {
    // The prepared statement is run once per part and has to be reset before it takes new values.
    ins->reset();
    // The fifth value is what marks an allocation as an advance: give_back_advance picks only rows
    // where it is set.
    ins->bind(1, part.payment_id).bind(2, charge_id).bind(3, part.amount_minor).bind(4, now).bind(5, applied_on);
    if (auto r = ins->run(); !r) return fail(r.error());
  }
  // Has to follow the inserts, because it sums the stored allocations. It fails if they exceed the
  // charge, and then the rows are already written, so the caller has to roll back.
  return recompute_charge_status(db, charge_id, as_of);
}

Status apply_lease_advances(sqlite3* db, std::string_view organization_id, const std::vector<std::string>& lease_ids,
                            std::string_view as_of) {
  // Each lease's advance pays its open charges oldest due first, the older ones left open before
  // the new ones (a batch keeps its own order among equal dates).
  std::vector<Charge> charges;
  // The charges are copied before the first write, with the paid amount they had then. That holds
  // only while each lease is named once: a repeated lease would list its charges twice, the second
  // time with an outdated paid amount.
  for (const auto& lease : lease_ids) {
    auto held = lease_advance_held(db, lease);
    if (!held) return fail(held.error());
    // A lease without an advance is spared the query for its charges.
    if (*held <= 0) continue;
    std::vector<Charge> open;
    if (auto r = sql::each(db,
                           "SELECT * FROM charges WHERE lease_id = ?1 AND status IN ('due', 'partially_paid', 'overdue') "
                           "AND amount_paid_minor < amount_minor ORDER BY due_date, created_at, rowid",
                           lease, [&](const sql::Statement& row) { open.push_back(read_charge_row(row)); });
        !r)
      return fail(r.error());
    for (auto& c : open) charges.push_back(std::move(c));
  }
  if (charges.empty()) return {};
  std::optional<std::string> locale;
  for (const auto& charge : charges) {
    // Read again for each charge, because the parts stored for the one before have lowered it.
    // With 1000 held and charges of 700 and 500 open, the first takes 700 and the second the 300
    // left, so 200 of it stays open.
    auto held = lease_advance_held(db, *charge.lease_id);
    if (!held) return fail(held.error());
    if (*held <= 0) continue;
    auto parts = take_lease_advance(db, *charge.lease_id, charge.id,
                                    std::min(*held, charge.amount_minor - charge.amount_paid_minor));
    if (!parts) return fail(parts.error());
    // Possible even while an advance is held, when the payments that hold it already settle this
    // charge.
    if (parts->empty()) continue;
    // Needs the charge's own entry in the journal, which is why insert_charges_tx posts every
    // charge before it calls this function.
    auto receivable_code = posted_code(db, "charge", charge.id, "tenant_receivable");
    if (!receivable_code) return fail(receivable_code.error());
    // Read at most once per call, and only when some charge really takes an advance.
    if (!locale) {
      auto org = require_organization(db);
      if (!org) return fail(org.error());
      locale = org->locale;
    }
    const bool english = locale->starts_with("en");
    // The entry of the charge gives the date and the receivable's account; each payment's own
    // entry gives the advance's account. An advance is not applied before it was received.
    auto found = sql::one<std::string>(
        db,
        "SELECT entry_date FROM journal_entries WHERE source_type = 'charge' AND source_id = ?1 ORDER BY rowid LIMIT 1",
        charge.id);
    if (!found) return fail(found.error());
    std::string date = found->value_or(charge.due_date);
    int64_t total = 0;
    JournalEntryDraft entry;
    entry.currency = charge.currency;
    entry.description = (english ? "Advance applied — " : "Avance affectée — ") + charge.description;
    entry.source_type = "advance_application";
    entry.source_id = charge.id;
    entry.property_id = charge.property_id;
    // One debit per payment, as each payment's entry may have used a different prepayment account;
    // a single credit of the total then balances them.
    for (const auto& part : *parts) {
      auto on = received_on(db, part.payment_id);
      if (!on) return fail(on.error());
      // The latest of the charge's entry date and all receipt dates wins: a charge dated the 1st,
      // paid from advances received on the 20th before and on the 3rd, is dated the 3rd. The dates
      // are compared as text, which needs them in year-month-day order.
      date = std::max(date, *on);
      auto code = posted_code(db, "payment", part.payment_id, "tenant_prepayment");
      if (!code) return fail(code.error());
      JournalLineDraft debit;
      debit.role = "tenant_prepayment";
      debit.account_code = *code;
      debit.debit_minor = part.amount_minor;
      debit.unit_id = charge.unit_id;
      debit.lease_id = charge.lease_id;
      entry.lines.push_back(std::move(debit));
      total += part.amount_minor;
    }
    JournalLineDraft credit;
    credit.role = "tenant_receivable";
    credit.account_code = *receivable_code;
    credit.credit_minor = total;
    credit.unit_id = charge.unit_id;
    credit.lease_id = charge.lease_id;
    entry.lines.push_back(std::move(credit));
    // Set after the loop, since any part can still move the date. The allocations below get the
    // same date, those of earlier payments included.
    entry.entry_date = date;
    if (auto s = store_advance_parts(db, charge.id, *parts, date, as_of); !s) return fail(s.error());
    // The charge's property and due date go along so that post_charge_entry can settle the owner
    // as it did for the charge itself.
    if (auto posted = post_charge_entry(db, organization_id, entry, charge.property_id, charge.due_date); !posted)
      return fail(posted.error());
    nlohmann::json paid_from = nlohmann::json::array();
    for (const auto& part : *parts) paid_from.push_back({{"paymentId", part.payment_id}, {"amountMinor", part.amount_minor}});
    nlohmann::json details = {{"amountMinor", total}, {"currency", charge.currency}, {"payments", paid_from}};
    if (auto s = insert_audit_event(db, "charge", charge.id, "advance_applied", details); !s) return fail(s.error());
  }
  return {};
}

Status give_back_advance(sqlite3* db, std::string_view organization_id, std::string_view charge_id,
                         std::string_view as_of) {
  auto charge = charge_by_id(db, charge_id);
  if (!charge) return fail(charge.error());
  // Advances belong to leases, so a charge without one has nothing to give back.
  if (!charge->lease_id) return {};
  // What the lease's own confirmed payments put on the charge as advance, by the day each part was
  // applied, less what was already given back.
  struct Part {
    std::string payment_id, applied_on;
    int64_t amount_minor;
  };
  std::vector<Part> parts;
  // Subtracting earlier returns makes a second call harmless: 300 applied and 300 returned leaves
  // 0, the row is dropped, and the function ends without an entry or an audit event.
  if (auto r = sql::each(
          db,
          "SELECT a.payment_id, a.advance_applied_on, sum(a.amount_minor) - coalesce((SELECT sum(g.amount_minor) "
          "FROM advance_returns g WHERE g.payment_id = a.payment_id AND g.charge_id = a.charge_id), 0) "
          "FROM payment_allocations a JOIN payments p ON p.id = a.payment_id WHERE a.charge_id = ?1 "
          "AND a.advance_applied_on IS NOT NULL AND p.status = 'confirmed' AND p.lease_id = ?2 "
          "GROUP BY a.payment_id, a.advance_applied_on ORDER BY a.advance_applied_on, min(a.rowid)",
          charge_id, *charge->lease_id,
          [&](const sql::Statement& row) {
            if (row.int64(2) > 0) parts.push_back({row.text(0), row.text(1), row.int64(2)});
          });
      !r)
    return fail(r.error());
  if (parts.empty()) return {};
  // Taken from the entry that applied the advance, not from the charge's own, so that the return
  // reverses the same account. It requires that entry to have been posted.
  auto receivable_code = posted_code(db, "advance_application", charge->id, "tenant_receivable");
  if (!receivable_code) return fail(receivable_code.error());
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  const bool english = org->locale.starts_with("en");
  const std::string now = now_timestamp();
  int64_t total = 0;
  nlohmann::json given = nlohmann::json::array();
  // One entry per day the advance was applied, dated that day: the application undone.
  std::map<std::string, JournalEntryDraft> entries;
  for (const auto& part : parts) {
    // The allocation is not deleted. This one row works on both sides: kRemaining adds it back to
    // the payment, and recompute_charge_status subtracts it from what the charge has received.
    if (auto r = sql::exec(db,
                           "INSERT INTO advance_returns (payment_id, charge_id, amount_minor, returned_on, created_at) "
                           "VALUES (?1, ?2, ?3, ?4, ?5)",
                           part.payment_id, charge->id, part.amount_minor, part.applied_on, now);
        !r)
      return fail(r.error());
    auto code = posted_code(db, "payment", part.payment_id, "tenant_prepayment");
    if (!code) return fail(code.error());
    // `fresh` is true for the first part of a day only, which fills in the head of the entry;
    // later parts of that day just add their credit line.
    auto [it, fresh] = entries.try_emplace(part.applied_on);
    JournalEntryDraft& e = it->second;
    if (fresh) {
      e.entry_date = part.applied_on;
      e.currency = charge->currency;
      e.description = (english ? "Advance given back — " : "Avance rendue — ") + charge->description;
      e.source_type = "advance_return";
      e.source_id = charge->id;
      e.property_id = charge->property_id;
    }
    JournalLineDraft credit;
    credit.role = "tenant_prepayment";
    credit.account_code = *code;
    credit.credit_minor = part.amount_minor;
    credit.unit_id = charge->unit_id;
    credit.lease_id = charge->lease_id;
    e.lines.push_back(std::move(credit));
    total += part.amount_minor;
    given.push_back({{"paymentId", part.payment_id}, {"amountMinor", part.amount_minor}});
  }
  // The debit needs the day's sum, so it comes after the credits are complete. Parts of 100 and 50
  // on one day and 70 on another make two entries, with debits of 150 and 70.
  for (auto& [day, e] : entries) {
    int64_t sum = 0;
    for (const auto& l : e.lines) sum += l.credit_minor;
    JournalLineDraft debit;
    debit.role = "tenant_receivable";
    debit.account_code = *receivable_code;
    debit.debit_minor = sum;
    debit.unit_id = charge->unit_id;
    debit.lease_id = charge->lease_id;
    // Put in front so that the debit is the entry's first line.
    e.lines.insert(e.lines.begin(), std::move(debit));
    if (auto posted = post_charge_entry(db, organization_id, e, charge->property_id, charge->due_date); !posted)
      return fail(posted.error());
  }
  // Runs after the returns are stored, so the paid amount falls and a paid charge can become due
  // or overdue again.
  if (auto s = recompute_charge_status(db, charge->id, as_of); !s) return fail(s.error());
  nlohmann::json details = {{"amountMinor", total}, {"currency", charge->currency}, {"payments", given}};
  if (auto s = insert_audit_event(db, "charge", charge->id, "advance_returned", details); !s) return fail(s.error());
  return {};
}

}  // namespace qm
