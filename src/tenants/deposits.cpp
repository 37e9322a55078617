// Deposit settlements of ended leases.
#include "tenants/deposits.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "receivables/entry_ties.h"
#include "storage/records.h"
#include "tenants/leases.h"

namespace qm {

namespace {

constexpr std::string_view kSettlementColumns =
    "SELECT id, lease_id, collected_minor, refunded_minor, withheld_minor, method, settled_on, note, created_at "
    "FROM deposit_settlements ";

}  // namespace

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
  return s;
}

Result<DepositSettlement> deposit_settlement_by_id(sqlite3* db, std::string_view id) {
  auto st = sql::Statement::prepare(db, std::string(kSettlementColumns) + "WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, id);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("deposit_settlement"));
  return read_deposit_settlement_row(*st);
}

Result<std::vector<DepositSettlement>> list_deposit_settlements(sqlite3* db, std::string_view lease_id) {
  auto st = sql::Statement::prepare(db, std::string(kSettlementColumns) + "WHERE lease_id = ?1 ORDER BY settled_on");
  if (!st) return fail(st.error());
  st->bind(1, lease_id);
  std::vector<DepositSettlement> out;
  if (auto s = st->each_row([&](const sql::Statement& row) { out.push_back(read_deposit_settlement_row(row)); }); !s)
    return fail(s.error());
  return out;
}

std::optional<int64_t> deposit_liability_released(const std::vector<JournalLineDraft>& lines) {
  int64_t sum = 0;
  for (const auto& l : lines) {
    if (l.role != "security_deposit_liability") continue;
    int64_t next = 0;
    if (__builtin_add_overflow(sum, l.debit_minor, &next) || __builtin_sub_overflow(next, l.credit_minor, &sum))
      return std::nullopt;
  }
  return sum;
}

Result<DepositSettlement> settle_deposit_tx(sqlite3* db, const SettleDepositInput& in) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  auto settled_on = canonical_date_field(in.settled_on, "settledOn");
  if (!settled_on) return fail(settled_on.error());
  auto lease = lease_by_id(db, in.lease_id);
  if (!lease) return fail(lease.error());
  if (lease->status != "ended") return fail(invariant("DEPOSIT_LEASE_NOT_ENDED"));
  const int64_t held = lease->deposit_collected_minor - lease->deposit_settled_minor;
  if (held <= 0) return fail(invariant("DEPOSIT_NOTHING_TO_SETTLE"));
  if (in.refunded_minor < 0) return fail(invariant("NEGATIVE:refundedMinor"));
  if (in.withheld_minor < 0) return fail(invariant("NEGATIVE:withheldMinor"));
  int64_t total = 0;
  if (__builtin_add_overflow(in.refunded_minor, in.withheld_minor, &total) || total != held)
    return fail(invariant("DEPOSIT_TOTAL_MISMATCH:" + std::to_string(held)));
  if (in.refunded_minor != 0 && !in.method) return fail(invariant("DEPOSIT_METHOD_REQUIRED:method"));
  if (*settled_on > today_for_organization(db)) return fail(invariant("PAYMENT_IN_FUTURE:settledOn"));

  const std::string id = new_id();
  const std::string now = now_timestamp();
  auto insert = sql::Statement::prepare(
      db,
      "INSERT INTO deposit_settlements (id, lease_id, collected_minor, refunded_minor, withheld_minor, method, "
      "settled_on, note, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!insert) return fail(insert.error());
  insert->bind(1, id)
      .bind(2, lease->id)
      .bind(3, held)
      .bind(4, in.refunded_minor)
      .bind(5, in.withheld_minor)
      .bind(6, in.method)
      .bind(7, *settled_on)
      .bind(8, in.note)
      .bind(9, now);
  if (auto r = insert->run(); !r) return fail(r.error());

  JournalEntryDraft entry = in.entry;
  entry.source_id = id;
  entry.source_type = "deposit_return";
  if (entry.currency != lease->currency) return fail(invariant("settlement entry currency mismatch"));
  if (!entry_tied_to(entry, {*settled_on, lease->property_id, lease->id})) return fail(invariant("SETTLEMENT_ENTRY_MISMATCH"));
  auto released = deposit_liability_released(entry.lines);
  if (!released || *released != held) return fail(invariant("settlement entry must release the full collected deposit"));
  if (treasury_outflow_minor(entry.lines) != in.refunded_minor)
    return fail(invariant("settlement entry cash movement must equal the refund"));
  if (auto posted = post_journal_entry(db, org->id, entry); !posted) return fail(posted.error());

  nlohmann::json details = {{"refundedMinor", in.refunded_minor},
                            {"withheldMinor", in.withheld_minor},
                            {"currency", lease->currency},
                            {"method", json_or_null(in.method)}};
  if (auto s = insert_audit_event(db, "lease", lease->id, "deposit_settled", details); !s) return fail(s.error());
  return deposit_settlement_by_id(db, id);
}

}  // namespace qm
