/*
 * Keeps the `owners` table: third parties entered by hand and the organization's own row, flagged
 * `is_self`. Reads share one select and `read_owner_row`, so the display name and property count
 * are worked out on reading and never written. Creating or editing an owner checks the input,
 * normalizes it, writes the row and an audit event, and answers what a fresh read finds.
 * `update_owner` and `archive_owner` open their own transaction; the other writing functions open
 * none, so the caller's transaction must hold the row and its event together.
 */
#include "domain/owners.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "domain/common.h"
#include "domain/organization.h"
#include "storage/query.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

using nlohmann::json;

// Column list of an owner row followed by its property count (open periods on active properties).
constexpr std::string_view kOwnerSelect =
    "SELECT o.id AS id, o.kind AS kind, o.name AS name, o.first_name AS first_name, o.legal_form AS legal_form, "
    "o.registration_id AS registration_id, o.email AS email, o.phone AS phone, o.address_line_1 AS address_line_1, "
    "o.address_line_2 AS address_line_2, o.city AS city, o.country_code AS country_code, o.notes AS notes, "
    "o.is_self AS is_self, o.created_at AS created_at, o.updated_at AS updated_at, o.archived_at AS archived_at, "
    "(SELECT count(*) FROM property_ownerships po JOIN properties p ON p.id = po.property_id "
    "WHERE po.owner_id = o.id AND po.ends_on IS NULL AND p.archived_at IS NULL) AS property_count "
    "FROM owners o";

// Absent and blank text count the same here, so a legal form of spaces neither adds empty brackets
// to a display name nor turns the self owner into a company.
bool has_text(const std::optional<std::string>& s) { return s && !trim_unicode(*s).empty(); }

}  // namespace

// Columns are found by name, so the select may be reordered, but each alias used here has to stay
// in it, `property_count` included.
Owner read_owner_row(const sql::Statement& st) {
  auto col = [&](std::string_view name) { return st.column_index(name); };
  Owner o;
  o.kind = st.text(col("kind"));
  o.name = st.text(col("name"));
  o.first_name = st.opt_text(col("first_name"));
  o.legal_form = st.opt_text(col("legal_form"));
  o.id = st.text(col("id"));
  o.registration_id = st.opt_text(col("registration_id"));
  o.email = st.opt_text(col("email"));
  o.phone = st.opt_text(col("phone"));
  o.address_line1 = st.opt_text(col("address_line_1"));
  o.address_line2 = st.opt_text(col("address_line_2"));
  o.city = st.opt_text(col("city"));
  o.country_code = st.opt_text(col("country_code"));
  o.notes = st.opt_text(col("notes"));
  o.is_self = st.int64(col("is_self")) != 0;
  o.created_at = st.text(col("created_at"));
  o.updated_at = st.text(col("updated_at"));
  o.archived_at = st.opt_text(col("archived_at"));
  o.property_count = st.int64(col("property_count"));
  // Has to come after the kind, name, first name and legal form are read, because it is built from
  // those four fields.
  o.display_name = owner_display_name(o.kind, o.name, o.first_name, o.legal_form);
  return o;
}

Result<std::vector<Owner>> query_owners(sqlite3* db, bool include_archived) {
  std::string q(kOwnerSelect);
  if (!include_archived) q += " WHERE o.archived_at IS NULL";
  // `is_self` holds 0 or 1, so descending order puts the self owner on top. A missing first name
  // sorts as an empty one, ahead of namesakes that have one.
  q += " ORDER BY o.is_self DESC, lower(o.name), lower(coalesce(o.first_name, ''))";
  std::vector<Owner> out;
  if (auto r = sql::each(db, q, [&](const sql::Statement& row) { out.push_back(read_owner_row(row)); }); !r)
    return fail(r.error());
  return out;
}

