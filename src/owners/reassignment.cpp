/*
 * Moves a property to another owner, either from a given date or over its whole history. The
 * preview only reads: it gathers the closed periods, the charges that block the date, the money
 * held per currency and the charges that change hands. The assignment recomputes that preview and
 * checks the caller's draft entries against it, two per currency. For a dated change it then posts
 * them, ends the current ownership and opens a new one; without a date it rewrites the owner of
 * the single existing period. It opens no transaction, so the caller must supply one for the
 * writes to stand or fall together.
 */
#include "owners/reassignment.h"

#include <algorithm>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "daybook/deposits_held.h"
#include "domain/owners.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

// Passed as the role to `deposit_liability_total` so that advances are totalled apart from
// deposits.
constexpr std::string_view kAdvances = "tenant_prepayment";

// A charge due before the date blocks if part of it is unpaid, or if a confirmed payment on it was
// received on or after the date. With a change on 2024-06-01, a May rent paid in full on
// 2024-06-03 still blocks, with 0 left to pay. SQLite allows the `settled_after` alias in the
// WHERE clause.
Result<std::vector<BlockingCharge>> blocking_charges(sqlite3* db, std::string_view property_id,
                                                     std::string_view from) {
  std::vector<BlockingCharge> out;
  if (auto r = sql::each(
          db,
          "SELECT c.id, c.description, c.due_date, c.currency, c.amount_minor - c.amount_paid_minor, "
          "EXISTS (SELECT 1 FROM payment_allocations a JOIN payments p ON p.id = a.payment_id WHERE a.charge_id = c.id "
          "AND p.status = 'confirmed' AND p.received_on >= ?2) AS settled_after "
          "FROM charges c WHERE c.property_id = ?1 AND c.due_date < ?2 AND c.status <> 'cancelled' "
          "AND c.category <> 'deposit' AND (c.amount_paid_minor < c.amount_minor OR settled_after) "
          "ORDER BY c.due_date, c.created_at, c.id",
          property_id, from, [&](const sql::Statement& row) { out.push_back(read_blocking_charge_row(row)); });
      !r)
    return fail(r.error());
  return out;
}

// Per currency, the deposits the owner received on the property before the date and still holds
// (`deposits_held_by_owner` through the day before), and the tenants' advances the owner holds on
// it then (`advances_held_by_owner`): the rent that falls due from the date on is the new
// owner's, and so is the advance that will pay it. A deposit invoiced but never paid, or paid
// only on or after the date, is not money held: it moves nothing.
Result<std::vector<DepositHeld>> deposits_held(sqlite3* db, std::string_view property_id, std::string_view owner_id,
                                               std::string_view from) {
  auto through = day_before(from);
  if (!through) return fail(through.error());
  auto held = deposits_held_by_owner(db, std::string(owner_id), *through, std::string(property_id));
  if (!held) return fail(held.error());
  auto advances = advances_held_by_owner(db, owner_id, *through, property_id);
  if (!advances) return fail(advances.error());
  // Merges both lists by currency and leaves the result in currency order. Deposits of EUR 300
  // with advances of EUR 50 and USD 20 give EUR 300/50 and USD 0/20. Amounts of zero or less are
  // left out.
  std::map<std::string, DepositHeld> by_currency;
  for (const auto& [currency, amount] : *held)
    if (amount > 0) by_currency[currency] = {currency, amount, 0};
  for (const auto& [currency, amount] : *advances)
    if (amount > 0) {
      auto& d = by_currency[currency];
      d.currency = currency;
      d.advances_minor = amount;
    }
  std::vector<DepositHeld> out;
  for (auto& [currency, d] : by_currency) out.push_back(std::move(d));
  return out;
}

