// Owner records (create, update, archive, restore, list), the ownership periods of a property and
// its change of owner, management mandates and owner movements. Every write runs in one
// transaction with its audit event.
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "commands/owners.h"
#include "domain/common.h"
#include "owners/closings.h"
#include "owners/mandates.h"
#include "owners/movements.h"
#include "domain/owners.h"
#include "domain/ownership.h"
#include "owners/reassignment.h"
#include "owners/statements.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm::commands {

namespace {

using nlohmann::json;

Result<Owner> create_owner(sqlite3* db, const OwnerInput& in) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto owner = insert_owner(db, in);
  if (!owner) return fail(owner.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return owner;
}

Result<Owner> update_owner(sqlite3* db, const std::string& id, const OwnerInput& in) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  auto current = get_owner(db, id);
  if (!current) return fail(current.error());
  if (current->is_self)
    if (auto s = require_manager_profile(org->usage_profile); !s) return fail(s.error());
  if (auto s = validate_owner_input(in); !s) return fail(s.error());

  struct Column {
    const char* field;
    std::optional<std::string> from, to;
  };
  const Owner& o = *current;
  OwnerInput n = normalized_owner_input(in);
  std::vector<Column> cols = {
      {"kind", o.kind, std::move(n.kind)},
      {"name", o.name, std::move(n.name)},
      {"firstName", o.first_name, std::move(n.first_name)},
      {"legalForm", o.legal_form, std::move(n.legal_form)},
      {"registrationId", o.registration_id, std::move(n.registration_id)},
      {"email", o.email, std::move(n.email)},
      {"phone", o.phone, std::move(n.phone)},
      {"addressLine1", o.address_line1, std::move(n.address_line1)},
      {"addressLine2", o.address_line2, std::move(n.address_line2)},
      {"city", o.city, std::move(n.city)},
      {"countryCode", o.country_code, std::move(n.country_code)},
      {"notes", o.notes, std::move(n.notes)},
  };
  json changes = json::array();
  for (const auto& c : cols)
    push_field_change(changes, c.field, json_or_null(c.from), json_or_null(c.to));

  auto st = sql::Statement::prepare(
      db,
      "UPDATE owners SET kind = ?2, name = ?3, first_name = ?4, legal_form = ?5, registration_id = ?6, email = ?7, "
      "phone = ?8, address_line_1 = ?9, address_line_2 = ?10, city = ?11, country_code = ?12, notes = ?13, "
      "updated_at = ?14 WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, id);
  for (size_t i = 0; i < cols.size(); ++i) st->bind(static_cast<int>(i) + 2, cols[i].to);
  st->bind(14, now_timestamp());
  if (auto r = st->run(); !r) return fail(r.error());
  if (!changes.empty()) {
    std::string name = owner_display_name(*cols[0].to, *cols[1].to, cols[2].to, cols[3].to);
    if (auto r = insert_audit_event(db, "owner", id, "updated", json{{"changes", changes}, {"name", name}}); !r)
      return fail(r.error());
  }
  auto updated = get_owner(db, id);
  if (!updated) return fail(updated.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return updated;
}

Result<Owner> archive_owner(sqlite3* db, const std::string& id) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto owner = get_owner(db, id);
  if (!owner) return fail(owner.error());
  if (owner->is_self) return fail(invariant("OWNER_IS_SELF"));
  auto count = sql::Statement::prepare(
      db, "SELECT count(*) FROM property_ownerships WHERE owner_id = ?1 AND ends_on IS NULL");
  if (!count) return fail(count.error());
  count->bind(1, id);
  auto row = count->step();
  if (!row) return fail(row.error());
  if (int64_t n = *row ? count->int64(0) : 0; n > 0)
    return fail(invariant("OWNER_HAS_PROPERTIES:" + std::to_string(n)));
  auto st = sql::Statement::prepare(
      db, "UPDATE owners SET archived_at = ?2, updated_at = ?2 WHERE id = ?1 AND archived_at IS NULL");
  if (!st) return fail(st.error());
  st->bind(1, id).bind(2, now_timestamp());
  if (auto r = st->run(); !r) return fail(r.error());
  // An owner already archived keeps its first archive mark, and its history gets no second
  // "archived" event.
  if (sqlite3_changes64(db) > 0)
    if (auto r = insert_audit_event(db, "owner", id, "archived", json{{"name", owner->display_name}}); !r)
      return fail(r.error());
  auto archived = get_owner(db, id);
  if (!archived) return fail(archived.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return archived;
}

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
  if (*ends_on < (*mandate)->starts_on) return fail(invariant("ENDS_BEFORE_START:endsOn"));
  auto closed = closed_until(db, (*mandate)->owner_id);
  if (!closed) return fail(closed.error());
  if (*closed && *ends_on < **closed) return fail(invariant("MANDATE_IN_CLOSED_PERIOD:endsOn|" + **closed));
  auto st = sql::Statement::prepare(db, "UPDATE management_mandates SET ends_on = ?2, updated_at = ?3 WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, id).bind(2, *ends_on).bind(3, now_timestamp());
  if (auto r = st->run(); !r) return fail(r.error());
  auto owner = get_owner(db, (*mandate)->owner_id);
  if (!owner) return fail(owner.error());
  json details = {{"endsOn", *ends_on}, {"owner", owner->display_name}, {"reference", json_or_null((*mandate)->reference)}};
  if (auto r = insert_audit_event(db, "mandate", id, "ended", details); !r) return fail(r.error());
  auto ended = get_mandate(db, id);
  if (!ended) return fail(ended.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return ended;
}

}  // namespace

Answer cmd_create_owner(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<OwnerInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return create_owner(db, input); }));
}

