// The organization as entered and the usage profile chosen: the inputs of save_organization and
// set_usage_profile.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/wire.h"

namespace qm {

// The organization as entered: the input of save_organization (every save carries the whole record).
struct OrganizationInput {
  std::string name;
  std::optional<std::string> legal_form;
  std::string country_code;
  std::string reporting_currency;
  std::string accounting_standard;
  int64_t fiscal_year_start_month = 1;
  std::string locale = "fr";
  std::string time_zone = "Africa/Porto-Novo";
  std::optional<std::string> address_line1;
  std::optional<std::string> address_line2;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> registration_id;
  std::string paper_size = "a4";
};

// The usage profile chosen: the input of set_usage_profile.
struct ProfileInput {
  std::string usage_profile;
  std::optional<int64_t> management_vat_basis_points;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<OrganizationInput> {
  static constexpr std::string_view name = "OrganizationInput";
  static const std::vector<Field<OrganizationInput>>& fields() {
    using R = OrganizationInput;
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
};

template <>
struct Record<ProfileInput> {
  static constexpr std::string_view name = "ProfileInput";
  static const std::vector<Field<ProfileInput>>& fields() {
    using R = ProfileInput;
    static const std::vector<Field<R>> f = {
        req("usageProfile", &R::usage_profile),
        opt("managementVatBasisPoints", &R::management_vat_basis_points),
    };
    return f;
  }
};

}  // namespace qm::wire

namespace qm {

// An organization image for a preview: its MIME type and the whole file in Base64.
struct ImagePreview {
  std::string mime;
  std::string base64;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<ImagePreview> {
  static constexpr std::string_view name = "ImagePreview";
  static const std::vector<Field<ImagePreview>>& fields() {
    using R = ImagePreview;
    static const std::vector<Field<R>> f = {out("mime", &R::mime), out("base64", &R::base64)};
    return f;
  }
};

}  // namespace qm::wire
