#include "owners/closings.h"

namespace qm {

namespace {

constexpr std::string_view kClosingSelect =
    "SELECT id, owner_id, currency, period_start, period_end, closed_at, totals_json, cancelled_at, "
    "cancellation_reason FROM owner_closings";

Status load_fee_expense_ids(sqlite3* db, OwnerClosing& c) {
  auto st = sql::Statement::prepare(db, "SELECT id FROM expenses WHERE owner_closing_id = ?1 ORDER BY created_at, rowid");
  if (!st) return fail(st.error());
  st->bind(1, c.id);
  return st->each_row([&](const sql::Statement& row) { c.fee_expense_ids.push_back(row.text(0)); });
}

}  // namespace

OwnerClosing read_owner_closing_row(const sql::Statement& st) {
  auto col = [&](std::string_view name) { return st.column_index(name); };
  OwnerClosing c;
  c.id = st.text(col("id"));
  c.owner_id = st.text(col("owner_id"));
  c.currency = st.text(col("currency"));
  c.period_start = st.text(col("period_start"));
  c.period_end = st.text(col("period_end"));
  c.closed_at = st.text(col("closed_at"));
  c.totals = wire::Json::parse(st.text(col("totals_json")), nullptr, /*allow_exceptions=*/false);
  if (c.totals.is_discarded()) c.totals = nullptr;
  c.cancelled_at = st.opt_text(col("cancelled_at"));
  c.cancellation_reason = st.opt_text(col("cancellation_reason"));
  return c;
}

Result<std::vector<OwnerClosing>> load_owner_closings(sqlite3* db, const std::optional<std::string>& owner_id) {
  auto st = sql::Statement::prepare(db, std::string(kClosingSelect) +
                                            " WHERE (?1 IS NULL OR owner_id = ?1) ORDER BY period_start DESC, closed_at DESC");
  if (!st) return fail(st.error());
  st->bind(1, owner_id);
  std::vector<OwnerClosing> out;
  if (auto r = st->each_row([&](const sql::Statement& row) { out.push_back(read_owner_closing_row(row)); }); !r)
    return fail(r.error());
  for (auto& c : out)
    if (auto r = load_fee_expense_ids(db, c); !r) return fail(r.error());
  return out;
}

Result<OwnerClosing> get_owner_closing(sqlite3* db, std::string_view id) {
  auto st = sql::Statement::prepare(db, std::string(kClosingSelect) + " WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, id);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("closing"));
  OwnerClosing c = read_owner_closing_row(*st);
  if (auto r = load_fee_expense_ids(db, c); !r) return fail(r.error());
  return c;
}

Result<std::optional<std::pair<std::string, std::string>>> overlapping_closing(sqlite3* db, std::string_view owner_id,
                                                                               std::string_view currency,
                                                                               std::string_view period_start,
                                                                               std::string_view period_end) {
  using Found = std::optional<std::pair<std::string, std::string>>;
  auto st = sql::Statement::prepare(
      db,
      "SELECT period_start, period_end FROM owner_closings WHERE owner_id = ?1 AND currency = ?2 AND "
      "cancelled_at IS NULL AND period_start <= ?4 AND period_end >= ?3 LIMIT 1");
  if (!st) return fail(st.error());
  st->bind(1, owner_id).bind(2, currency).bind(3, period_start).bind(4, period_end);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return Found{};
  return Found(std::pair{st->text(0), st->text(1)});
}

}  // namespace qm
