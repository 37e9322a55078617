#include "owners/reassignment.h"

#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "owners/deposits_held.h"
#include "domain/owners.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

constexpr std::string_view kLiability = "security_deposit_liability";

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
// (`deposits_held_by_owner` through the day before). A deposit invoiced but never paid, or paid
// only on or after the date, is not money held: it moves nothing.
Result<std::vector<DepositHeld>> deposits_held(sqlite3* db, std::string_view property_id, std::string_view owner_id,
                                               std::string_view from) {
  auto through = day_before(from);
  if (!through) return fail(through.error());
  auto held = deposits_held_by_owner(db, owner_id, *through, std::string(property_id));
  if (!held) return fail(held.error());
  std::vector<DepositHeld> out;
  for (const auto& [currency, amount] : *held)
    if (amount > 0) out.push_back({currency, amount});
  return out;
}

std::optional<std::string> later_of(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a) return b;
  if (!b) return a;
  return *a < *b ? b : a;
}

// The pair of transfers of one deposit: both on the date, in its currency, on the property, of the
// source type "deposit_transfer", the first releasing the liability, the second taking it up.
bool transfer_pair_matches(const JournalEntryDraft& out, const JournalEntryDraft& in, const DepositHeld& deposit,
                           std::string_view property_id, std::string_view from) {
  for (const auto* e : {&out, &in}) {
    auto date = canonical_date_field(e->entry_date, "entryDate");
    if (e->currency != deposit.currency || !date || *date != from || e->property_id != std::optional<std::string>(property_id) ||
        e->source_type != "deposit_transfer")
      return false;
  }
  return deposit_liability_total(out, true) == deposit.amount_minor &&
         deposit_liability_total(in, false) == deposit.amount_minor;
}

}  // namespace

BlockingCharge read_blocking_charge_row(const sql::Statement& row) {
  return {row.text(0), row.text(1), row.text(2), row.text(3), row.int64(4), row.int64(5) != 0};
}

int64_t deposit_liability_total(const JournalEntryDraft& entry, bool debit) {
  int64_t total = 0;
  for (const auto& l : entry.lines)
    if (l.role == kLiability && __builtin_add_overflow(total, debit ? l.debit_minor : l.credit_minor, &total))
      return std::numeric_limits<int64_t>::min();
  return total;
}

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

  std::optional<std::string> from;
  if (in.from) {
    auto t = trim_unicode(*in.from);
    if (!t.empty()) {
      auto f = canonical_date_field(t, "startsOn");
      if (!f) return fail(f.error());
      from = *f;
    }
  }
  auto preview = compute_reassignment_preview(db, in.property_id, owner_b->id, from);
  if (!preview) return fail(preview.error());
  auto owner_a = get_owner(db, current->owner_id);
  if (!owner_a) return fail(owner_a.error());

  nlohmann::json transferred = nlohmann::json::array();
  if (from) {
    const std::string& f = *from;
    if (current->starts_on && f <= *current->starts_on)
      return fail(invariant("REASSIGN_DATE_TOO_EARLY:from|" + *current->starts_on));
    if (preview->closed_until && f <= *preview->closed_until)
      return fail(invariant("REASSIGN_IN_CLOSED_PERIOD:from|" + *preview->closed_until));
    if (!preview->blocking.empty())
      return fail(invariant("REASSIGN_UNPAID:from|" + std::to_string(preview->blocking.size())));
    const auto& deposits = preview->deposits_held;
    if (in.transfers.size() != 2 * deposits.size()) return fail(invariant("REASSIGN_TRANSFERS_MISMATCH"));
    for (size_t k = 0; k < deposits.size(); ++k) {
      const auto& out = in.transfers[2 * k];
      const auto& back = in.transfers[2 * k + 1];
      if (!transfer_pair_matches(out, back, deposits[k], in.property_id, f))
        return fail(invariant("REASSIGN_TRANSFERS_MISMATCH"));
      if (auto r = post_journal_entry(db, org->id, out, owner_a->id); !r) return fail(r.error());
      if (auto r = post_journal_entry(db, org->id, back, owner_b->id); !r) return fail(r.error());
      transferred.push_back({{"currency", deposits[k].currency}, {"amountMinor", deposits[k].amount_minor}});
    }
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
    if (!preview->since_origin_allowed) return fail(invariant("REASSIGN_SINCE_ORIGIN_LOCKED"));
    auto closed_b = closed_until(db, owner_b->id);
    if (!closed_b) return fail(closed_b.error());
    if (*closed_b) return fail(invariant("REASSIGN_IN_CLOSED_PERIOD:from|" + **closed_b));
    if (auto r = sql::exec(db, "UPDATE property_ownerships SET owner_id = ?2 WHERE id = ?1", current->id, owner_b->id);
        !r)
      return fail(r.error());
  }
  nlohmann::json details = {{"name", property_name},
                            {"owner", owner_b->display_name},
                            {"previousOwner", owner_a->display_name},
                            {"since", from ? nlohmann::json(*from) : nlohmann::json(nullptr)},
                            {"depositsTransferred", transferred}};
  if (auto r = insert_audit_event(db, "property", in.property_id, "owner_changed", details); !r)
    return fail(r.error());
  return list_property_ownerships(db, in.property_id);
}

}  // namespace qm
