/*
 * Reads the organization row strictly by column name and storage type, describes its fields for
 * the wire, and carries out the two operations that change it: saving the details and choosing the
 * usage profile. Both operations work inside one transaction that covers the row, its audit events
 * and the self owner, and commit as their last step. A save checks and normalises the input first,
 * then inserts a row or updates the existing one and reads it back. A profile change may also move
 * the self-owner mark before the row is rewritten, so the self owner is looked up only after both
 * writes.
 */
#include "domain/organization.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/clock.h"
#include "base/text.h"
#include "domain/common.h"
#include "domain/country_code.h"
#include "domain/owners.h"
#include "storage/query.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// Used only in the message of a type mismatch. SQLite has five storage types, so the default
// branch stands for a blob.
std::string_view type_name(int type) {
  switch (type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    default: return "Blob";
  }
}

// Reads the columns of one row by name, strictly by storage type.
class RowReader {
 public:
  // Builds the name-to-position index once per statement, so the reads do not depend on the column
  // order of the SELECT. When two columns share a name, emplace keeps the first. A column whose
  // name SQLite cannot give is left out and later reported as an invalid name.
  explicit RowReader(sqlite3_stmt* stmt) : stmt_(stmt) {
    int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(stmt, i);
      if (name) index_.emplace(name, i);
    }
  }

  // The type is tested before the value is fetched, because SQLite would otherwise convert a
  // number to text silently, and the reported type is undefined after such a conversion. NULL is
  // an error here; a column that may be NULL goes through opt_text.
  Status text(const char* column, std::string& out) {
    int i = 0;
    if (auto r = locate(column, i); !r) return r;
    int type = sqlite3_column_type(stmt_, i);
    if (type != SQLITE_TEXT) return mistyped(column, i, type);
    out = column_text(i);
    return {};
  }

  // NULL becomes an absent value, while an empty text stays present as an empty string. Any other
  // storage type is an error, as in text().
  Status opt_text(const char* column, std::optional<std::string>& out) {
    int i = 0;
    if (auto r = locate(column, i); !r) return r;
    int type = sqlite3_column_type(stmt_, i);
    if (type == SQLITE_NULL) {
      out.reset();
      return {};
    }
    if (type != SQLITE_TEXT) return mistyped(column, i, type);
    out = column_text(i);
    return {};
  }

  // A value stored as Real is refused even when it is whole, such as 1.0, rather than being
  // truncated by SQLite's own conversion.
  Status integer(const char* column, int64_t& out) {
    int i = 0;
    if (auto r = locate(column, i); !r) return r;
    int type = sqlite3_column_type(stmt_, i);
    if (type != SQLITE_INTEGER) return mistyped(column, i, type);
    out = sqlite3_column_int64(stmt_, i);
    return {};
  }

 private:
  // A column absent from the SELECT gives an error instead of a default value, so a query that
  // forgets one fails at the first row read.
  Status locate(const char* column, int& i) {
    auto it = index_.find(column);
    if (it == index_.end()) return fail(AppError::sqlite("Invalid column name: " + std::string(column)));
    i = it->second;
    return {};
  }
  Status mistyped(const char* column, int i, int type) {
    return fail(AppError::sqlite("Invalid column type " + std::string(type_name(type)) + " at index: " +
                                 std::to_string(i) + ", name: " + column));
  }
  std::string column_text(int i) {
    // The text is fetched before its byte count, the order SQLite asks for, since fetching may
    // convert the value and change its length. Building the string from that count keeps any
    // embedded zero byte.
    const unsigned char* p = sqlite3_column_text(stmt_, i);
    int n = sqlite3_column_bytes(stmt_, i);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

  // Borrowed: the reader neither steps nor finalizes the statement, which must outlive it.
  sqlite3_stmt* stmt_;
  std::map<std::string, int, std::less<>> index_;
};

}  // namespace