Answer cmd_update_owner(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("id"));
  QM_TRY(input, call.required<OwnerInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return update_owner(db, id, input); }));
}

Answer cmd_archive_owner(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("id"));
  return answer(with_db(*state, [&](sqlite3* db) { return archive_owner(db, id); }));
}

Answer cmd_property_ownerships(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_property_ownerships(db, property_id); }));
}

Answer cmd_end_mandate(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("id"));
  QM_TRY(ends_on, call.required<std::string>("endsOn"));
  return answer(with_db(*state, [&](sqlite3* db) { return end_mandate(db, id, ends_on); }));
}

Answer cmd_list_owners(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(include_archived, call.flag("includeArchived"));
  return answer(with_db(*state, [&](sqlite3* db) { return query_owners(db, include_archived); }));
}

Answer cmd_unarchive_owner(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("id"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return unarchive_owner(db, id); }); }));
}

Answer cmd_reassignment_preview(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  QM_TRY(owner_id, call.optional<std::string>("ownerId"));
  QM_TRY(from, call.optional<std::string>("from"));
  return answer(with_db(*state, [&](sqlite3* db) {
    std::optional<std::string> date;
    if (from && !trim_unicode(*from).empty()) date = std::string(trim_unicode(*from));
    return compute_reassignment_preview(db, property_id, owner_id, date);
  }));
}

Answer cmd_assign_property_owner(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<AssignInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return assign_property_owner(db, input); }); }));
}

Answer cmd_create_mandate(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<MandateInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return create_mandate(db, input); }); }));
}

Answer cmd_list_mandates(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(owner_id, call.optional<std::string>("ownerId"));
  return answer(with_db(*state, [&](sqlite3* db) { return query_mandates(db, owner_id); }));
}

Answer cmd_record_owner_movement(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<OwnerMovementInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return record_owner_movement(db, input); }); }));
}

Answer cmd_list_owner_movements(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(owner_id, call.required<std::string>("ownerId"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_owner_movements(db, owner_id); }));
}

Answer cmd_owner_statement_data(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(owner_id, call.required<std::string>("ownerId"));
  QM_TRY(currency, call.required<std::string>("currency"));
  QM_TRY(period_start, call.required<std::string>("periodStart"));
  QM_TRY(period_end, call.required<std::string>("periodEnd"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return build_owner_statement_data(db, owner_id, currency, period_start, period_end);
  }));
}

Answer cmd_list_owner_closings(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(owner_id, call.optional<std::string>("ownerId"));
  return answer(with_db(*state, [&](sqlite3* db) { return load_owner_closings(db, owner_id); }));
}

Answer cmd_close_owner_period(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<CloseInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return close_owner_period(db, input); }); }));
}

Answer cmd_closing_expenses(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(closing_id, call.required<std::string>("closingId"));
  return answer(with_db(*state, [&](sqlite3* db) { return closing_expenses(db, closing_id); }));
}

Answer cmd_cancel_owner_closing(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<CancelClosingInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return cancel_owner_closing(db, input); }); }));
}

}  // namespace qm::commands
