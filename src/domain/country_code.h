// The one rule of country codes, for the organization and for properties alike.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A country code: exactly two ASCII letters, answered upper-cased; none for anything else.
std::optional<std::string> country_code_form(std::string_view code);

}  // namespace qm