// The statement must already stand on a row. Reading stops at the first column that is missing or
// has the wrong type, and that error is returned instead of a partly filled organization.
Result<Organization> read_organization_row(sqlite3_stmt* stmt) {
  RowReader row(stmt);
  Organization o;
  Status r;
  if (!(r = row.text("id", o.id))) return fail(r.error());
  if (!(r = row.text("name", o.name))) return fail(r.error());
  if (!(r = row.opt_text("legal_form", o.legal_form))) return fail(r.error());
  if (!(r = row.text("country_code", o.country_code))) return fail(r.error());
  if (!(r = row.text("reporting_currency", o.reporting_currency))) return fail(r.error());
  if (!(r = row.text("accounting_standard", o.accounting_standard))) return fail(r.error());
  if (!(r = row.integer("fiscal_year_start_month", o.fiscal_year_start_month))) return fail(r.error());
  if (!(r = row.text("locale", o.locale))) return fail(r.error());
  if (!(r = row.text("time_zone", o.time_zone))) return fail(r.error());
  if (!(r = row.opt_text("address_line_1", o.address_line_1))) return fail(r.error());
  if (!(r = row.opt_text("address_line_2", o.address_line_2))) return fail(r.error());
  if (!(r = row.opt_text("phone", o.phone))) return fail(r.error());
  if (!(r = row.opt_text("email", o.email))) return fail(r.error());
  if (!(r = row.opt_text("registration_id", o.registration_id))) return fail(r.error());
  if (!(r = row.text("paper_size", o.paper_size))) return fail(r.error());
  if (!(r = row.opt_text("logo_path", o.logo_path))) return fail(r.error());
  if (!(r = row.opt_text("signature_path", o.signature_path))) return fail(r.error());
  if (!(r = row.opt_text("stamp_path", o.stamp_path))) return fail(r.error());
  if (!(r = row.text("created_at", o.created_at))) return fail(r.error());
  if (!(r = row.text("updated_at", o.updated_at))) return fail(r.error());
  if (!(r = row.text("usage_profile", o.usage_profile))) return fail(r.error());
  if (!(r = row.opt_text("profile_confirmed_at", o.profile_confirmed_at))) return fail(r.error());
  if (!(r = row.integer("management_vat_basis_points", o.management_vat_basis_points))) return fail(r.error());
  return o;
}

}  // namespace qm

namespace qm::wire {

const std::vector<Field<Organization>>& Record<Organization>::fields() {
  using O = Organization;
  // Built at the first call and kept for the life of the process, so the returned reference stays
  // valid. Each entry ties a wire name to a member pointer, which lets a member be renamed without
  // changing the wire.
  static const std::vector<Field<O>> f = {
      out("id", &O::id),
      out("name", &O::name),
      out("legalForm", &O::legal_form),
      out("countryCode", &O::country_code),
      out("reportingCurrency", &O::reporting_currency),
      out("accountingStandard", &O::accounting_standard),
      out("fiscalYearStartMonth", &O::fiscal_year_start_month),
      out("locale", &O::locale),
      out("timeZone", &O::time_zone),
      out("addressLine1", &O::address_line_1),
      out("addressLine2", &O::address_line_2),
      out("phone", &O::phone),
      out("email", &O::email),
      out("registrationId", &O::registration_id),
      out("paperSize", &O::paper_size),
      out("logoPath", &O::logo_path),
      out("signaturePath", &O::signature_path),
      out("stampPath", &O::stamp_path),
      out("createdAt", &O::created_at),
      out("updatedAt", &O::updated_at),
      out("usageProfile", &O::usage_profile),
      out("profileConfirmedAt", &O::profile_confirmed_at),
      out("managementVatBasisPoints", &O::management_vat_basis_points),
  };
  return f;
}

}  // namespace qm::wire

