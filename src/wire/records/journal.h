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
  static const std::vector<Field<JournalLineDraft>>& fields();
};

template <>
struct Record<JournalEntryDraft> {
  static constexpr std::string_view name = "JournalEntryDraft";
  static const std::vector<Field<JournalEntryDraft>>& fields();
};

}  // namespace qm::wire

namespace qm {

// The filter of the journal listing and its export: every key optional, compared as text with
// the stored values (no trimming, no case folding). An empty text is a real condition.
struct JournalFilter {
  std::optional<std::string> from;  // entry date on or after
  std::optional<std::string> to;    // entry date on or before
  std::optional<std::string> property_id;
  std::optional<std::string> currency;
  std::optional<std::string> owner_id;  // the entry's owner as the journal computes it
};

// A page of the listing, counted in entries (an entry's lines are never split between pages).
struct JournalPage {
  std::optional<int64_t> offset;  // entries skipped; not above 0 means 0
  std::optional<int64_t> limit;   // entries listed: 100 by default, kept within 1 to 10,000
};

// One journal line joined with its entry and the entry's owner, as listed.
struct JournalRow {
  std::string entry_id;
  std::string entry_date;
  std::optional<std::string> property_id;
  std::optional<std::string> unit_id;
  std::optional<std::string> lease_id;
  std::string currency;
  std::string role;
  std::string account_code;
  int64_t debit_minor = 0;
  int64_t credit_minor = 0;
  std::string source_type;
  std::string source_id;
  std::string description;
  std::optional<std::string> memo;
  std::optional<std::string> owner_id;
};

// The journal's lines of one currency, property, owner, role, source type and side (debit or
// credit) summed over one part of the calendar around a period: the days before its start, the
// period itself, or the days after its end. What the statements of a period read in place of the
// lines.
struct JournalSum {
  std::string currency;
  std::optional<std::string> property_id;
  std::optional<std::string> owner_id;  // the entries' owner as the journal computes it
  std::string role;
  std::string source_type;
  std::string first_date;  // the entry date of the first of the lines
  int64_t debit_minor = 0;
  int64_t credit_minor = 0;
  int64_t lines = 0;
};

// The answer of the journal's CSV export.
struct JournalExport {
  std::string path;
  int64_t rows = 0;
};

// One exchange rate as typed in the settings: 1 base = `rate` quote on `as_of`.
struct FxRateInput {
  std::string base_currency;
  std::string quote_currency;
  double rate = 0;
  std::string as_of;
  std::optional<std::string> source;
};

// A stored exchange rate.
struct FxRate {
  std::string id;
  std::string base_currency;
  std::string quote_currency;
  double rate = 0;
  std::string as_of;
  std::optional<std::string> source;
};

// A period of the dashboard, both days included.
struct PeriodInput {
  std::string start;
  std::string end;
};

// The dashboard's figures of one currency.
struct DashboardSummary {
  std::string currency;
  int64_t rent_expected_minor = 0;
  int64_t rent_settled_minor = 0;
  int64_t rent_outstanding_minor = 0;
  double rent_collection_rate = 0;
  int64_t collected_total_minor = 0;
  int64_t collected_rent_minor = 0;
  int64_t expenses_minor = 0;
  int64_t net_operating_minor = 0;
  int64_t receivables_minor = 0;
  int64_t overdue_minor = 0;
  int64_t deposits_held_minor = 0;
  int64_t deposits_due_minor = 0;
  int64_t prepayments_minor = 0;
  int64_t cash_balance_minor = 0;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<JournalFilter> {
  static constexpr std::string_view name = "JournalFilter";
  static const std::vector<Field<JournalFilter>>& fields();
};

template <>
struct Record<JournalPage> {
  static constexpr std::string_view name = "JournalPage";
  static const std::vector<Field<JournalPage>>& fields();
};

template <>
struct Record<JournalRow> {
  static constexpr std::string_view name = "JournalRow";
  static const std::vector<Field<JournalRow>>& fields();
};

template <>
struct Record<JournalSum> {
  static constexpr std::string_view name = "JournalSum";
  static const std::vector<Field<JournalSum>>& fields();
};

template <>
struct Record<JournalExport> {
  static constexpr std::string_view name = "JournalExport";
  static const std::vector<Field<JournalExport>>& fields();
};

template <>
struct Record<FxRateInput> {
  static constexpr std::string_view name = "FxRateInput";
  static const std::vector<Field<FxRateInput>>& fields();
};

template <>
struct Record<FxRate> {
  static constexpr std::string_view name = "FxRate";
  static const std::vector<Field<FxRate>>& fields();
};

template <>
struct Record<PeriodInput> {
  static constexpr std::string_view name = "PeriodInput";
  static const std::vector<Field<PeriodInput>>& fields();
};

template <>
struct Record<DashboardSummary> {
  static constexpr std::string_view name = "DashboardSummary";
  static const std::vector<Field<DashboardSummary>>& fields();
};

}  // namespace qm::wire
