// Wire records of the double-entry journal entry that goes with every financial write.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/wire.h"

namespace qm {

// One line of a journal entry. Exactly one of the two amounts is non-zero once posted; decoding
// only checks the JSON types.
struct JournalLineDraft {
  std::string role;          // account role
  std::string account_code;  // the role's account in the organization's chart
  int64_t debit_minor = 0;
  int64_t credit_minor = 0;
  std::optional<std::string> unit_id;
  std::optional<std::string> lease_id;
  std::optional<std::string> memo;
};

// The complete entry computed by the user interface for a financial write.
struct JournalEntryDraft {
  std::string entry_date;   // "YYYY-MM-DD"
  std::string currency;
  std::string description;
  std::string source_type;  // "payment", "charge", "expense", ...
  std::string source_id;
  std::optional<std::string> property_id;
  std::vector<JournalLineDraft> lines;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<JournalLineDraft> {
  static constexpr std::string_view name = "JournalLineDraft";
  static const std::vector<Field<JournalLineDraft>>& fields() {
    using R = JournalLineDraft;
    static const std::vector<Field<R>> f = {
        req("role", &R::role),
        req("accountCode", &R::account_code),
        def("debitMinor", &R::debit_minor, 0),
        def("creditMinor", &R::credit_minor, 0),
        opt("unitId", &R::unit_id),
        opt("leaseId", &R::lease_id),
        opt("memo", &R::memo),
    };
    return f;
  }
};

template <>
struct Record<JournalEntryDraft> {
  static constexpr std::string_view name = "JournalEntryDraft";
  static const std::vector<Field<JournalEntryDraft>>& fields() {
    using R = JournalEntryDraft;
    static const std::vector<Field<R>> f = {
        req("entryDate", &R::entry_date),
        req("currency", &R::currency),
        req("description", &R::description),
        req("sourceType", &R::source_type),
        req("sourceId", &R::source_id),
        opt("propertyId", &R::property_id),
        req("lines", &R::lines),
    };
    return f;
  }
};

}  // namespace qm::wire
