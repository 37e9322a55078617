// Wire records of a new charge, of a charge row of a spreadsheet import, and of the deposit
// charge of an imported lease with its entry.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/records/journal.h"
#include "wire/wire.h"

namespace qm {

struct ChargeDraft {
  std::optional<std::string> id;  // none: an identifier is made when the charge is stored
  std::string property_id;
  std::optional<std::string> unit_id;
  std::optional<std::string> lease_id;
  std::optional<std::string> parent_charge_id;  // for a late fee, the charge it penalises
  std::string category;                         // "rent", "deposit", "fee", "utilities", "other"
  std::string description;
  std::string currency;
  int64_t amount_minor = 0;
  std::string due_date;  // "YYYY-MM-DD"
  std::optional<std::string> period_start;
  std::optional<std::string> period_end;
  std::string source = "manual";  // "generated", "manual" or "imported"
  std::optional<int64_t> policy_basis_points;  // late-fee rate of the lease that produced a late fee
};

struct ImportChargeRow {
  int64_t line = 0;  // line of the row in the imported file
  ChargeDraft charge;
  JournalEntryDraft entry;
};

// The security-deposit charge of an imported lease, with its journal entry.
struct ImportChargeLine {
  ChargeDraft charge;
  JournalEntryDraft entry;
};


// One element of a charge batch: the charge and the journal entry that records it.
struct ChargeWithEntry {
  ChargeDraft charge;
  std::optional<JournalEntryDraft> entry;
};

// What a charge batch stored: counts, and the ids of the stored charges in batch order.
struct ChargeInsertOutcome {
  int64_t inserted = 0;
  int64_t skipped = 0;
  std::vector<std::string> charge_ids;
};

// The conditions of a charge listing; every key optional.
struct ChargeFilter {
  std::optional<std::vector<std::string>> statuses;
  std::optional<std::string> property_id;
  std::optional<std::string> unit_id;
  std::optional<std::string> lease_id;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<int64_t> limit;
  std::optional<std::string> owner_id;
};

// The cancellation of one charge, with its reversing entry.
struct CancelChargeInput {
  std::string charge_id;
  std::string reason;
  std::string cancelled_on;
  std::optional<JournalEntryDraft> entry;
};

// The cancellation of one charge that a lease's end or cancellation leaves without object, with
// its reversal entry.
struct ChargeCancellation {
  std::string charge_id;
  JournalEntryDraft entry;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<ChargeDraft> {
  static constexpr std::string_view name = "ChargeDraft";
  static const std::vector<Field<ChargeDraft>>& fields();
};

template <>
struct Record<ImportChargeRow> {
  static constexpr std::string_view name = "ImportChargeRow";
  static const std::vector<Field<ImportChargeRow>>& fields();
};

template <>
struct Record<ImportChargeLine> {
  static constexpr std::string_view name = "ImportChargeLine";
  static const std::vector<Field<ImportChargeLine>>& fields();
};

template <>
struct Record<ChargeWithEntry> {
  static constexpr std::string_view name = "ChargeWithEntry";
  static const std::vector<Field<ChargeWithEntry>>& fields();
};

template <>
struct Record<ChargeInsertOutcome> {
  static constexpr std::string_view name = "ChargeInsertOutcome";
  static const std::vector<Field<ChargeInsertOutcome>>& fields();
};

template <>
struct Record<ChargeFilter> {
  static constexpr std::string_view name = "ChargeFilter";
  static const std::vector<Field<ChargeFilter>>& fields();
};

template <>
struct Record<CancelChargeInput> {
  static constexpr std::string_view name = "CancelChargeInput";
  static const std::vector<Field<CancelChargeInput>>& fields();
};

template <>
struct Record<ChargeCancellation> {
  static constexpr std::string_view name = "ChargeCancellation";
  static const std::vector<Field<ChargeCancellation>>& fields();
};

}  // namespace qm::wire
