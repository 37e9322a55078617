// Wire records of a tenant's identity and personal details, and of a tenant row of a
// spreadsheet import.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "wire/wire.h"

namespace qm {

struct TenantInput {
  std::string last_name;   // refused blank by the tenant commands
  std::string first_name;  // refused blank by the tenant commands
  std::optional<std::string> email;
  std::optional<std::string> phone_e164;  // international form, checked by the tenant commands
  std::optional<std::string> notes;
};

// A tenant's optional personal details, every one of them none when absent.
struct TenantDetails {
  std::optional<std::string> profession;
  std::optional<std::string> employer;
  std::optional<std::string> emergency_contact_name;
  std::optional<std::string> emergency_contact_phone;
  std::optional<std::string> emergency_contact_relation;
  std::optional<std::string> guarantor_name;
  std::optional<std::string> guarantor_phone;
  std::optional<std::string> guarantor_address;
  std::optional<std::string> id_document_type;
  std::optional<std::string> id_document_number;
};

struct ImportTenantRow {
  int64_t line = 0;  // line of the row in the imported file
  TenantInput input;
  std::optional<TenantDetails> details;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<TenantInput> {
  static constexpr std::string_view name = "TenantInput";
  static const std::vector<Field<TenantInput>>& fields() {
    using R = TenantInput;
    static const std::vector<Field<R>> f = {
        req("lastName", &R::last_name),
        req("firstName", &R::first_name),
        opt("email", &R::email),
        opt("phoneE164", &R::phone_e164),
        opt("notes", &R::notes),
    };
    return f;
  }
};

template <>
struct Record<TenantDetails> {
  static constexpr std::string_view name = "TenantDetails";
  static const std::vector<Field<TenantDetails>>& fields() {
    using R = TenantDetails;
    static const std::vector<Field<R>> f = {
        opt("profession", &R::profession),
        opt("employer", &R::employer),
        opt("emergencyContactName", &R::emergency_contact_name),
        opt("emergencyContactPhone", &R::emergency_contact_phone),
        opt("emergencyContactRelation", &R::emergency_contact_relation),
        opt("guarantorName", &R::guarantor_name),
        opt("guarantorPhone", &R::guarantor_phone),
        opt("guarantorAddress", &R::guarantor_address),
        opt("idDocumentType", &R::id_document_type),
        opt("idDocumentNumber", &R::id_document_number),
    };
    return f;
  }
};

template <>
struct Record<ImportTenantRow> {
  static constexpr std::string_view name = "ImportTenantRow";
  static const std::vector<Field<ImportTenantRow>>& fields() {
    using R = ImportTenantRow;
    static const std::vector<Field<R>> f = {
        req("line", &R::line),
        req("input", &R::input),
        opt("details", &R::details),
    };
    return f;
  }
};

}  // namespace qm::wire
