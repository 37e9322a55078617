#include "domain/organization.h"

#include <map>
#include <string_view>

namespace qm {

namespace {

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
  explicit RowReader(sqlite3_stmt* stmt) : stmt_(stmt) {
    int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(stmt, i);
      if (name) index_.emplace(name, i);
    }
  }

  Status text(const char* column, std::string& out) {
    int i = 0;
    if (auto r = locate(column, i); !r) return r;
    int type = sqlite3_column_type(stmt_, i);
    if (type != SQLITE_TEXT) return mistyped(column, i, type);
    out = column_text(i);
    return {};
  }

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

  Status integer(const char* column, int64_t& out) {
    int i = 0;
    if (auto r = locate(column, i); !r) return r;
    int type = sqlite3_column_type(stmt_, i);
    if (type != SQLITE_INTEGER) return mistyped(column, i, type);
    out = sqlite3_column_int64(stmt_, i);
    return {};
  }

 private:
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
    const unsigned char* p = sqlite3_column_text(stmt_, i);
    int n = sqlite3_column_bytes(stmt_, i);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

  sqlite3_stmt* stmt_;
  std::map<std::string, int, std::less<>> index_;
};

}  // namespace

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
