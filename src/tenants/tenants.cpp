/*
 * Keeps the tenants table: creating, changing, listing and removing its rows. Input is checked and
 * normalised before it is bound, the row is written next, and the audit event follows; an error
 * after the write is merely returned, so undoing the row is left to the transaction the caller
 * opened. Rows become `Tenant` values through `read_tenant_row`, which looks columns up by name.
 * Reading, comparing and updating the personal details all loop over one shared table, `kDetails`,
 * whose order must match the numbered parameters of the details update.
 */
#include "tenants/tenants.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstring>

#include "base/clock.h"
#include "base/text.h"
#include "domain/common.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

using nlohmann::json;

// Selects the branch of `normalized_detail`: a Phone loses its separators and must match the
// international form, a Text is trimmed and measured against `limit`.
enum class DetailKind { Text, Phone };

// The ten personal details in the order in which they are checked, compared, written and named
// in the audit event.
struct DetailColumn {
  std::string_view key;
  std::string_view column;
  // A pointer to member, so that one loop can read or write the same field in several
  // `TenantDetails` objects.
  std::optional<std::string> TenantDetails::*member;
  DetailKind kind;
  size_t limit;  // characters; texts only
};

// The order is tied to the SQL of `update_tenant_details_tx`, which binds by position: entry 0
// goes to ?2 and entry 9 to ?11. Moving or adding an entry without changing that statement would
// put values in the wrong columns.
constexpr std::array<DetailColumn, 10> kDetails = {{
    {"profession", "profession", &TenantDetails::profession, DetailKind::Text, 120},
    {"employer", "employer", &TenantDetails::employer, DetailKind::Text, 120},
    {"emergencyContactName", "emergency_contact_name", &TenantDetails::emergency_contact_name, DetailKind::Text, 120},
    {"emergencyContactPhone", "emergency_contact_phone", &TenantDetails::emergency_contact_phone, DetailKind::Phone, 0},
    {"emergencyContactRelation", "emergency_contact_relation", &TenantDetails::emergency_contact_relation,
     DetailKind::Text, 120},
    {"guarantorName", "guarantor_name", &TenantDetails::guarantor_name, DetailKind::Text, 120},
    {"guarantorPhone", "guarantor_phone", &TenantDetails::guarantor_phone, DetailKind::Phone, 0},
    {"guarantorAddress", "guarantor_address", &TenantDetails::guarantor_address, DetailKind::Text, 300},
    {"idDocumentType", "id_document_type", &TenantDetails::id_document_type, DetailKind::Text, 120},
    {"idDocumentNumber", "id_document_number", &TenantDetails::id_document_number, DetailKind::Text, 60},
}};

// Matched byte for byte after trimming: " passport " is accepted, "Passport" is not.
constexpr std::array<std::string_view, 4> kIdDocumentTypes = {"national_id", "passport", "residence_permit", "other"};

// True for an empty text as well; `is_international_phone` rules that case out by its length test.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "+" followed by at least seven digits and nothing else.
bool is_international_phone(std::string_view s) {
  // Eight characters are the plus sign and seven digits: "+1234567" passes, "+123456" does not.
  // The length is tested first so that `s[0]` exists.
  return s.size() >= 8 && s[0] == '+' && all_digits(s.substr(1));
}

// The index of the column named `name` in the row, or -1.
int column_index(const sql::Statement& row, std::string_view name) {
  for (int i = 0; i < row.column_count(); ++i) {
    const char* n = sqlite3_column_name(row.get(), i);
    // SQLite may give a null name when memory runs out, and a null pointer must not reach the
    // comparison.
    if (n && name == n) return i;
  }
  return -1;
}

// A column missing from the result gives none instead of an error, so the query has to select
// whatever its reader needs.
std::optional<std::string> opt_column(const sql::Statement& row, std::string_view name) {
  int i = column_index(row, name);
  return i < 0 ? std::nullopt : row.opt_text(i);
}

std::string text_column(const sql::Statement& row, std::string_view name) {
  return opt_column(row, name).value_or(std::string());
}

// With `current_only`, an archived tenant gives the same not-found error as an unknown id. The
// outer layer of `row` holds a database error, the inner one the absence of a row, hence the two
// tests and the double dereference.
Result<Tenant> select_tenant(sqlite3* db, std::string_view id, bool current_only) {
  auto row = sql::first(db,
                        current_only ? "SELECT * FROM tenants WHERE id = ?1 AND archived_at IS NULL"
                                     : "SELECT * FROM tenants WHERE id = ?1",
                        id, read_tenant_row);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("tenant"));
  return std::move(**row);
}

// A stored telephone: as sent, none when empty (a sent value passed the identity checks).
std::optional<std::string> stored_phone(const std::optional<std::string>& phone) {
  if (!phone || phone->empty()) return std::nullopt;
  return std::string(trim_unicode(*phone));
}

