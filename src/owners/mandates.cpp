/*
 * Keeps an owner's management mandates as dated rows, where a new mandate closes the one before
 * it. Creation validates the input, refuses a start that falls in a closed period or that a later
 * mandate already follows, ends the mandate in force and inserts an open-ended row. Ending writes
 * an end date on a single row. Both need the manager profile, write an audit event and return the
 * row as re-read from the table. Creation relies on a transaction held by its caller, while ending
 * opens and commits its own.
 */
#include "owners/mandates.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "domain/common.h"
#include "domain/owners.h"
#include "domain/ownership.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

using nlohmann::json;

// Has no WHERE, so each reader appends its own. Columns are picked up by name in
// `read_mandate_row`, so their order here is free but their names are not.
constexpr std::string_view kMandateSelect =
    "SELECT id, owner_id, reference, signed_on, starts_on, ends_on, fee_basis_points, fee_base, "
    "reporting_frequency, notes, created_at, updated_at FROM management_mandates";

bool is_fee_base(std::string_view v) { return v == "collected_excluding_deposits" || v == "rent_only"; }
bool is_reporting_frequency(std::string_view v) { return v == "monthly" || v == "quarterly" || v == "yearly"; }

// Flattens two kinds of absence: no row and a row whose column is NULL both come out as none. Only
// a database failure becomes an error.
Result<std::optional<std::string>> optional_text(sqlite3* db, std::string_view sql, std::string_view a,
                                                 std::string_view b) {
  auto row = sql::one<std::optional<std::string>>(db, sql, a, b);
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>{};
  return std::move(**row);
}

}  // namespace

Mandate read_mandate_row(const sql::Statement& st) {
  auto col = [&](std::string_view name) { return st.column_index(name); };
  Mandate m;
  m.id = st.text(col("id"));
  m.owner_id = st.text(col("owner_id"));
  m.reference = st.opt_text(col("reference"));
  m.signed_on = st.opt_text(col("signed_on"));
  m.starts_on = st.text(col("starts_on"));
  m.ends_on = st.opt_text(col("ends_on"));
  m.fee_basis_points = st.int64(col("fee_basis_points"));
  m.fee_base = st.text(col("fee_base"));
  m.reporting_frequency = st.text(col("reporting_frequency"));
  m.notes = st.opt_text(col("notes"));
  m.created_at = st.text(col("created_at"));
  m.updated_at = st.text(col("updated_at"));
  return m;
}

// A missing row is an ordinary result here, which lets `end_mandate` answer with its own not-found
// error.
Result<std::optional<Mandate>> find_mandate(sqlite3* db, std::string_view id) {
  return sql::first(db, std::string(kMandateSelect) + " WHERE id = ?1", id, read_mandate_row);
}

// Used to re-read a row that was just written, so a missing row counts as a database error and not
// as a wrong id from the user.
Result<Mandate> get_mandate(sqlite3* db, std::string_view id) {
  auto m = find_mandate(db, id);
  if (!m) return fail(m.error());
  if (!*m) return fail(AppError::sqlite("Query returned no rows", SQLITE_DONE));
  return std::move(**m);
}

// The one bound value serves both tests: when it is NULL the first is true for every row and the
// owner filter drops out.
Result<std::vector<Mandate>> query_mandates(sqlite3* db, const std::optional<std::string>& owner_id) {
  std::vector<Mandate> out;
  if (auto r = sql::each(
          db,
          std::string(kMandateSelect) + " WHERE (?1 IS NULL OR owner_id = ?1) ORDER BY starts_on DESC, created_at DESC",
          owner_id, [&](const sql::Statement& row) { out.push_back(read_mandate_row(row)); });
      !r)
    return fail(r.error());
  return out;
}

// The bound is inclusive, so a mandate that starts on the very same day is found too.
Result<std::optional<std::string>> later_mandate_start(sqlite3* db, std::string_view owner_id,
                                                       std::string_view starts_on) {
  return optional_text(db,
                       "SELECT starts_on FROM management_mandates WHERE owner_id = ?1 AND starts_on >= ?2 "
                       "ORDER BY starts_on LIMIT 1",
                       owner_id, starts_on);
}

// The start bound is strict because a mandate starting on `date` itself is the business of
// `later_mandate_start`. The end day is inclusive: a mandate ending 2024-05-31 is in force on
// 2024-05-31 but not on 2024-06-01.
Result<std::optional<std::string>> mandate_in_force_at(sqlite3* db, std::string_view owner_id, std::string_view date) {
  return optional_text(db,
                       "SELECT id FROM management_mandates WHERE owner_id = ?1 AND starts_on < ?2 AND "
                       "(ends_on IS NULL OR ends_on >= ?2) ORDER BY starts_on DESC LIMIT 1",
                       owner_id, date);
}

