// The members of the wire records declared in journal.h.
#include "wire/records/journal.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

// Maps the JSON keys of journal entries, their listing and sums, exchange rates and dashboard
// figures to struct members. Drafts, filters and other inputs use req, def and opt; answers use
// out, with opt for members that may have no value. Each list is a function-local static, built
// once even when threads call together, and returned by reference. An entry draft reaches its
// lines through the line record's own list. Keys are camelCase while members are snake_case, so a
// renamed member leaves the JSON unchanged as long as its key text stays.
const std::vector<Field<JournalLineDraft>>& Record<JournalLineDraft>::fields() {
  using R = JournalLineDraft;
  // Each amount defaults to 0, so a line debiting 50000 may leave out creditMinor. A line with
  // neither amount also decodes: that exactly one is non-zero is not checked here.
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

// The lines key is required, but nothing here compares the debits with the credits.
const std::vector<Field<JournalEntryDraft>>& Record<JournalEntryDraft>::fields() {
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

// An absent key leaves its member without a value and sets no condition, unlike an empty text,
// which is compared as it stands.
const std::vector<Field<JournalFilter>>& Record<JournalFilter>::fields() {
  using R = JournalFilter;
  static const std::vector<Field<R>> f = {
      opt("from", &R::from),
      opt("to", &R::to),
      opt("propertyId", &R::property_id),
      opt("currency", &R::currency),
      opt("ownerId", &R::owner_id),
  };
  return f;
}

// Property, unit, lease, memo and owner use opt because a line may lack them.
const std::vector<Field<JournalRow>>& Record<JournalRow>::fields() {
  using R = JournalRow;
  static const std::vector<Field<R>> f = {
      out("entryId", &R::entry_id),
      out("entryDate", &R::entry_date),
      opt("propertyId", &R::property_id),
      opt("unitId", &R::unit_id),
      opt("leaseId", &R::lease_id),
      out("currency", &R::currency),
      out("role", &R::role),
      out("accountCode", &R::account_code),
      out("debitMinor", &R::debit_minor),
      out("creditMinor", &R::credit_minor),
      out("sourceType", &R::source_type),
      out("sourceId", &R::source_id),
      out("description", &R::description),
      opt("memo", &R::memo),
      opt("ownerId", &R::owner_id),
  };
  return f;
}

// Debits and credits are summed apart: for one role, debits of 300 and 200 and a credit of 50 give
// two records, 500 over 2 lines and 50 over 1 line.
const std::vector<Field<JournalSum>>& Record<JournalSum>::fields() {
  using R = JournalSum;
  static const std::vector<Field<R>> f = {
      out("currency", &R::currency),
      opt("propertyId", &R::property_id),
      opt("ownerId", &R::owner_id),
      out("role", &R::role),
      out("sourceType", &R::source_type),
      out("firstDate", &R::first_date),
      out("debitMinor", &R::debit_minor),
      out("creditMinor", &R::credit_minor),
      out("lines", &R::lines),
  };
  return f;
}

const std::vector<Field<JournalExport>>& Record<JournalExport>::fields() {
  using R = JournalExport;
  static const std::vector<Field<R>> f = {
      out("path", &R::path),
      out("rows", &R::rows),
  };
  return f;
}

// The rate is required, so the struct's initial 0 does not stand in for a missing one. With base
// EUR, quote USD and rate 1.08, 1 EUR is 1.08 USD.
const std::vector<Field<FxRateInput>>& Record<FxRateInput>::fields() {
  using R = FxRateInput;
  static const std::vector<Field<R>> f = {
      req("baseCurrency", &R::base_currency),
      req("quoteCurrency", &R::quote_currency),
      req("rate", &R::rate),
      req("asOf", &R::as_of),
      opt("source", &R::source),
  };
  return f;
}

const std::vector<Field<FxRate>>& Record<FxRate>::fields() {
  using R = FxRate;
  static const std::vector<Field<R>> f = {
      out("id", &R::id),
      out("baseCurrency", &R::base_currency),
      out("quoteCurrency", &R::quote_currency),
      out("rate", &R::rate),
      out("asOf", &R::as_of),
      opt("source", &R::source),
  };
  return f;
}

// Both days count, so a period of a single day sends the same date twice. The order of the two
// dates is not checked here.
const std::vector<Field<PeriodInput>>& Record<PeriodInput>::fields() {
  using R = PeriodInput;
  static const std::vector<Field<R>> f = {
      req("start", &R::start),
      req("end", &R::end),
  };
  return f;
}

// Nearly all members are int64_t, so a key paired with the wrong amount still compiles; check each
// pair by eye when adding a figure.
const std::vector<Field<DashboardSummary>>& Record<DashboardSummary>::fields() {
  using R = DashboardSummary;
  static const std::vector<Field<R>> f = {
      out("currency", &R::currency),
      out("rentExpectedMinor", &R::rent_expected_minor),
      out("rentSettledMinor", &R::rent_settled_minor),
      out("rentOutstandingMinor", &R::rent_outstanding_minor),
      out("rentCollectionRate", &R::rent_collection_rate),
      out("collectedTotalMinor", &R::collected_total_minor),
      out("collectedRentMinor", &R::collected_rent_minor),
      out("expensesMinor", &R::expenses_minor),
      out("netOperatingMinor", &R::net_operating_minor),
      out("receivablesMinor", &R::receivables_minor),
      out("overdueMinor", &R::overdue_minor),
      out("depositsHeldMinor", &R::deposits_held_minor),
      out("depositsDueMinor", &R::deposits_due_minor),
      out("prepaymentsMinor", &R::prepayments_minor),
      out("cashBalanceMinor", &R::cash_balance_minor),
  };
  return f;
}

// Absent keys stay without a value, which leaves the start at 0 and the size of 100 to the
// listing. A limit of 50000 passes here unchanged and is brought down to 10000 there.
const std::vector<Field<JournalPage>>& Record<JournalPage>::fields() {
  using R = JournalPage;
  static const std::vector<Field<R>> f = {
      opt("offset", &R::offset),
      opt("limit", &R::limit),
  };
  return f;
}

}  // namespace qm::wire