// One detail as it is stored, or the first rule it breaks.
Result<std::optional<std::string>> normalized_detail(const DetailColumn& d, const std::optional<std::string>& v) {
  // Success holding none differs from a failure: an absent or blank detail is valid and ends up
  // clearing its column.
  if (!v) return std::optional<std::string>{};
  if (d.kind == DetailKind::Phone) {
    std::string cleaned;
    // "+1 234-567.89" becomes "+123456789". Other punctuation, such as parentheses, stays in and
    // fails the format test below.
    for (char c : remove_white_space(*v))
      if (c != '-' && c != '.') cleaned += c;
    if (cleaned.empty()) return std::optional<std::string>{};
    // `cleaned[1]` is read only once the first test has established eight characters. "+0123456"
    // passes that test but is refused for its leading zero.
    if (!is_international_phone(cleaned) || cleaned[1] == '0')
      return fail(invariant("PHONE_FORMAT:" + std::string(d.key)));
    return std::optional<std::string>(std::move(cleaned));
  }
  std::string_view t = trim_unicode(*v);
  if (t.empty()) return std::optional<std::string>{};
  // Measured after trimming, with the limit itself allowed: a profession of 120 characters is
  // stored, one of 121 answers "TOO_LONG:profession|120".
  if (char_count(t) > d.limit)
    return fail(invariant("TOO_LONG:" + std::string(d.key) + "|" + std::to_string(d.limit)));
  return std::optional<std::string>(std::string(t));
}

}  // namespace

// Only judges the input and changes nothing, so the writers trim the names again when binding
// them. The telephone is tested untrimmed: a leading space is enough to refuse it, while an empty
// one passes and is later stored as none.
Status check_tenant_identity(const TenantInput& in) {
  if (trim_unicode(in.last_name).empty()) return fail(invariant("REQUIRED:lastName"));
  if (trim_unicode(in.first_name).empty()) return fail(invariant("REQUIRED:firstName"));
  if (in.phone_e164 && !in.phone_e164->empty() && !is_international_phone(*in.phone_e164))
    return fail(invariant("PHONE_FORMAT:phoneE164"));
  return {};
}

// Lower-casing gives two spellings that differ only in case the same stored value, so they count
// as one contact.
std::optional<std::string> normalized_tenant_email(const std::optional<std::string>& email) {
  auto t = trim_optional(email);
  if (!t) return std::nullopt;
  return unicode_lower(*t);
}

Tenant read_tenant_row(const sql::Statement& row) {
  Tenant t;
  t.id = text_column(row, "id");
  t.organization_id = text_column(row, "organization_id");
  t.last_name = text_column(row, "last_name");
  t.first_name = text_column(row, "first_name");
  t.email = opt_column(row, "email");
  t.phone_e164 = opt_column(row, "phone_e164");
  t.notes = opt_column(row, "notes");
  t.created_at = text_column(row, "created_at");
  t.updated_at = text_column(row, "updated_at");
  t.archived_at = opt_column(row, "archived_at");
  // The ten details are filled from the table, so a new entry there is read without a change here.
  for (const auto& d : kDetails) t.details.*d.member = opt_column(row, d.column);
  return t;
}

Result<Tenant> get_tenant(sqlite3* db, std::string_view id) { return select_tenant(db, id, false); }

Result<Tenant> create_tenant_tx(sqlite3* db, const TenantInput& in) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto s = check_tenant_identity(in); !s) return fail(s.error());
  // Made before the insert because the row, the audit event and the final read all need the same
  // id.
  std::string id = new_id();
  std::string now = now_timestamp();
  // ?8 is bound once and used twice, so both timestamps of a new row are identical.
  if (auto r = sql::exec(db,
                         "INSERT INTO tenants (id, organization_id, last_name, first_name, email, phone_e164, notes, "
                         "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
                         id, org->id, trim_unicode(in.last_name), trim_unicode(in.first_name),
                         normalized_tenant_email(in.email), stored_phone(in.phone_e164), in.notes, now);
      !r)
    return fail(r.error());
  if (auto r = insert_audit_event(db, "tenant", id, "created", json::object()); !r) return fail(r.error());
  // Read back from the table, so the caller gets the trimmed and normalised values and not its own
  // input.
  return get_tenant(db, id);
}

// Replaces the whole identity: an e-mail, telephone or note absent from the input clears the
// stored one.
Result<Tenant> update_tenant_tx(sqlite3* db, std::string_view id, const TenantInput& in) {
  if (auto s = check_tenant_identity(in); !s) return fail(s.error());
  if (auto r = sql::exec(
          db,
          "UPDATE tenants SET last_name = ?2, first_name = ?3, email = ?4, phone_e164 = ?5, notes = ?6, updated_at = ?7 "
          "WHERE id = ?1 AND archived_at IS NULL",
          id, trim_unicode(in.last_name), trim_unicode(in.first_name), normalized_tenant_email(in.email),
          stored_phone(in.phone_e164), in.notes, now_timestamp());
      !r)
    return fail(r.error());
  // Must directly follow the update, since the audit insert would replace the count. SQLite counts
  // matched rows even when their values stay the same, so zero means that no current tenant has
  // this id.
  if (sqlite3_changes64(db) == 0) return fail(AppError::not_found("tenant"));
  if (auto r = insert_audit_event(db, "tenant", id, "updated", json::object()); !r) return fail(r.error());
  return get_tenant(db, id);
}