// The first read refuses an unknown id before anything is written and supplies the name for the
// event. The second read is needed because the first copy still carries the old archive mark and
// `updated_at`.
Result<Owner> unarchive_owner(sqlite3* db, std::string_view id) {
  auto owner = get_owner(db, id);
  if (!owner) return fail(owner.error());
  if (auto r =
          sql::exec(db, "UPDATE owners SET archived_at = NULL, updated_at = ?2 WHERE id = ?1", id, now_timestamp());
      !r)
    return fail(r.error());
  if (auto r = insert_audit_event(db, "owner", id, "unarchived", nlohmann::json{{"name", owner->display_name}}); !r)
    return fail(r.error());
  return get_owner(db, id);
}

// The kind decides which extra field counts: a company's first name and a person's legal form are
// ignored. A kind other than "company" is treated like a person, so this can run on unchecked
// text.
std::string owner_display_name(std::string_view kind, std::string_view name,
                               const std::optional<std::string>& first_name,
                               const std::optional<std::string>& legal_form) {
  std::string n(trim_unicode(name));
  if (kind == "company") {
    if (has_text(legal_form)) return n + " (" + std::string(trim_unicode(*legal_form)) + ")";
  } else if (has_text(first_name)) {
    return std::string(trim_unicode(*first_name)) + " " + n;
  }
  return n;
}

// Checks the raw input without changing it. `insert_owner` and `update_owner` call it before
// `normalized_owner_input`, so the name is trimmed here as well, and one made of spaces fails as
// missing.
Status validate_owner_input(const OwnerInput& in) {
  if (in.kind != "person" && in.kind != "company") return fail(invariant("UNKNOWN_VALUE:kind"));
  auto name = trim_unicode(in.name);
  if (name.empty()) return fail(invariant("REQUIRED:name"));
  // Counted after trimming, so surrounding spaces do not use up the limit: 120 characters pass,
  // 121 fail.
  if (char_count(name) > 120) return fail(invariant("OUT_OF_RANGE:name"));
  auto cc = trim_optional(in.country_code);
  // A missing code passes. Otherwise the length must be two: "CI" passes and "CIV" fails. Lower
  // case is accepted because normalizing upper-cases it before it is stored.
  if (cc && cc->size() != 2) return fail(invariant("UNKNOWN_VALUE:countryCode"));
  return {};
}

Result<Owner> get_owner(sqlite3* db, std::string_view id) {
  auto row = sql::first(db, std::string(kOwnerSelect) + " WHERE o.id = ?1", id, read_owner_row);
  if (!row) return fail(row.error());
  // Two layers are unwrapped: the result tells whether the statement ran, the optional inside it
  // whether a row matched. Only the second case is "not found".
  if (!*row) return fail(AppError::not_found("owner"));
  return std::move(**row);
}

Result<Owner> get_active_owner(sqlite3* db, std::string_view id) {
  auto owner = get_owner(db, id);
  if (!owner) return fail(owner.error());
  if (owner->archived_at) return fail(invariant("OWNER_ARCHIVED"));
  return owner;
}

std::optional<std::string> normalize_country_code(const std::optional<std::string>& cc) {
  auto t = trim_optional(cc);
  // Since "ci" is stored as "CI", an edit that differs only in letter case compares equal to the
  // stored code.
  if (t) *t = ascii_upper(std::move(*t));
  return t;
}

// Both writing paths use this one form, so `update_owner` compares a stored value with a new one
// written the same way and does not report a change for stray spaces in the name.
OwnerInput normalized_owner_input(const OwnerInput& in) {
  return {
      .kind = in.kind,
      .name = std::string(trim_unicode(in.name)),
      .first_name = trim_optional(in.first_name),
      .legal_form = trim_optional(in.legal_form),
      .registration_id = trim_optional(in.registration_id),
      .email = trim_optional(in.email),
      .phone = trim_optional(in.phone),
      .address_line1 = trim_optional(in.address_line1),
      .address_line2 = trim_optional(in.address_line2),
      .city = trim_optional(in.city),
      .country_code = normalize_country_code(in.country_code),
      .notes = trim_optional(in.notes),
  };
}

