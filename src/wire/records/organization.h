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
  static const std::vector<Field<OrganizationInput>>& fields();
};

template <>
struct Record<ProfileInput> {
  static constexpr std::string_view name = "ProfileInput";
  static const std::vector<Field<ProfileInput>>& fields();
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
  static const std::vector<Field<ImagePreview>>& fields();
};

}  // namespace qm::wire
