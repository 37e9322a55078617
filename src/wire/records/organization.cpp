// The members of the wire records declared in organization.h.
#include "wire/records/organization.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

// Ties the camelCase keys of the wire to the members of each struct, one table per record. Each
// table is a function-local static, built on the first call and then handed out by reference, so
// callers share one constant vector. Renaming a C++ member is harmless to the interface, while
// changing a key string breaks it.
const std::vector<Field<OrganizationInput>>& Record<OrganizationInput>::fields() {
  using R = OrganizationInput;
  // The four defaults repeat the member initializers of OrganizationInput, so change both places
  // together. Otherwise a record built in C++ and one read without these keys would differ.
  static const std::vector<Field<R>> f = {
      req("name", &R::name),
      opt("legalForm", &R::legal_form),
      req("countryCode", &R::country_code),
      req("reportingCurrency", &R::reporting_currency),
      req("accountingStandard", &R::accounting_standard),
      def("fiscalYearStartMonth", &R::fiscal_year_start_month, int64_t{1}),
      def("locale", &R::locale, "fr"),
      def("timeZone", &R::time_zone, "Africa/Porto-Novo"),
      opt("addressLine1", &R::address_line1),
      opt("addressLine2", &R::address_line2),
      opt("phone", &R::phone),
      opt("email", &R::email),
      opt("registrationId", &R::registration_id),
      def("paperSize", &R::paper_size, "a4"),
  };
  return f;
}

const std::vector<Field<ProfileInput>>& Record<ProfileInput>::fields() {
  using R = ProfileInput;
  static const std::vector<Field<R>> f = {
      req("usageProfile", &R::usage_profile),
      opt("managementVatBasisPoints", &R::management_vat_basis_points),
  };
  return f;
}

const std::vector<Field<ImagePreview>>& Record<ImagePreview>::fields() {
  using R = ImagePreview;
  static const std::vector<Field<R>> f = {out("mime", &R::mime), out("base64", &R::base64)};
  return f;
}

}  // namespace qm::wire