// The charges of the property falling due on or after the date (deposits aside: the deposit count
// moves them), not cancelled before it, that the owner issued before the date or collected
// something of before it (payments received, the advance applied, from the owner's start on);
// by due date.
Result<std::vector<MovedCharge>> moved_charges(sqlite3* db, std::string_view property_id, const CurrentOwnership& owner,
                                               std::string_view from) {
  std::vector<MovedCharge> out;
  // What the charge had collected within the owner's own time: from ?4 inclusive to ?2 exclusive.
  // An allocation counts on the day the advance was applied if it has one, otherwise on the day of
  // receipt, and advances given back are subtracted: 400 allocated and 100 returned leaves 300.
  const std::string collected =
      "(coalesce((SELECT sum(a.amount_minor) FROM payment_allocations a JOIN payments p ON p.id = a.payment_id "
      "WHERE a.charge_id = c.id AND p.status = 'confirmed' AND coalesce(a.advance_applied_on, p.received_on) < ?2 "
      "AND coalesce(a.advance_applied_on, p.received_on) >= ?4), 0) - coalesce((SELECT sum(g.amount_minor) "
      "FROM advance_returns g JOIN payments q ON q.id = g.payment_id WHERE g.charge_id = c.id "
      "AND q.status = 'confirmed' AND g.returned_on < ?2 AND g.returned_on >= ?4), 0))";
  // Revenue is all or nothing: the full charge amount if an entry for it was booked to this owner
  // before the date, otherwise 0.
  const std::string issued =
      "EXISTS (SELECT 1 FROM journal_entries e WHERE e.source_type = 'charge' AND e.source_id = c.id "
      "AND e.entry_date < ?2 AND " + journal_owner_sql() + " = ?3)";
  // The outer SELECT exists so that the computed `revenue` and `collected` can be filtered on. A
  // charge cancelled on or after the date was still alive at that point and is included; the first
  // ten characters of the timestamp give its day. An owner without a start binds empty text, which
  // sorts before every date.
  if (auto r = sql::each(
          db,
          "SELECT * FROM (SELECT c.id, c.description, c.due_date, c.currency, c.lease_id, c.unit_id, c.category, "
          "c.amount_minor, CASE WHEN " + issued + " THEN c.amount_minor ELSE 0 END AS revenue, " + collected +
          " AS collected, c.created_at FROM charges c WHERE c.property_id = ?1 AND c.due_date >= ?2 "
          "AND c.category <> 'deposit' AND c.status <> 'draft' "
          "AND (c.status <> 'cancelled' OR substr(coalesce(c.cancelled_at, ''), 1, 10) >= ?2)) "
          "WHERE revenue <> 0 OR collected <> 0 ORDER BY due_date, created_at, id",
          property_id, from, owner.owner_id, owner.starts_on.value_or(""),
          [&](const sql::Statement& row) {
            // Read by position; the creation time that ends the column list serves the ordering
            // alone.
            out.push_back({row.text(0), row.text(1), row.text(2), row.text(3), row.opt_text(4), row.opt_text(5),
                           row.text(6), row.int64(7), row.int64(8), row.int64(9)});
          });
      !r)
    return fail(r.error());
  return out;
}

bool is_revenue_role(std::string_view role) {
  return role == "rent_revenue" || role == "late_fee_revenue" || role == "other_revenue";
}

// Debit less credit of the entry's lines that `keep` keeps; saturating far out of any amount.
template <class Keep>
int64_t net_debit(const JournalEntryDraft& entry, Keep keep) {
  int64_t total = 0;
  for (const auto& l : entry.lines)
    if (keep(l) && (__builtin_add_overflow(total, l.debit_minor, &total) || __builtin_sub_overflow(total, l.credit_minor, &total)))
      return std::numeric_limits<int64_t>::min();
  return total;
}