namespace qm {

// ---- saving the organization and choosing its usage profile ------------------------------------

namespace {

using nlohmann::json;

// The values written to the row, normalised once for the insert, the update and the change list.
struct Normalized {
  // Currency, accounting standard, fiscal month, locale and paper size are absent here because
  // check_input accepts them only in their exact form; they are written straight from the input.
  std::string name;
  std::optional<std::string> legal_form;
  std::string country_code;
  std::string time_zone;
  std::optional<std::string> address_line_1, address_line_2, phone, email, registration_id;
};

// Stops at the first failing rule, so the order of the tests decides which error is reported when
// several fields are wrong. On failure `out` may be partly filled and must not be used.
Status check_input(sqlite3* db, const OrganizationInput& in, Normalized& out) {
  if (auto s = validate_currency(in.reporting_currency); !s) return s;
  if (in.accounting_standard != "SYSCOHADA" && in.accounting_standard != "IFRS" && in.accounting_standard != "PCG")
    return fail(invariant("unsupported accounting standard"));
  out.name = std::string(trim_unicode(in.name));
  // Tested after trimming, so a name made only of spaces counts as missing, and before the length
  // test, so that an empty name is reported as required rather than too short.
  if (out.name.empty()) return fail(invariant("REQUIRED:name"));
  if (char_count(out.name) < 2) return fail(invariant("ORGANIZATION_NAME_TOO_SHORT:name"));
  // A missing code and a malformed one give the same error: "" and "F1" both end in
  // REQUIRED:countryCode. A well-formed "fr" goes on as "FR", and that upper-cased form is what
  // the country table is asked for and what is stored.
  auto country = country_code_form(in.country_code);
  if (!country) return fail(invariant("REQUIRED:countryCode"));
  out.country_code = std::move(*country);
  auto known = sql::one<int64_t>(db, "SELECT count(*) FROM geo_countries WHERE iso2 = ?1", out.country_code);
  if (!known) return fail(known.error());
  if (known->value_or(0) == 0) return fail(invariant("COUNTRY_UNKNOWN"));
  if (in.fiscal_year_start_month < 1 || in.fiscal_year_start_month > 12) return fail(invariant("FISCAL_MONTH_INVALID"));
  if (in.locale != "fr" && in.locale != "en") return fail(invariant("LOCALE_UNKNOWN"));
  if (in.paper_size != "a4" && in.paper_size != "letter") return fail(invariant("PAPER_SIZE_INVALID"));
  // The zone is stored trimmed, so that every reader finds the name as the database knows it.
  out.time_zone = std::string(trim_unicode(in.time_zone));
  if (!is_known_time_zone(out.time_zone)) return fail(invariant("TIME_ZONE_UNKNOWN"));
  out.legal_form = trim_optional(in.legal_form);
  out.address_line_1 = trim_optional(in.address_line1);
  out.address_line_2 = trim_optional(in.address_line2);
  out.phone = trim_optional(in.phone);
  out.email = trim_optional(in.email);
  out.registration_id = trim_optional(in.registration_id);
  return {};
}

// Compares the row as loaded before the update with the values about to be written, so it must be
// given the old organization. Where a normalised value exists it is the one compared, so the list
// tells what the row will hold, not what was typed. Optional fields go through json_or_null so
// that setting or clearing one appears as a change from or to null.
json organization_changes(const Organization& o, const OrganizationInput& in, const Normalized& n) {
  json changes = json::array();
  push_field_change(changes, "name", o.name, n.name);
  push_field_change(changes, "legalForm", json_or_null(o.legal_form), json_or_null(n.legal_form));
  push_field_change(changes, "countryCode", o.country_code, n.country_code);
  push_field_change(changes, "reportingCurrency", o.reporting_currency, in.reporting_currency);
  push_field_change(changes, "accountingStandard", o.accounting_standard, in.accounting_standard);
  push_field_change(changes, "fiscalYearStartMonth", o.fiscal_year_start_month, in.fiscal_year_start_month);
  push_field_change(changes, "locale", o.locale, in.locale);
  push_field_change(changes, "timeZone", o.time_zone, n.time_zone);
  push_field_change(changes, "addressLine1", json_or_null(o.address_line_1), json_or_null(n.address_line_1));
  push_field_change(changes, "addressLine2", json_or_null(o.address_line_2), json_or_null(n.address_line_2));
  push_field_change(changes, "phone", json_or_null(o.phone), json_or_null(n.phone));
  push_field_change(changes, "email", json_or_null(o.email), json_or_null(n.email));
  push_field_change(changes, "registrationId", json_or_null(o.registration_id), json_or_null(n.registration_id));
  push_field_change(changes, "paperSize", o.paper_size, in.paper_size);
  return changes;
}

// Runs the insert or the update with the same sixteen parameters: ?1 the id, ?10 the time.
Status write_organization(sqlite3* db, std::string_view text, const std::string& id, const OrganizationInput& in,
                          const Normalized& n, const std::string& now) {
  // The argument order is a contract with both SQL texts: `now` is the tenth argument, hence ?10,
  // the address lines follow as ?11 and ?12, and the paper size closes the list as ?16. A
  // parameter moved here must move in both statements.
  return sql::exec(db, text, id, n.name, n.legal_form, n.country_code, in.reporting_currency, in.accounting_standard,
                   in.fiscal_year_start_month, in.locale, n.time_zone, now, n.address_line_1, n.address_line_2,
                   n.phone, n.email, n.registration_id, in.paper_size);
}

}  // namespace

// The transaction begins before the checks, so the country lookup, the search for an existing row
// and the writes belong to the same unit. Every failure returns before the commit.
Result<Organization> save_organization(sqlite3* db, const OrganizationInput& in) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  Normalized n;
  if (auto s = check_input(db, in, n); !s) return fail(s.error());
  std::string now = now_timestamp();
  auto existing = load_organization(db);
  if (!existing) return fail(existing.error());
  // No row means a first save, which inserts under a new id; otherwise the loaded row is updated
  // by its id, so saving again does not add a second organization. The insert uses ?10 twice,
  // giving created_at and updated_at the same time.
  if (!*existing) {
    std::string id = new_id();
    if (auto r = write_organization(
            db,
            "INSERT INTO organizations (id, name, legal_form, country_code, reporting_currency, accounting_standard, "
            "fiscal_year_start_month, locale, time_zone, created_at, updated_at, address_line_1, address_line_2, "
            "phone, email, registration_id, paper_size) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11, "
            "?12, ?13, ?14, ?15, ?16)",
            id, in, n, now);
        !r)
      return fail(r.error());
    json details = {{"countryCode", n.country_code}, {"name", n.name}, {"reportingCurrency", in.reporting_currency}};
    if (auto r = insert_audit_event(db, "organization", id, "created", details); !r) return fail(r.error());
  } else {
    const Organization& o = **existing;
    json changes = organization_changes(o, in, n);
    if (auto r = write_organization(
            db,
            "UPDATE organizations SET name = ?2, legal_form = ?3, country_code = ?4, reporting_currency = ?5, "
            "accounting_standard = ?6, fiscal_year_start_month = ?7, locale = ?8, time_zone = ?9, updated_at = ?10, "
            "address_line_1 = ?11, address_line_2 = ?12, phone = ?13, email = ?14, registration_id = ?15, "
            "paper_size = ?16 WHERE id = ?1",
            o.id, in, n, now);
        !r)
      return fail(r.error());
    // The row is written even when nothing differs, which still moves updated_at; only the audit
    // event is skipped for an empty change list.
    if (!changes.empty())
      if (auto r = insert_audit_event(db, "organization", o.id, "updated", json{{"changes", changes}}); !r)
        return fail(r.error());
  }
  // Read back rather than assembled from the input: neither statement sets the usage profile, the
  // VAT rate or the image paths, yet the answer carries them.
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  // Done before the commit, so a failure here also cancels the organization's insert or update.
  if (auto self = ensure_self_owner(db, *org); !self) return fail(self.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return org;
}

namespace {

bool is_profile(std::string_view p) { return p == "owner" || p == "owner_company" || p == "manager"; }

}  // namespace

Result<Organization> set_usage_profile(sqlite3* db, const ProfileInput& in) {
  if (!is_profile(in.usage_profile)) return fail(invariant("UNKNOWN_VALUE:usageProfile"));
  // The rate is in basis points, so 1925 means 19.25 % and the limit of 10000 means 100 %. An
  // absent rate counts as 0. The range is tested for every profile, even those for which the rate
  // is then ignored.
  int64_t rate = in.management_vat_basis_points.value_or(0);
  if (rate < 0 || rate > 10000) return fail(invariant("OUT_OF_RANGE:managementVatBasisPoints"));

  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  // The values before the update decide everything below: whether the manager profile is being
  // left, which audit events are due and which rate is kept.
  const std::string previous = org->usage_profile;
  const bool was_confirmed = org->profile_confirmed_at.has_value();
  const int64_t stored_rate = org->management_vat_basis_points;
  const std::string& requested = in.usage_profile;

  // Leaving the manager profile is possible only when at most one owner holds property, since that
  // owner becomes the self owner. Moves between the other two profiles skip this step, as does a
  // renewed manager profile.
  if (previous == "manager" && requested != "manager") {
    std::vector<std::string> holders;
    // Only open ownerships of properties that are not archived count. DISTINCT makes an owner of
    // three properties one holder, while two co-owners of a single property are two.
    if (auto r = sql::each(db,
                           "SELECT DISTINCT po.owner_id FROM property_ownerships po JOIN properties p "
                           "ON p.id = po.property_id WHERE po.ends_on IS NULL AND p.archived_at IS NULL",
                           [&](const sql::Statement& row) { holders.push_back(row.text(0)); });
        !r)
      return fail(r.error());
    // Two holders give PROFILE_SEVERAL_OWNERS:2 and nothing is changed. With no holder at all the
    // self-owner marks stay as they are.
    if (holders.size() >= 2) return fail(invariant("PROFILE_SEVERAL_OWNERS:" + std::to_string(holders.size())));
    if (holders.size() == 1) {
      // The mark is taken from the others before it is given to the holder, so two owners never
      // carry it at once. The second statement also brings the holder back from the archive. Both
      // texts use the same single parameter, the holder's id.
      for (const char* text : {"UPDATE owners SET is_self = 0 WHERE is_self = 1 AND id <> ?1",
                               "UPDATE owners SET is_self = 1, archived_at = NULL WHERE id = ?1"})
        if (auto r = sql::exec(db, text, holders.front()); !r) return fail(r.error());
    }
  }

  std::string now = now_timestamp();
  // Only the manager profile changes the rate. With 1800 stored, a request for "owner" with 500
  // keeps 1800, while a request for "manager" without a rate sets 0.
  int64_t new_rate = requested == "manager" ? rate : stored_rate;
  // The confirmation time is renewed at every call, even when the same profile is chosen again,
  // and equals updated_at because both use ?3.
  if (auto r = sql::exec(db,
                         "UPDATE organizations SET usage_profile = ?2, profile_confirmed_at = ?3, "
                         "management_vat_basis_points = ?4, updated_at = ?3 WHERE id = ?1",
                         org->id, requested, now, new_rate);
      !r)
    return fail(r.error());
  // A change of profile is recorded as such even when it is also the first confirmation. Keeping
  // the same profile is recorded only the first time it is confirmed; later repeats add no profile
  // event.
  if (requested != previous) {
    json details = {{"previousProfile", previous}, {"profile", requested}};
    if (auto r = insert_audit_event(db, "organization", org->id, "profile_changed", details); !r) return fail(r.error());
  } else if (!was_confirmed) {
    if (auto r = insert_audit_event(db, "organization", org->id, "profile_confirmed", json{{"profile", requested}}); !r)
      return fail(r.error());
  }
  // Recorded apart from the profile event, so one call can write two: confirming "manager" for the
  // first time with 1800 where 0 was stored gives "profile_confirmed" and then "updated".
  if (new_rate != stored_rate) {
    json changes = json::array();
    push_field_change(changes, "managementVatBasisPoints", stored_rate, new_rate);
    if (auto r = insert_audit_event(db, "organization", org->id, "updated", json{{"changes", changes}}); !r)
      return fail(r.error());
  }

  // `org` still holds the old profile and rate, so the row is read again before the self owner is
  // settled from it and the answer is given.
  auto reloaded = require_organization(db);
  if (!reloaded) return fail(reloaded.error());
  auto self = ensure_self_owner(db, *reloaded);
  if (!self) return fail(self.error());
  if (requested == "manager") {
    // Under the manager profile the self owner carries the organization's identity, refreshed at
    // every confirmation. It goes only onto the organization's own self owner: an owner
    // entered as a third party that became the self owner when the profile was left keeps its
    // own name and contacts.
    auto own = is_organization_own_owner(db, *self);
    // A failed lookup is an error, unlike a plain "no", which leaves the owner's row untouched and
    // lets the profile change go on.
    if (!own) return fail(own.error());
    if (*own)
      if (auto r = update_owner_row(db, *self, *reloaded); !r) return fail(r.error());
  }
  // Last step, so the profile, the self-owner marks, the audit events and the refreshed owner take
  // effect together.
  if (auto r = tx->commit(); !r) return fail(r.error());
  return reloaded;
}

}  // namespace qm