// The order of the checks decides which error is reported when several apply. All refusals come
// before the first write; after that, a failing statement leaves earlier writes for the caller's
// transaction to undo.
Result<Mandate> create_mandate(sqlite3* db, const MandateInput& in) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto s = require_manager_profile(org->usage_profile); !s) return fail(s.error());
  auto owner = get_active_owner(db, in.owner_id);
  if (!owner) return fail(owner.error());

  // Tested before parsing so that a blank start is reported as required and not as a malformed
  // date.
  if (trim_unicode(in.starts_on).empty()) return fail(invariant("REQUIRED:startsOn"));
  // Stored and compared in its canonical form, so that every later text comparison holds.
  auto starts_on = canonical_date_field(in.starts_on, "startsOn");
  if (!starts_on) return fail(starts_on.error());
  auto signed_text = trim_optional(in.signed_on);
  std::optional<std::string> signed_on;
  if (signed_text) {
    auto d = canonical_date_field(*signed_text, "signedOn");
    if (!d) return fail(d.error());
    signed_on = *d;
  }
  // Basis points are hundredths of a percent: 850 is 8.5 %, and 10000 is the full 100 %. Both ends
  // of the range are allowed.
  if (in.fee_basis_points < 0 || in.fee_basis_points > 10000) return fail(invariant("OUT_OF_RANGE:feeBasisPoints"));
  if (!is_fee_base(in.fee_base)) return fail(invariant("UNKNOWN_VALUE:feeBase"));
  if (!is_reporting_frequency(in.reporting_frequency)) return fail(invariant("UNKNOWN_VALUE:reportingFrequency"));

  auto closed = closed_until(db, owner->id);
  if (!closed) return fail(closed.error());
  // The last closed day is itself closed. With a closing through 2024-03-31, a start on 2024-03-31
  // is refused and 2024-04-01 is the earliest accepted.
  if (*closed && *starts_on <= **closed) return fail(invariant("MANDATE_IN_CLOSED_PERIOD:startsOn|" + **closed));
  auto later = later_mandate_start(db, owner->id, *starts_on);
  if (!later) return fail(later.error());
  // The new row has no end, so it would run into any mandate starting on or after it; it is
  // refused, not fitted in before the later one.
  if (*later) return fail(invariant("MANDATE_OVERLAP:startsOn|" + **later));
  auto superseded = mandate_in_force_at(db, owner->id, *starts_on);
  if (!superseded) return fail(superseded.error());

  const std::string now = now_timestamp();
  // The old mandate ends the day before, so the two touch without sharing a day: a start on
  // 2024-06-01 ends the old one on 2024-05-31. As the old one started strictly earlier, this end
  // cannot fall before its start. An end date it already had is overwritten.
  if (*superseded) {
    auto end = day_before(*starts_on);
    if (!end) return fail(end.error());
    if (auto r = sql::exec(db, "UPDATE management_mandates SET ends_on = ?2, updated_at = ?3 WHERE id = ?1",
                           **superseded, *end, now);
        !r)
      return fail(r.error());
  }
  const std::string id = new_id();
  const auto reference = trim_optional(in.reference);
  // The NULL end makes the mandate open-ended, and ?10 gives both timestamps the same value, which
  // is also the one stamped on a superseded row.
  if (auto r = sql::exec(db,
                         "INSERT INTO management_mandates (id, owner_id, reference, signed_on, starts_on, ends_on, "
                         "fee_basis_points, fee_base, reporting_frequency, notes, created_at, updated_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6, ?7, ?8, ?9, ?10, ?10)",
                         id, owner->id, reference, signed_on, *starts_on, in.fee_basis_points, in.fee_base,
                         in.reporting_frequency, trim_optional(in.notes), now);
      !r)
    return fail(r.error());
  nlohmann::json details = {
      {"owner", owner->display_name},
      {"reference", reference ? nlohmann::json(*reference) : nlohmann::json(nullptr)},
      {"startsOn", *starts_on},
      {"feeBasisPoints", in.fee_basis_points},
      {"feeBase", in.fee_base},
      {"reportingFrequency", in.reporting_frequency},
      {"replacesId", *superseded ? nlohmann::json(**superseded) : nlohmann::json(nullptr)},
  };
  if (auto r = insert_audit_event(db, "mandate", id, "created", details); !r) return fail(r.error());
  return get_mandate(db, id);
}

// Every failure returns before the commit at the end, so the update and its audit event are kept
// together or not at all.
Result<Mandate> end_mandate(sqlite3* db, const std::string& id, const std::string& ends_on_text) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto s = require_manager_profile(org->usage_profile); !s) return fail(s.error());
  auto mandate = find_mandate(db, id);
  if (!mandate) return fail(mandate.error());
  if (!*mandate) return fail(AppError::not_found("mandate"));
  auto ends_on = canonical_date_field(ends_on_text, "endsOn");
  if (!ends_on) return fail(ends_on.error());
  // An end equal to the start is accepted and gives a mandate of one day.
  if (*ends_on < (*mandate)->starts_on) return fail(invariant("ENDS_BEFORE_START:endsOn"));
  auto closed = closed_until(db, (*mandate)->owner_id);
  if (!closed) return fail(closed.error());
  // Unlike a start, an end may fall on the last closed day, since every closed day stays covered.
  // With a closing through 2024-03-31, an end on 2024-03-31 passes and 2024-03-30 is refused.
  if (*closed && *ends_on < **closed) return fail(invariant("MANDATE_IN_CLOSED_PERIOD:endsOn|" + **closed));
  if (auto r = sql::exec(db, "UPDATE management_mandates SET ends_on = ?2, updated_at = ?3 WHERE id = ?1", id, *ends_on,
                         now_timestamp());
      !r)
    return fail(r.error());
  auto owner = get_owner(db, (*mandate)->owner_id);
  if (!owner) return fail(owner.error());
  json details = {{"endsOn", *ends_on}, {"owner", owner->display_name}, {"reference", json_or_null((*mandate)->reference)}};
  if (auto r = insert_audit_event(db, "mandate", id, "ended", details); !r) return fail(r.error());
  // Read inside the transaction, after the update, so the result carries the new end and update
  // time; if the read fails, nothing is committed.
  auto ended = get_mandate(db, id);
  if (!ended) return fail(ended.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return ended;
}

}  // namespace qm
