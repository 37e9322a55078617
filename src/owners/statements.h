// The facts of one owner's statement for a period in one currency, gathered in one read.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "owners/closings.h"
#include "owners/mandates.h"
#include "domain/owners.h"
#include "wire/records/journal.h"
#include "wire/wire.h"

namespace qm {

struct CollectionAllocation {
  std::string category;
  int64_t amount_minor = 0;
};

// A payment received in the period, or the reversal of one, with the payment's allocations.
struct StatementCollection {
  std::string payment_id;
  std::string property_id;
  std::optional<std::string> lease_id;
  std::string date;
  std::string kind;  // "payment" or "reversal"
  std::string currency;
  std::vector<CollectionAllocation> allocations;
  int64_t prepayment_minor = 0;
  std::optional<std::string> receipt_number;
};

struct LeaseLabel {
  std::string lease_id;
  std::string property_id;
  std::string property_name;
  std::string unit_label;
  std::string tenant_name;
};

// A lease's tenant receivable before the period: the sum of its lines dated before the start, with
// the property of its first line.
struct LeaseOpening {
  std::string lease_id;
  std::optional<std::string> property_id;
  int64_t receivable_minor = 0;
};

struct OwnerStatementData {
  Owner owner;
  std::string currency;
  std::string period_start;
  std::string period_end;
  // The journal lines of the owner in the currency dated in the period; what came before is summed
  // in the three opening figures below.
  std::vector<JournalRow> lines;
  // Before the period start: the treasury (cash, bank, mobile money, debit less credit), the deposit
  // liability (credit less debit), the tenants' advances not yet applied (credit less debit), and each lease's tenant receivable, the leases in the order of
  // their first line.
  int64_t opening_cash_minor = 0;
  int64_t opening_deposit_liability_minor = 0;
  int64_t opening_advances_minor = 0;
  std::vector<LeaseOpening> opening_receivables;
  std::vector<StatementCollection> collections;
  std::vector<LeaseLabel> leases;
  std::vector<std::vector<std::string>> properties;  // [id, name] pairs
  // The properties the owner held during the period, each with the owner's last day of it
  // ([id, date] pairs): the day a closing dates the property's fee on.
  std::vector<std::vector<std::string>> properties_held_until;
  std::vector<Mandate> mandates;
  int64_t vat_basis_points = 0;
  std::vector<OwnerClosing> closings;
  // What tenants still owed at the period end on the owner's deposit charges: the part of the
  // deposit liability that was invoiced but never collected.
  int64_t deposits_due_end_minor = 0;
  // The deposits the owner received and still holds at the period end (`deposits_held_by_owner`):
  // the statement's deposits held, whoever invoiced them.
  int64_t deposits_held_end_minor = 0;
};

// The payments of the owner's properties received in the period and the reversals made in it,
// each counted for the owner who held the property on its own date; by date.
Result<std::vector<StatementCollection>> owner_collections_query(sqlite3* db, std::string_view owner_id,
                                                                 std::string_view currency,
                                                                 std::string_view period_start,
                                                                 std::string_view period_end);

// Checks the period, then reads everything the statement needs. Writes nothing.
Result<OwnerStatementData> build_owner_statement_data(sqlite3* db, std::string_view owner_id, std::string_view currency,
                                                      std::string_view period_start, std::string_view period_end);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<CollectionAllocation> {
  static constexpr std::string_view name = "CollectionAllocation";
  static const std::vector<Field<CollectionAllocation>>& fields() {
    using R = CollectionAllocation;
    static const std::vector<Field<R>> f = {out("category", &R::category), out("amountMinor", &R::amount_minor)};
    return f;
  }
};

template <>
struct Record<StatementCollection> {
  static constexpr std::string_view name = "StatementCollection";
  static const std::vector<Field<StatementCollection>>& fields() {
    using R = StatementCollection;
    static const std::vector<Field<R>> f = {
        out("paymentId", &R::payment_id),   out("propertyId", &R::property_id),
        opt("leaseId", &R::lease_id),
        out("date", &R::date),              out("kind", &R::kind),
        out("currency", &R::currency),      out("allocations", &R::allocations),
        out("prepaymentMinor", &R::prepayment_minor), opt("receiptNumber", &R::receipt_number),
    };
    return f;
  }
};

template <>
struct Record<LeaseLabel> {
  static constexpr std::string_view name = "LeaseLabel";
  static const std::vector<Field<LeaseLabel>>& fields() {
    using R = LeaseLabel;
    static const std::vector<Field<R>> f = {
        out("leaseId", &R::lease_id),         out("propertyId", &R::property_id),
        out("propertyName", &R::property_name), out("unitLabel", &R::unit_label),
        out("tenantName", &R::tenant_name),
    };
    return f;
  }
};

template <>
struct Record<LeaseOpening> {
  static constexpr std::string_view name = "LeaseOpening";
  static const std::vector<Field<LeaseOpening>>& fields() {
    using R = LeaseOpening;
    static const std::vector<Field<R>> f = {
        out("leaseId", &R::lease_id), opt("propertyId", &R::property_id),
        out("receivableMinor", &R::receivable_minor),
    };
    return f;
  }
};

template <>
struct Record<OwnerStatementData> {
  static constexpr std::string_view name = "OwnerStatementData";
  static const std::vector<Field<OwnerStatementData>>& fields() {
    using R = OwnerStatementData;
    static const std::vector<Field<R>> f = {
        out("owner", &R::owner),
        out("currency", &R::currency),
        out("periodStart", &R::period_start),
        out("periodEnd", &R::period_end),
        out("lines", &R::lines),
        out("openingCashMinor", &R::opening_cash_minor),
        out("openingDepositLiabilityMinor", &R::opening_deposit_liability_minor),
        out("openingAdvancesMinor", &R::opening_advances_minor),
        out("openingReceivables", &R::opening_receivables),
        out("collections", &R::collections),
        out("leases", &R::leases),
        out("properties", &R::properties),
        out("propertiesHeldUntil", &R::properties_held_until),
        out("mandates", &R::mandates),
        out("vatBasisPoints", &R::vat_basis_points),
        out("closings", &R::closings),
        out("depositsDueEndMinor", &R::deposits_due_end_minor),
        out("depositsHeldEndMinor", &R::deposits_held_end_minor),
    };
    return f;
  }
};

}  // namespace qm::wire
