#include "commands/organization.h"

#include "base/clock.h"
#include "base/text.h"
#include "domain/common.h"
#include "domain/country_code.h"
#include "domain/images.h"
#include "domain/owners.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

using nlohmann::json;

// The values written to the row, normalised once for the insert, the update and the change list.
struct Normalized {
  std::string name;
  std::optional<std::string> legal_form;
  std::string country_code;
  std::string time_zone;
  std::optional<std::string> address_line_1, address_line_2, phone, email, registration_id;
};

Status check_input(sqlite3* db, const OrganizationInput& in, Normalized& out) {
  if (auto s = validate_currency(in.reporting_currency); !s) return s;
  if (in.accounting_standard != "SYSCOHADA" && in.accounting_standard != "IFRS" && in.accounting_standard != "PCG")
    return fail(invariant("unsupported accounting standard"));
  out.name = std::string(trim_unicode(in.name));
  if (out.name.empty()) return fail(invariant("REQUIRED:name"));
  if (char_count(out.name) < 2) return fail(invariant("ORGANIZATION_NAME_TOO_SHORT:name"));
  auto country = country_code_form(in.country_code);
  if (!country) return fail(invariant("REQUIRED:countryCode"));
  out.country_code = std::move(*country);
  auto st = sql::Statement::prepare(db, "SELECT count(*) FROM geo_countries WHERE iso2 = ?1");
  if (!st) return fail(st.error());
  st->bind(1, out.country_code);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row || st->int64(0) == 0) return fail(invariant("COUNTRY_UNKNOWN"));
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

// The same sixteen parameters for the insert and the update: ?1 the id, ?10 the time.
void bind_organization(sql::Statement& st, const std::string& id, const OrganizationInput& in, const Normalized& n,
                       const std::string& now) {
  st.bind(1, id)
        .bind(2, n.name)
        .bind(3, n.legal_form)
        .bind(4, n.country_code)
        .bind(5, in.reporting_currency)
        .bind(6, in.accounting_standard)
        .bind(7, in.fiscal_year_start_month)
        .bind(8, in.locale)
        .bind(9, n.time_zone)
        .bind(10, now)
        .bind(11, n.address_line_1)
        .bind(12, n.address_line_2)
        .bind(13, n.phone)
        .bind(14, n.email)
        .bind(15, n.registration_id)
        .bind(16, in.paper_size);
}

Result<Organization> upsert_locked(sqlite3* db, const OrganizationInput& in) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  Normalized n;
  if (auto s = check_input(db, in, n); !s) return fail(s.error());
  std::string now = now_timestamp();
  auto existing = load_organization(db);
  if (!existing) return fail(existing.error());
  if (!*existing) {
    std::string id = new_id();
    auto st = sql::Statement::prepare(
        db,
        "INSERT INTO organizations (id, name, legal_form, country_code, reporting_currency, accounting_standard, "
        "fiscal_year_start_month, locale, time_zone, created_at, updated_at, address_line_1, address_line_2, phone, "
        "email, registration_id, paper_size) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11, ?12, ?13, "
        "?14, ?15, ?16)");
    if (!st) return fail(st.error());
    bind_organization(*st, id, in, n, now);
    if (auto r = st->run(); !r) return fail(r.error());
    json details = {{"countryCode", n.country_code}, {"name", n.name}, {"reportingCurrency", in.reporting_currency}};
    if (auto r = insert_audit_event(db, "organization", id, "created", details); !r) return fail(r.error());
  } else {
    const Organization& o = **existing;
    json changes = organization_changes(o, in, n);
    auto st = sql::Statement::prepare(
        db,
        "UPDATE organizations SET name = ?2, legal_form = ?3, country_code = ?4, reporting_currency = ?5, "
        "accounting_standard = ?6, fiscal_year_start_month = ?7, locale = ?8, time_zone = ?9, updated_at = ?10, "
        "address_line_1 = ?11, address_line_2 = ?12, phone = ?13, email = ?14, registration_id = ?15, "
        "paper_size = ?16 WHERE id = ?1");
    if (!st) return fail(st.error());
    bind_organization(*st, o.id, in, n, now);
    if (auto r = st->run(); !r) return fail(r.error());
    if (!changes.empty())
      if (auto r = insert_audit_event(db, "organization", o.id, "updated", json{{"changes", changes}}); !r)
        return fail(r.error());
  }
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto self = ensure_self_owner(db, *org); !self) return fail(self.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return org;
}

