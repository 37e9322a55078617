// Wire record of an owner's identity, and its row in a spreadsheet import.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "wire/wire.h"

namespace qm {

// An owner's identity: the input of create_owner and update_owner.
struct OwnerInput {
  std::string kind;  // "person" or "company"
  std::string name;  // last name of a person, name of a company
  std::optional<std::string> first_name;
  std::optional<std::string> legal_form;
  std::optional<std::string> registration_id;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address_line1;
  std::optional<std::string> address_line2;
  std::optional<std::string> city;
  std::optional<std::string> country_code;
  std::optional<std::string> notes;
};

// One owner row of an import.
struct ImportOwnerRow {
  int64_t line = 0;
  OwnerInput input;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<OwnerInput> {
  static constexpr std::string_view name = "OwnerInput";
  static const std::vector<Field<OwnerInput>>& fields() {
    using R = OwnerInput;
    static const std::vector<Field<R>> f = {
        req("kind", &R::kind),
        req("name", &R::name),
        opt("firstName", &R::first_name),
        opt("legalForm", &R::legal_form),
        opt("registrationId", &R::registration_id),
        opt("email", &R::email),
        opt("phone", &R::phone),
        opt("addressLine1", &R::address_line1),
        opt("addressLine2", &R::address_line2),
        opt("city", &R::city),
        opt("countryCode", &R::country_code),
        opt("notes", &R::notes),
    };
    return f;
  }
};

template <>
struct Record<ImportOwnerRow> {
  static constexpr std::string_view name = "ImportOwnerRow";
  static const std::vector<Field<ImportOwnerRow>>& fields() {
    using R = ImportOwnerRow;
    static const std::vector<Field<R>> f = {
        req("line", &R::line),
        req("input", &R::input),
    };
    return f;
  }
};

}  // namespace qm::wire