// The moved charges of one currency in a pair: the first entry gives up their revenue and their
// receivable (revenue less collected) lease by lease, the second takes both up.
bool moved_charges_match(const JournalEntryDraft& out, const JournalEntryDraft& in, const std::vector<MovedCharge>& charges,
                         std::string_view currency) {
  // For a charge of 500 with 200 collected, the first entry must debit revenue 500 and credit the
  // receivable 300, and the second must do the reverse. A charge not yet issued but with 200
  // collected has revenue 0 and an open amount of -200, so there the first entry debits the
  // receivable.
  int64_t revenue = 0;
  std::map<std::optional<std::string>, int64_t> open;
  for (const auto& c : charges) {
    if (c.currency != currency) continue;
    revenue += c.revenue_minor;
    // Charges without a lease share the key none and are compared as a group of their own.
    open[c.lease_id] += c.revenue_minor - c.collected_minor;
  }
  auto revenue_of = [](const JournalEntryDraft& e) { return net_debit(e, [](const auto& l) { return is_revenue_role(l.role); }); };
  if (revenue_of(out) != revenue || revenue_of(in) != -revenue) return false;
  // The two entries are summed with opposite signs, so both can be compared with the same `open`
  // map.
  std::map<std::optional<std::string>, int64_t> out_open, in_open;
  for (const auto& l : out.lines)
    if (l.role == "tenant_receivable") out_open[l.lease_id] += l.credit_minor - l.debit_minor;
  for (const auto& l : in.lines)
    if (l.role == "tenant_receivable") in_open[l.lease_id] += l.debit_minor - l.credit_minor;
  // Maps compare key by key, so a lease that nets to zero must go. A charge of 500 fully collected
  // leaves 0 in `open`, while the entries need no receivable line for it.
  std::erase_if(open, [](const auto& kv) { return kv.second == 0; });
  std::erase_if(out_open, [](const auto& kv) { return kv.second == 0; });
  std::erase_if(in_open, [](const auto& kv) { return kv.second == 0; });
  return out_open == open && in_open == open;
}

// None means no limit from that side, so the other value wins; two dates compare as canonical
// text.
std::optional<std::string> later_of(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a) return b;
  if (!b) return a;
  return *a < *b ? b : a;
}

// The pair of transfers of one currency: both on the date, in its currency, on the property, of
// the source type "deposit_transfer", the first releasing the deposits and the advances held, the
// second taking them up.
bool transfer_pair_matches(const JournalEntryDraft& out, const JournalEntryDraft& in, const DepositHeld& deposit,
                           std::string_view property_id, std::string_view from) {
  // The entry's date is brought to canonical form first, so that it compares with `from` as text.
  // An entry without a property fails, since none differs from the expected id.
  for (const auto* e : {&out, &in}) {
    auto date = canonical_date_field(e->entry_date, "entryDate");
    if (e->currency != deposit.currency || !date || *date != from || e->property_id != std::optional<std::string>(property_id) ||
        e->source_type != "deposit_transfer")
      return false;
  }
  // Releasing a liability is a debit and taking it up is a credit, so each entry is totalled on
  // its own side. Zero must match too: in a currency where only charges move, all four totals have
  // to be 0.
  return deposit_liability_total(out, true) == deposit.amount_minor &&
         deposit_liability_total(in, false) == deposit.amount_minor &&
         deposit_liability_total(out, true, kAdvances) == deposit.advances_minor &&
         deposit_liability_total(in, false, kAdvances) == deposit.advances_minor;
}

}  // namespace

// Column order follows the SELECT in `blocking_charges`; the last one is its EXISTS flag, 0 or 1.
BlockingCharge read_blocking_charge_row(const sql::Statement& row) {
  return {row.text(0), row.text(1), row.text(2), row.text(3), row.int64(4), row.int64(5) != 0};
}

// Counts just the side that `debit` selects and ignores the other. On overflow it returns the
// lowest value, which cannot equal a held amount, as those are zero or more.
int64_t deposit_liability_total(const JournalEntryDraft& entry, bool debit, std::string_view role) {
  int64_t total = 0;
  for (const auto& l : entry.lines)
    if (l.role == role && __builtin_add_overflow(total, debit ? l.debit_minor : l.credit_minor, &total))
      return std::numeric_limits<int64_t>::min();
  return total;
}

