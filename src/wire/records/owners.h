// Wire records of owner management as the interface sends them: an owner's identity and its
// import row, a mandate, a change of a property's owner and an owner movement.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/records/expenses.h"
#include "wire/records/journal.h"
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

// A new mandate, or an amendment that supersedes the mandate in force.
struct MandateInput {
  std::string owner_id;
  std::optional<std::string> reference;
  std::optional<std::string> signed_on;
  std::string starts_on;
  int64_t fee_basis_points = 0;
  std::string fee_base;
  std::string reporting_frequency;
  std::optional<std::string> notes;
};

// A change of a property's owner: since the origin without `from`, else from that date with one
// pair of deposit transfer entries per currency of the deposits held.
struct AssignInput {
  std::string property_id;
  std::string owner_id;
  std::optional<std::string> from;
  std::vector<JournalEntryDraft> transfers;
};

// A payout to an owner or a contribution from one, with its entry.
struct OwnerMovementInput {
  std::string owner_id;
  std::string kind;  // "contribution" or "payout"
  std::string currency;
  int64_t amount_minor = 0;
  std::string on;
  std::string method;
  std::string description;
  JournalEntryDraft entry;
};

// One management fee of a closing: the expense and its entry.
struct FeePosting {
  ExpenseDraft expense;
  JournalEntryDraft entry;
};

// The closing of one owner's period in one currency, with its fees and frozen totals.
struct CloseInput {
  std::string owner_id;
  std::string currency;
  std::string period_start;
  std::string period_end;
  wire::Json totals;  // stored as sent; null when absent
  std::vector<FeePosting> fees;
};

// The reversal entry of one fee expense of a closing being cancelled.
struct FeeReversal {
  std::string expense_id;
  JournalEntryDraft entry;
};

struct CancelClosingInput {
  std::string closing_id;
  std::string reason;
  std::vector<FeeReversal> reversals;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<FeePosting> {
  static constexpr std::string_view name = "FeePosting";
  static const std::vector<Field<FeePosting>>& fields();
};

template <>
struct Record<CloseInput> {
  static constexpr std::string_view name = "CloseInput";
  static const std::vector<Field<CloseInput>>& fields();
};

template <>
struct Record<FeeReversal> {
  static constexpr std::string_view name = "FeeReversal";
  static const std::vector<Field<FeeReversal>>& fields();
};

template <>
struct Record<CancelClosingInput> {
  static constexpr std::string_view name = "CancelClosingInput";
  static const std::vector<Field<CancelClosingInput>>& fields();
};

template <>
struct Record<MandateInput> {
  static constexpr std::string_view name = "MandateInput";
  static const std::vector<Field<MandateInput>>& fields();
};

template <>
struct Record<AssignInput> {
  static constexpr std::string_view name = "AssignInput";
  static const std::vector<Field<AssignInput>>& fields();
};

template <>
struct Record<OwnerMovementInput> {
  static constexpr std::string_view name = "OwnerMovementInput";
  static const std::vector<Field<OwnerMovementInput>>& fields();
};

template <>
struct Record<OwnerInput> {
  static constexpr std::string_view name = "OwnerInput";
  static const std::vector<Field<OwnerInput>>& fields();
};

template <>
struct Record<ImportOwnerRow> {
  static constexpr std::string_view name = "ImportOwnerRow";
  static const std::vector<Field<ImportOwnerRow>>& fields();
};

}  // namespace qm::wire
