// Wire records of a new expense, and of an expense row of a spreadsheet import.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "wire/records/journal.h"
#include "wire/wire.h"

namespace qm {

struct ExpenseDraft {
  std::string property_id;
  std::optional<std::string> unit_id;
  std::string category;
  std::optional<std::string> vendor;
  std::string description;
  std::string currency;
  int64_t amount_minor = 0;
  std::string incurred_on;              // "YYYY-MM-DD"
  std::optional<std::string> paid_on;   // given together with paid_with
  std::optional<std::string> paid_with;
  std::optional<std::string> reference;
};

// The argument of record_expense: the expense and its journal entry.
struct RecordExpenseInput {
  ExpenseDraft expense;
  JournalEntryDraft entry;
};

struct ImportExpenseRow {
  int64_t line = 0;  // line of the row in the imported file
  ExpenseDraft expense;
  JournalEntryDraft entry;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<ExpenseDraft> {
  static constexpr std::string_view name = "ExpenseDraft";
  static const std::vector<Field<ExpenseDraft>>& fields();
};

template <>
struct Record<ImportExpenseRow> {
  static constexpr std::string_view name = "ImportExpenseRow";
  static const std::vector<Field<ImportExpenseRow>>& fields();
};

template <>
struct Record<RecordExpenseInput> {
  static constexpr std::string_view name = "RecordExpenseInput";
  static const std::vector<Field<RecordExpenseInput>>& fields();
};

}  // namespace qm::wire