// Without `from`, only the owner, closing and since-origin answers are filled in, and the three
// lists stay empty. Without `new_owner`, the closed limit comes from the current owner alone.
Result<ReassignmentPreview> compute_reassignment_preview(sqlite3* db, std::string_view property_id,
                                                         const std::optional<std::string>& new_owner,
                                                         const std::optional<std::string>& from) {
  auto current = current_ownership(db, property_id);
  if (!current) return fail(current.error());
  auto count = sql::one<int64_t>(db, "SELECT count(*) FROM property_ownerships WHERE property_id = ?1", property_id);
  if (!count) return fail(count.error());
  const int64_t n = count->value_or(0);

  ReassignmentPreview p;
  p.current_owner_id = current->owner_id;
  auto closed_a = closed_until(db, current->owner_id);
  if (!closed_a) return fail(closed_a.error());
  std::optional<std::string> closed_b;
  if (new_owner) {
    auto c = closed_until(db, *new_owner);
    if (!c) return fail(c.error());
    closed_b = *c;
  }
  p.closed_until = later_of(*closed_a, closed_b);
  // Changing the owner since the origin rewrites history, so it needs a single ownership period
  // and no closing in force for the current owner. The new owner's closings are not part of this
  // flag; `assign_property_owner` tests them itself.
  p.since_origin_allowed = n == 1 && !*closed_a;
  if (from) {
    auto f = canonical_date_field(*from, "startsOn");
    if (!f) return fail(f.error());
    auto blocking = blocking_charges(db, property_id, *f);
    if (!blocking) return fail(blocking.error());
    p.blocking = std::move(*blocking);
    auto held = deposits_held(db, property_id, current->owner_id, *f);
    if (!held) return fail(held.error());
    p.deposits_held = std::move(*held);
    auto moved = moved_charges(db, property_id, *current, *f);
    if (!moved) return fail(moved.error());
    p.charges_moved = std::move(*moved);
    // A currency in which only charges move still gets its pair of transfers.
    for (const auto& c : p.charges_moved)
      if (std::none_of(p.deposits_held.begin(), p.deposits_held.end(), [&](const DepositHeld& d) { return d.currency == c.currency; }))
        p.deposits_held.push_back({c.currency, 0, 0});
    // The currencies just added sit at the end. Order matters because `assign_property_owner`
    // pairs the caller's transfers with this list by position.
    std::sort(p.deposits_held.begin(), p.deposits_held.end(),
              [](const DepositHeld& a, const DepositHeld& b) { return a.currency < b.currency; });
  }
  return p;
}