// The organization is loaded first because its profile decides whether third-party owners may be
// added and its id goes into the row. If the read-back or the event fails, the row has already
// been inserted, so the caller must not commit after an error.
Result<Owner> insert_owner(sqlite3* db, const OwnerInput& in) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto s = require_manager_profile(org->usage_profile); !s) return fail(s.error());
  if (auto s = validate_owner_input(in); !s) return fail(s.error());
  std::string id = new_id();
  std::string now = now_timestamp();
  const OwnerInput n = normalized_owner_input(in);
  // `is_self` is fixed at 0: a self owner is created through `ensure_self_owner` instead. One
  // timestamp fills both date columns, so a new row starts with equal creation and update times.
  if (auto r = sql::exec(
          db,
          "INSERT INTO owners (id, organization_id, kind, name, first_name, legal_form, registration_id, email, phone, "
          "address_line_1, address_line_2, city, country_code, notes, is_self, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, 0, ?15, ?15)",
          id, org->id, n.kind, n.name, n.first_name, n.legal_form, n.registration_id, n.email, n.phone, n.address_line1,
          n.address_line2, n.city, n.country_code, n.notes, now);
      !r)
    return fail(r.error());
  auto owner = get_owner(db, id);
  if (!owner) return fail(owner.error());
  nlohmann::json details = {{"kind", owner->kind}, {"name", owner->display_name}};
  // This event is more than history: `is_organization_own_owner` looks for it to tell a third
  // party from the organization's own owner. Dropping it or renaming the action would change that
  // answer.
  if (auto r = insert_audit_event(db, "owner", owner->id, "created", details); !r) return fail(r.error());
  return owner;
}

std::string self_owner_kind(const Organization& org) { return has_text(org.legal_form) ? "company" : "person"; }

// An existing self owner is answered as it stands, without being refreshed from `org`;
// `update_owner_row` does that copy. A newly made one gets no "created" event, and
// `is_organization_own_owner` relies on its absence.
Result<std::string> ensure_self_owner(sqlite3* db, const Organization& org) {
  // Should several rows carry the flag, the oldest wins, so repeated calls settle on the same
  // owner.
  auto self = sql::one<std::string>(db, "SELECT id FROM owners WHERE is_self = 1 ORDER BY created_at LIMIT 1");
  if (!self) return fail(self.error());
  if (*self) return std::move(**self);
  std::string id = new_id();
  std::string now = now_timestamp();
  // First name, city and notes are left out because the organization has no such fields to copy.
  if (auto r =
          sql::exec(db,
                    "INSERT INTO owners (id, organization_id, kind, name, legal_form, registration_id, email, phone, "
                    "address_line_1, address_line_2, country_code, is_self, created_at, updated_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 1, ?12, ?12)",
                    id, org.id, self_owner_kind(org), org.name, org.legal_form, org.registration_id, org.email,
                    org.phone, org.address_line_1, org.address_line_2, org.country_code, now);
      !r)
    return fail(r.error());
  return id;
}

// The first name is cleared since an organization has a single name, and a leftover one would show
// up in the display name of a "person". City, notes and the `is_self` flag keep their values. An
// id that matches no row changes nothing and is not an error.
Status update_owner_row(sqlite3* db, std::string_view owner_id, const Organization& org) {
  return sql::exec(
      db,
      "UPDATE owners SET kind = ?2, name = ?3, first_name = NULL, legal_form = ?4, registration_id = ?5, "
      "email = ?6, phone = ?7, address_line_1 = ?8, address_line_2 = ?9, country_code = ?10, updated_at = ?11 "
      "WHERE id = ?1",
      owner_id, self_owner_kind(org), org.name, org.legal_form, org.registration_id, org.email, org.phone,
      org.address_line_1, org.address_line_2, org.country_code, now_timestamp());
}