bool is_profile(std::string_view p) { return p == "owner" || p == "owner_company" || p == "manager"; }

Result<Organization> set_profile_locked(sqlite3* db, const ProfileInput& in) {
  if (!is_profile(in.usage_profile)) return fail(invariant("UNKNOWN_VALUE:usageProfile"));
  int64_t rate = in.management_vat_basis_points.value_or(0);
  if (rate < 0 || rate > 10000) return fail(invariant("OUT_OF_RANGE:managementVatBasisPoints"));

  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  const std::string previous = org->usage_profile;
  const bool was_confirmed = org->profile_confirmed_at.has_value();
  const int64_t stored_rate = org->management_vat_basis_points;
  const std::string& requested = in.usage_profile;

  if (previous == "manager" && requested != "manager") {
    auto st = sql::Statement::prepare(
        db,
        "SELECT DISTINCT po.owner_id FROM property_ownerships po JOIN properties p ON p.id = po.property_id "
        "WHERE po.ends_on IS NULL AND p.archived_at IS NULL");
    if (!st) return fail(st.error());
    std::vector<std::string> holders;
    if (auto r = st->each_row([&](const sql::Statement& row) { holders.push_back(row.text(0)); }); !r)
      return fail(r.error());
    if (holders.size() >= 2) return fail(invariant("PROFILE_SEVERAL_OWNERS:" + std::to_string(holders.size())));
    if (holders.size() == 1) {
      for (const char* sql : {"UPDATE owners SET is_self = 0 WHERE is_self = 1 AND id <> ?1",
                              "UPDATE owners SET is_self = 1, archived_at = NULL WHERE id = ?1"}) {
        auto up = sql::Statement::prepare(db, sql);
        if (!up) return fail(up.error());
        up->bind(1, holders.front());
        if (auto r = up->run(); !r) return fail(r.error());
      }
    }
  }

  std::string now = now_timestamp();
  int64_t new_rate = requested == "manager" ? rate : stored_rate;
  {
    auto up = sql::Statement::prepare(
        db,
        "UPDATE organizations SET usage_profile = ?2, profile_confirmed_at = ?3, management_vat_basis_points = ?4, "
        "updated_at = ?3 WHERE id = ?1");
    if (!up) return fail(up.error());
    up->bind(1, org->id).bind(2, requested).bind(3, now).bind(4, new_rate);
    if (auto r = up->run(); !r) return fail(r.error());
  }
  if (requested != previous) {
    json details = {{"previousProfile", previous}, {"profile", requested}};
    if (auto r = insert_audit_event(db, "organization", org->id, "profile_changed", details); !r) return fail(r.error());
  } else if (!was_confirmed) {
    if (auto r = insert_audit_event(db, "organization", org->id, "profile_confirmed", json{{"profile", requested}}); !r)
      return fail(r.error());
  }
  if (new_rate != stored_rate) {
    json changes = json::array();
    push_field_change(changes, "managementVatBasisPoints", stored_rate, new_rate);
    if (auto r = insert_audit_event(db, "organization", org->id, "updated", json{{"changes", changes}}); !r)
      return fail(r.error());
  }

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
    if (!own) return fail(own.error());
    if (*own)
      if (auto r = update_owner_row(db, *self, *reloaded); !r) return fail(r.error());
  }
  if (auto r = tx->commit(); !r) return fail(r.error());
  return reloaded;
}

}  // namespace

std::expected<Organization, std::string> upsert_organization(AppState& st, const OrganizationInput& in) {
  auto r = with_db(st, [&](sqlite3* db) { return upsert_locked(db, in); });
  if (!r) return std::unexpected(app_error_to_wire(r.error()));
  return std::move(*r);
}

namespace commands {

Answer cmd_save_organization(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<OrganizationInput>("input"));
  auto org = upsert_organization(*state, input);
  if (!org) return std::unexpected(org.error());
  return wire::encode(*org);
}

Answer cmd_set_usage_profile(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<ProfileInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return set_profile_locked(db, input); }));
}

Answer cmd_set_organization_image(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(kind, call.required<std::string>("kind"));
  QM_TRY(source, call.optional<std::string>("sourcePath"));
  return answer(
      with_db(*state, [&](sqlite3* db) { return set_organization_image(db, state->data_dir, kind, source); }));
}

Answer cmd_read_organization_image(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(kind, call.required<std::string>("kind"));
  return answer(with_db(*state, [&](sqlite3* db) { return read_organization_image(db, state->data_dir, kind); }));
}

}  // namespace commands

}  // namespace qm
