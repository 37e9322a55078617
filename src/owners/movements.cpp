/*
 * Records money paid to or brought in by an owner as a journal entry drafted by the caller, and
 * lists such movements back from the journal. Recording checks the input, then demands that the
 * draft agree with it on source type, currency, date and amounts before posting it and writing the
 * audit event. Listing derives the kind from the source type and the amount from the treasury
 * lines, so both directions depend on the same two source types.
 */
#include "owners/movements.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "domain/owners.h"
#include "receivables/payments.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

bool is_method(std::string_view m) {
  return m == "cash" || m == "bank_transfer" || m == "mobile_money" || m == "card" || m == "cheque" || m == "other";
}

}  // namespace

// Adding both sides drops the direction: 500 debited and 500 credited each give 500. The caller
// checks direction through the treasury lines instead.
int64_t role_total_minor(const std::vector<JournalLineDraft>& lines, std::string_view role) {
  int64_t total = 0;
  for (const auto& l : lines) {
    if (l.role != role) continue;
    if (__builtin_add_overflow(total, l.debit_minor, &total) || __builtin_add_overflow(total, l.credit_minor, &total))
      return std::numeric_limits<int64_t>::min();
  }
  return total;
}

// Columns are read by position and must follow the SELECT in `list_owner_movements`, where the
// description (4) comes before the amount (5). Any source type but "owner_drawing" reads as a
// contribution, which holds because that query admits just two types.
OwnerMovement read_owner_movement_row(const sql::Statement& row) {
  return {
      .entry_id = row.text(0),
      .kind = row.text(1) == "owner_drawing" ? "payout" : "contribution",
      .on = row.text(2),
      .currency = row.text(3),
      .amount_minor = row.int64(5),
      .description = row.text(4),
  };
}

Result<OwnerMovement> record_owner_movement(sqlite3* db, const OwnerMovementInput& in) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto s = require_manager_profile(org->usage_profile); !s) return fail(s.error());
  auto owner = get_active_owner(db, in.owner_id);
  if (!owner) return fail(owner.error());

  // The kind settles three things at once: the source type, the equity role and the sign expected
  // on the treasury lines.
  const bool payout = in.kind == "payout";
  if (!payout && in.kind != "contribution") return fail(invariant("UNKNOWN_VALUE:kind"));
  const std::string_view source_type = payout ? "owner_drawing" : "owner_contribution";
  const std::string_view equity_role = payout ? "owner_drawings" : "owner_equity";
  if (auto s = check_currency_format(in.currency); !s) return fail(s.error());
  // Amounts carry no sign of their own. Requiring a positive one also means the overflow value of
  // `role_total_minor` can never match it.
  if (in.amount_minor <= 0) return fail(invariant("MUST_BE_POSITIVE:amountMinor"));
  if (trim_unicode(in.on).empty()) return fail(invariant("REQUIRED:on"));
  auto on = canonical_date_field(in.on, "on");
  if (!on) return fail(on.error());
  if (!is_method(in.method)) return fail(invariant("UNKNOWN_VALUE:method"));
  const std::string description(trim_unicode(in.description));
  if (description.empty()) return fail(invariant("REQUIRED:description"));

  const JournalEntryDraft& e = in.entry;
  const int64_t treasury = treasury_inflow_minor(e.lines);
  // A payout of 500 needs a treasury inflow of -500 and 500 on "owner_drawings"; a contribution of
  // 500 needs +500 and 500 on "owner_equity". An entry tied to a property is refused.
  const bool matches = e.source_type == source_type && !e.property_id && e.currency == in.currency &&
                       e.entry_date == in.on && treasury == (payout ? -in.amount_minor : in.amount_minor) &&
                       role_total_minor(e.lines, equity_role) == in.amount_minor;
  if (!matches) return fail(invariant("OWNER_MOVEMENT_ENTRY_MISMATCH"));

  JournalEntryDraft entry = e;
  // No table row stands behind a movement, so the entry gets a fresh id as its source.
  entry.source_id = new_id();
  auto entry_id = post_journal_entry(db, org->id, entry, owner->id);
  if (!entry_id) return fail(entry_id.error());
  nlohmann::json details = {{"name", owner->display_name},
                            {"amountMinor", in.amount_minor},
                            {"currency", in.currency},
                            {"method", in.method},
                            {"on", *on}};
  if (auto r = insert_audit_event(db, "owner", owner->id, payout ? "payout_recorded" : "contribution_recorded", details);
      !r)
    return fail(r.error());
  return OwnerMovement{*entry_id, in.kind, *on, in.currency, in.amount_minor, description};
}

// Lines off the treasury roles count as zero, and `abs` turns the outflow of a payout into a
// positive amount: 500 credited to the bank sums to -500 and is listed as 500. Movements of the
// same date come latest created first.
Result<std::vector<OwnerMovement>> list_owner_movements(sqlite3* db, std::string_view owner_id) {
  std::vector<OwnerMovement> out;
  if (auto r = sql::each(
          db,
          "SELECT e.id, e.source_type, e.entry_date, e.currency, e.description, "
          "abs(sum(CASE WHEN l.role IN ('cash', 'bank', 'mobile_money') THEN l.debit_minor - l.credit_minor ELSE 0 END)) "
          "AS amount FROM journal_entries e JOIN journal_lines l ON l.entry_id = e.id "
          "WHERE e.owner_id = ?1 AND e.source_type IN ('owner_drawing', 'owner_contribution') "
          "GROUP BY e.id ORDER BY e.entry_date DESC, e.created_at DESC",
          owner_id, [&](const sql::Statement& row) { out.push_back(read_owner_movement_row(row)); });
      !r)
    return fail(r.error());
  return out;
}

}  // namespace qm