Result<bool> is_organization_own_owner(sqlite3* db, std::string_view owner_id) {
  // Every owner entered as a third party (by hand or by an import) was recorded with a
  // "created" event; the self owner made from the organization never was.
  auto n = sql::one<int64_t>(
      db, "SELECT count(*) FROM audit_events WHERE entity_type = 'owner' AND entity_id = ?1 AND action = 'created'",
      owner_id);
  if (!n) return fail(n.error());
  // No event means the organization's own owner. The id itself is not looked up, so an id without
  // an owner also counts zero and answers true; pass one known to exist.
  return *n && **n == 0;
}

// The transaction opens before the first read, so the old values in the audit event belong to the
// same state that the update overwrites. Leaving early on an error skips the commit.
Result<Owner> update_owner(sqlite3* db, const std::string& id, const OwnerInput& in) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  auto current = get_owner(db, id);
  if (!current) return fail(current.error());
  // Only the self owner depends on the profile; other owners can be edited under any profile, and
  // archived ones too, since `get_owner` finds them.
  if (current->is_self)
    if (auto s = require_manager_profile(org->usage_profile); !s) return fail(s.error());
  if (auto s = validate_owner_input(in); !s) return fail(s.error());

  // `from` is the stored value, `to` the normalized new one. `field` is the name the audit event
  // uses, not the database column.
  struct Column {
    const char* field;
    std::optional<std::string> from, to;
  };
  const Owner& o = *current;
  OwnerInput n = normalized_owner_input(in);
  // The order is a contract: entry i binds to parameter i + 2 of the update below, and entries 0
  // to 3 are used again for the display name. A new column needs its place here and in the
  // statement, and moves the number of `updated_at`. The values are moved out of `n`, so it must
  // not be read afterwards.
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

  // Stepped by hand: the twelve columns bind from the list above.
  auto st = sql::Statement::prepare(
      db,
      "UPDATE owners SET kind = ?2, name = ?3, first_name = ?4, legal_form = ?5, registration_id = ?6, email = ?7, "
      "phone = ?8, address_line_1 = ?9, address_line_2 = ?10, city = ?11, country_code = ?12, notes = ?13, "
      "updated_at = ?14 WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind(1, id);
  // Parameter 1 is the id, so "kind" at index 0 goes to ?2 and "notes" at index 11 to ?13, which
  // leaves ?14 for the timestamp.
  for (size_t i = 0; i < cols.size(); ++i) st->bind(static_cast<int>(i) + 2, cols[i].to);
  st->bind(14, now_timestamp());
  if (auto r = st->run(); !r) return fail(r.error());
  // The row is written even when no field differs, which still moves `updated_at`, but an event
  // without changes would only clutter the history.
  if (!changes.empty()) {
    // Built from the new values, because `current` still holds the name from before the edit. Kind
    // and name are never empty optionals here, so they can be dereferenced directly.
    std::string name = owner_display_name(*cols[0].to, *cols[1].to, cols[2].to, cols[3].to);
    if (auto r = insert_audit_event(db, "owner", id, "updated", json{{"changes", changes}, {"name", name}}); !r)
      return fail(r.error());
  }
  // Read before the commit, so a failed read returns an error without having committed the edit.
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
  // Open periods on archived properties count here, whereas `property_count` leaves them out. An
  // owner shown with 0 properties can therefore still be refused.
  auto count = sql::one<int64_t>(db, "SELECT count(*) FROM property_ownerships WHERE owner_id = ?1 AND ends_on IS NULL", id);
  if (!count) return fail(count.error());
  // The number travels in the code: two open periods give "OWNER_HAS_PROPERTIES:2".
  if (int64_t n = count->value_or(0); n > 0) return fail(invariant("OWNER_HAS_PROPERTIES:" + std::to_string(n)));
  // The `archived_at` condition makes this match no row for an owner already archived. The change
  // count read next belongs to the latest write on the connection, so no other write may be placed
  // between the two.
  if (auto r = sql::exec(db, "UPDATE owners SET archived_at = ?2, updated_at = ?2 WHERE id = ?1 AND archived_at IS NULL",
                         id, now_timestamp());
      !r)
    return fail(r.error());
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

}  // namespace qm