Result<TenantRemoval> delete_tenant_tx(sqlite3* db, std::string_view id) {
  // An already archived tenant is not found here, so it can be neither archived again nor deleted.
  if (auto t = select_tenant(db, id, true); !t) return fail(t.error());
  auto count = [&](const char* sql) -> Result<int64_t> {
    auto n = sql::one<int64_t>(db, sql, id);
    if (!n) return fail(n.error());
    return n->value_or(0);
  };
  // Tested before the history, because an active lease is also counted there and would otherwise
  // lead to archiving a tenant who still rents.
  auto active = count("SELECT count(*) FROM leases WHERE tenant_id = ?1 AND status = 'active'");
  if (!active) return fail(active.error());
  if (*active > 0) return fail(invariant("TENANT_HAS_ACTIVE_LEASE"));
  // Leases of any status and payments are added up: one ended lease and three payments give 4, so
  // the row is kept and archived. Only a sum of zero lets it be deleted.
  auto history = count(
      "SELECT (SELECT count(*) FROM leases WHERE tenant_id = ?1) + (SELECT count(*) FROM payments WHERE tenant_id = ?1)");
  if (!history) return fail(history.error());
  TenantRemoval outcome;
  if (*history == 0) {
    if (auto r = sql::exec(db, "DELETE FROM tenants WHERE id = ?1", id); !r) return fail(r.error());
    if (auto r = insert_audit_event(db, "tenant", id, "deleted", json::object()); !r) return fail(r.error());
    outcome.deleted = true;
  } else {
    if (auto r =
            sql::exec(db, "UPDATE tenants SET archived_at = ?2, updated_at = ?2 WHERE id = ?1", id, now_timestamp());
        !r)
      return fail(r.error());
    if (auto r = insert_audit_event(db, "tenant", id, "archived", json::object()); !r) return fail(r.error());
    outcome.archived = true;
  }
  return outcome;
}

Result<std::vector<Tenant>> list_tenants(sqlite3* db, bool include_archived) {
  std::vector<Tenant> out;
  // With ?1 = 1 the condition holds for every row; with 0 only the archive test decides. The
  // creation time and the id break ties between equal names, which keeps the order stable.
  if (auto r = sql::each(
          db, "SELECT * FROM tenants WHERE ?1 OR archived_at IS NULL ORDER BY last_name, first_name, created_at, id",
          include_archived ? 1 : 0, [&](const sql::Statement& row) { out.push_back(read_tenant_row(row)); });
      !r)
    return fail(r.error());
  return out;
}

// Compares the values as given, without normalising: "+1 2345678" and "+12345678" count as
// different.
bool same_tenant_details(const TenantDetails& a, const TenantDetails& b) {
  for (const auto& d : kDetails)
    if (a.*d.member != b.*d.member) return false;
  return true;
}

Status update_tenant_details_tx(sqlite3* db, std::string_view id, const TenantDetails& details) {
  // All details are normalised into `next` before the database is touched, so the comparison and
  // the write below both work on the form that would be stored.
  TenantDetails next;
  for (const auto& d : kDetails) {
    auto v = normalized_detail(d, details.*d.member);
    if (!v) return fail(v.error());
    next.*d.member = std::move(*v);
  }
  // A type without a number is accepted, a number without a type is not. Blank values have become
  // none by now, so a type of spaces counts as missing.
  if (const auto& type = next.id_document_type) {
    bool known = false;
    for (auto k : kIdDocumentTypes) known = known || *type == k;
    if (!known) return fail(invariant("UNKNOWN_VALUE:idDocumentType"));
  } else if (next.id_document_number) {
    return fail(invariant("REQUIRED:idDocumentType"));
  }
  auto stored = select_tenant(db, id, true);
  if (!stored) return fail(stored.error());
  json fields = json::array();
  for (const auto& d : kDetails)
    if (next.*d.member != stored->details.*d.member) fields.push_back(d.key);
  // Without a difference nothing is written: `updated_at` stays and no event is added.
  if (fields.empty()) return {};
  auto st = sql::Statement::prepare(
      db,
      "UPDATE tenants SET profession = ?2, employer = ?3, emergency_contact_name = ?4, emergency_contact_phone = ?5, "
      "emergency_contact_relation = ?6, guarantor_name = ?7, guarantor_phone = ?8, guarantor_address = ?9, "
      "id_document_type = ?10, id_document_number = ?11, updated_at = ?12 WHERE id = ?1 AND archived_at IS NULL");
  if (!st) return fail(st.error());
  st->bind(1, id);
  // Entry i goes to parameter i + 2, because ?1 is the id; the ten details fill ?2 to ?11 and
  // leave ?12 for the timestamp.
  for (size_t i = 0; i < kDetails.size(); ++i) st->bind(static_cast<int>(i) + 2, next.*kDetails[i].member);
  st->bind(12, now_timestamp());
  if (auto r = st->run(); !r) return fail(r.error());
  return insert_audit_event(db, "tenant", id, "details_updated", json{{"fields", fields}});
}

}  // namespace qm
