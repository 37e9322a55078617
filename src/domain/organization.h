// The organization: the one record that says who keeps the books, as stored in `organizations`
// and as answered to the user interface.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "wire/records/organization.h"
#include "wire/wire.h"

namespace qm {

struct Organization {
  std::string id;
  std::string name;
  std::optional<std::string> legal_form;
  std::string country_code;
  std::string reporting_currency;
  std::string accounting_standard;
  int64_t fiscal_year_start_month = 1;
  std::string locale;
  std::string time_zone;
  std::optional<std::string> address_line_1;
  std::optional<std::string> address_line_2;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> registration_id;
  std::string paper_size;
  std::optional<std::string> logo_path;
  std::optional<std::string> signature_path;
  std::optional<std::string> stamp_path;
  std::string created_at;
  std::string updated_at;
  std::string usage_profile;
  std::optional<std::string> profile_confirmed_at;
  int64_t management_vat_basis_points = 0;

  bool operator==(const Organization&) const = default;
};

// Reads the current row of `stmt` (a "SELECT * FROM organizations …" statement) by column name.
// A column missing from the row, or holding a value of another storage type, fails.
Result<Organization> read_organization_row(sqlite3_stmt* stmt);

// Checks, stores and audits the organization (created on the first save, updated afterwards) in
// one transaction of its own, with its self owner; answers it as stored.
Result<Organization> save_organization(sqlite3* db, const OrganizationInput& in);
// Chooses (or confirms) the usage profile and the management VAT rate in one transaction of its
// own. Leaving the manager profile needs at most one owner of active properties, who becomes the
// self owner; under the manager profile the self owner takes the organization's identity.
Result<Organization> set_usage_profile(sqlite3* db, const ProfileInput& in);

}  // namespace qm

namespace qm::wire {
template <>
struct Record<Organization> {
  static constexpr std::string_view name = "Organization";
  static const std::vector<Field<Organization>>& fields();
};
}  // namespace qm::wire
