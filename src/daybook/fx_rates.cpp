/*
 * Stores exchange rates in SQLite and reads them back. Saving validates the input, upserts on
 * organization, pair and date, then selects the row again so that the caller gets what the table
 * holds. Both the save and the listing build on the same column list and row reader.
 */
#include "daybook/fx_rates.h"

#include <cmath>

#include "base/clock.h"
#include "domain/common.h"
#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// The order must match the indexes in read_rate; callers append their own WHERE or ORDER BY.
constexpr const char* kColumns = "SELECT id, base_currency, quote_currency, rate, as_of, source FROM fx_rates";

FxRate read_rate(const sql::Statement& r) {
  return FxRate{r.text(0), r.text(1), r.text(2), r.real(3), r.text(4), r.opt_text(5)};
}

}  // namespace

Result<FxRate> save_fx_rate(sqlite3* db, const FxRateInput& input) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto r = validate_currency(input.base_currency); !r) return fail(r.error());
  if (auto r = validate_currency(input.quote_currency); !r) return fail(r.error());
  if (input.base_currency == input.quote_currency) return fail(invariant("FX_SAME_CURRENCY"));
  // The canonical date, not the raw input, is both stored and looked up below, so it decides which
  // row conflicts.
  auto as_of = canonical_date_field(input.as_of, "asOf");
  if (!as_of) return fail(as_of.error());
  // Infinity and NaN fail the finite test; zero and negatives fail the second.
  if (!std::isfinite(input.rate) || !(input.rate > 0)) return fail(invariant("MUST_BE_POSITIVE:rate"));

  // The new id and timestamp take effect only on a fresh insert. Saving 1.08 and then 1.10 for one
  // pair and date leaves one row at 1.10, and an absent source clears the earlier one.
  if (auto r =
          sql::exec(db,
                    "INSERT INTO fx_rates (id, organization_id, base_currency, quote_currency, rate, as_of, source, "
                    "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                    "ON CONFLICT (organization_id, base_currency, quote_currency, as_of) "
                    "DO UPDATE SET rate = excluded.rate, source = excluded.source",
                    new_id(), org->id, input.base_currency, input.quote_currency, input.rate, *as_of, input.source,
                    now_timestamp());
      !r)
    return fail(r.error());

  // Looked up by the conflict key because, after an update, the id generated above is not in the
  // table.
  auto row = sql::first(db,
                        std::string(kColumns) +
                            " WHERE organization_id = ?1 AND base_currency = ?2 AND quote_currency = ?3 AND as_of = ?4",
                        org->id, input.base_currency, input.quote_currency, *as_of, read_rate);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::sqlite("the saved rate cannot be read back"));
  return std::move(**row);
}

Result<std::vector<FxRate>> list_fx_rates(sqlite3* db) {
  std::vector<FxRate> out;
  auto read = sql::each(db, std::string(kColumns) + " ORDER BY as_of DESC, base_currency, quote_currency",
                        [&](const sql::Statement& r) { out.push_back(read_rate(r)); });
  if (!read) return fail(read.error());
  return out;
}

}  // namespace qm