Result<std::vector<PropertyOwnership>> assign_property_owner(sqlite3* db, const AssignInput& in) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto s = require_manager_profile(org->usage_profile); !s) return fail(s.error());
  auto found = sql::one<std::string>(db, "SELECT name FROM properties WHERE id = ?1", in.property_id);
  if (!found) return fail(found.error());
  if (!*found) return fail(AppError::not_found("property"));
  const std::string property_name = std::move(**found);

  auto owner_b = get_active_owner(db, in.owner_id);
  if (!owner_b) return fail(owner_b.error());
  auto current = current_ownership(db, in.property_id);
  if (!current) return fail(current.error());
  if (current->owner_id == owner_b->id) return fail(invariant("OWNER_UNCHANGED:ownerId"));

  // A blank date counts as no date and leads to the since-origin branch.
  std::optional<std::string> from;
  if (in.from) {
    auto t = trim_unicode(*in.from);
    if (!t.empty()) {
      auto f = canonical_date_field(t, "startsOn");
      if (!f) return fail(f.error());
      from = *f;
    }
  }
  // Computed afresh from the current data, so the checks below do not rest on a preview the caller
  // obtained earlier.
  auto preview = compute_reassignment_preview(db, in.property_id, owner_b->id, from);
  if (!preview) return fail(preview.error());
  auto owner_a = get_owner(db, current->owner_id);
  if (!owner_a) return fail(owner_a.error());

  nlohmann::json transferred = nlohmann::json::array();
  if (from) {
    const std::string& f = *from;
    // The new owner must start after the current one did, or the old period would end before it
    // began: with both on 2024-03-01 it would end on 2024-02-29.
    if (current->starts_on && f <= *current->starts_on)
      return fail(invariant("REASSIGN_DATE_TOO_EARLY:from|" + *current->starts_on));
    // Covers both owners, since `closed_until` is the later of their two limits; the first date
    // accepted is the day after it.
    if (preview->closed_until && f <= *preview->closed_until)
      return fail(invariant("REASSIGN_IN_CLOSED_PERIOD:from|" + *preview->closed_until));
    if (!preview->blocking.empty())
      return fail(invariant("REASSIGN_UNPAID:from|" + std::to_string(preview->blocking.size())));
    const auto& deposits = preview->deposits_held;
    // Checked before the loop because `2 * k + 1` indexes the list unguarded. Two currencies need
    // exactly four transfers.
    if (in.transfers.size() != 2 * deposits.size()) return fail(invariant("REASSIGN_TRANSFERS_MISMATCH"));
    // Transfers come as release then take-up, in currency order: for EUR and USD, positions 0 and
    // 1 are EUR, 2 and 3 are USD. Each pair is posted as soon as it matches, so a later mismatch
    // returns with earlier entries already written.
    for (size_t k = 0; k < deposits.size(); ++k) {
      const auto& out = in.transfers[2 * k];
      const auto& back = in.transfers[2 * k + 1];
      if (!transfer_pair_matches(out, back, deposits[k], in.property_id, f) ||
          !moved_charges_match(out, back, preview->charges_moved, deposits[k].currency))
        return fail(invariant("REASSIGN_TRANSFERS_MISMATCH"));
      // The release is booked to the outgoing owner and the take-up to the incoming one.
      if (auto r = post_journal_entry(db, org->id, out, owner_a->id); !r) return fail(r.error());
      if (auto r = post_journal_entry(db, org->id, back, owner_b->id); !r) return fail(r.error());
      transferred.push_back({{"currency", deposits[k].currency}, {"amountMinor", deposits[k].amount_minor},
                             {"advancesMinor", deposits[k].advances_minor}});
    }
    // Both bounds are inclusive, so the old period stops the day before: a change on 2024-06-01
    // ends it on 2024-05-31, leaving neither a gap nor a day with two owners.
    auto end = day_before(f);
    if (!end) return fail(end.error());
    if (auto r = sql::exec(db, "UPDATE property_ownerships SET ends_on = ?2 WHERE id = ?1", current->id, *end); !r)
      return fail(r.error());
    const std::string id = new_id(), now = now_timestamp();
    if (auto r =
            sql::exec(db,
                      "INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, ends_on, created_at) "
                      "VALUES (?1, ?2, ?3, ?4, NULL, ?5)",
                      id, in.property_id, owner_b->id, f, now);
        !r)
      return fail(r.error());
  } else {
    // The existing period keeps its dates and only its owner changes; no entries are posted on
    // this path.
    if (!preview->since_origin_allowed) return fail(invariant("REASSIGN_SINCE_ORIGIN_LOCKED"));
    // A closing of the new owner would be altered by income arriving retroactively, so one in
    // force blocks the change whatever its dates.
    auto closed_b = closed_until(db, owner_b->id);
    if (!closed_b) return fail(closed_b.error());
    if (*closed_b) return fail(invariant("REASSIGN_IN_CLOSED_PERIOD:from|" + **closed_b));
    if (auto r = sql::exec(db, "UPDATE property_ownerships SET owner_id = ?2 WHERE id = ?1", current->id, owner_b->id);
        !r)
      return fail(r.error());
  }
  // A null "since" marks a change that reaches back to the origin.
  nlohmann::json details = {{"name", property_name},
                            {"owner", owner_b->display_name},
                            {"previousOwner", owner_a->display_name},
                            {"since", from ? nlohmann::json(*from) : nlohmann::json(nullptr)},
                            {"depositsTransferred", transferred}};
  // The key is left out when no charge moved, which includes every change without a date.
  if (!preview->charges_moved.empty()) {
    nlohmann::json moved = nlohmann::json::array();
    for (const auto& c : preview->charges_moved) moved.push_back(c.charge_id);
    details["chargesMoved"] = moved;
  }
  if (auto r = insert_audit_event(db, "property", in.property_id, "owner_changed", details); !r)
    return fail(r.error());
  return list_property_ownerships(db, in.property_id);
}

}  // namespace qm
