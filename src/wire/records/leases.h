// Wire records of a lease as answered, of a new lease and of a change of its terms, and of a lease
// row of a spreadsheet import with its deposit charge and deposit payment.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "wire/records/charges.h"
#include "wire/records/payments.h"
#include "wire/wire.h"

namespace qm {

// A new lease. The defaults are the decoder's and apply to every sender.
struct LeaseInput {
  std::string unit_id;
  std::string tenant_id;
  std::string starts_on;               // "YYYY-MM-DD"
  std::optional<std::string> ends_on;  // none: open-ended
  int64_t due_day = 5;                 // range checked by the lease commands
  int64_t monthly_rent_minor = 0;
  int64_t security_deposit_minor = 0;
  std::optional<std::string> charge_tracking_starts_on;
  bool prorate_first_month = false;
  bool prorate_last_month = false;
  bool late_fee_enabled = false;
  int64_t late_fee_basis_points = 500;
  int64_t late_fee_after_days = 30;
  std::optional<std::string> contract_reference;  // none: the next reference is assigned
  std::optional<std::string> notes;
};

// A lease as every lease command answers it: the row with its unit, property and tenant, and four
// figures derived from its payments, charges and deposit settlements.
struct Lease {
  std::string id;
  std::string unit_id;
  std::string tenant_id;
  std::string property_id;
  std::string currency;
  std::string unit_label;
  std::string property_name;
  std::string tenant_name;  // first name, one space, last name
  std::string status;       // "active", "ended" or "cancelled"
  std::string starts_on;
  std::optional<std::string> ends_on;
  std::optional<std::string> ended_at;
  int64_t due_day = 5;
  int64_t monthly_rent_minor = 0;
  int64_t security_deposit_minor = 0;
  std::string charge_tracking_starts_on;
  bool prorate_first_month = false;
  bool prorate_last_month = false;
  bool late_fee_enabled = false;
  int64_t late_fee_basis_points = 500;
  int64_t late_fee_after_days = 30;
  std::optional<std::string> contract_reference;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
  bool has_history = false;              // a confirmed payment, or a charge with a paid amount
  int64_t deposit_collected_minor = 0;   // paid on the deposit charges that are not cancelled
  int64_t deposit_settled_minor = 0;     // collected amount of the deposit settlements
  int64_t deposit_due_minor = 0;         // still owed on the open deposit charges
  // The start of the latest rent period stored for the lease (cancelled rents included); none
  // before its first rent.
  std::optional<std::string> last_rent_period_start;
  int64_t advance_held_minor = 0;        // the tenant's advance no charge has taken yet
};

// The revised terms of an active lease. Every term but the contract reference replaces the stored
// one: an absent key takes its default (deposit 0, open end, no notes, late fee off at 500 after 30).
struct LeaseUpdateInput {
  int64_t due_day = 5;
  std::optional<std::string> ends_on;
  int64_t monthly_rent_minor = 0;
  int64_t security_deposit_minor = 0;
  bool prorate_last_month = false;
  bool late_fee_enabled = false;
  int64_t late_fee_basis_points = 500;
  int64_t late_fee_after_days = 30;
  std::optional<std::string> contract_reference;  // none: the stored reference is kept
  std::optional<std::string> notes;
};

// One lease row of an import. In `deposit` and `deposit_payment` the lease identifiers are the
// placeholder "@lease", replaced by the lease created from the same row.
struct ImportLeaseRow {
  int64_t line = 0;  // line of the row in the imported file
  LeaseInput input;
  std::optional<std::string> ended_on;  // for a lease imported as already ended
  std::optional<ImportChargeLine> deposit;
  std::optional<ImportPaymentRow> deposit_payment;
};

// The end of an active lease at a date, with the reversal of each charge the end leaves without
// object.
struct EndLeaseInput {
  std::string lease_id;
  std::string ended_on;  // "YYYY-MM-DD"
  std::vector<ChargeCancellation> cancellations;
};

// The cancellation of a lease created in error, with the reversal of each of its open charges.
struct CancelLeaseInput {
  std::string lease_id;
  std::string reason;
  std::vector<ChargeCancellation> cancellations;
};

// The settlement of the deposit still held on an ended lease: refunded plus withheld.
struct SettleDepositInput {
  std::string lease_id;
  int64_t refunded_minor = 0;
  int64_t withheld_minor = 0;
  std::optional<std::string> method;  // required when something is refunded
  std::string settled_on;             // "YYYY-MM-DD"
  std::optional<std::string> note;
  JournalEntryDraft entry;
  int64_t advance_minor = 0;  // the lease's advance, settled with the deposit
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<LeaseInput> {
  static constexpr std::string_view name = "LeaseInput";
  static const std::vector<Field<LeaseInput>>& fields() {
    using R = LeaseInput;
    static const std::vector<Field<R>> f = {
        req("unitId", &R::unit_id),
        req("tenantId", &R::tenant_id),
        req("startsOn", &R::starts_on),
        opt("endsOn", &R::ends_on),
        def("dueDay", &R::due_day, 5),
        req("monthlyRentMinor", &R::monthly_rent_minor),
        def("securityDepositMinor", &R::security_deposit_minor, 0),
        opt("chargeTrackingStartsOn", &R::charge_tracking_starts_on),
        def("prorateFirstMonth", &R::prorate_first_month, false),
        def("prorateLastMonth", &R::prorate_last_month, false),
        def("lateFeeEnabled", &R::late_fee_enabled, false),
        def("lateFeeBasisPoints", &R::late_fee_basis_points, 500),
        def("lateFeeAfterDays", &R::late_fee_after_days, 30),
        opt("contractReference", &R::contract_reference),
        opt("notes", &R::notes),
    };
    return f;
  }
};

template <>
struct Record<Lease> {
  static constexpr std::string_view name = "Lease";
  static const std::vector<Field<Lease>>& fields() {
    using R = Lease;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("unitId", &R::unit_id),
        out("tenantId", &R::tenant_id),
        out("propertyId", &R::property_id),
        out("currency", &R::currency),
        out("unitLabel", &R::unit_label),
        out("propertyName", &R::property_name),
        out("tenantName", &R::tenant_name),
        out("status", &R::status),
        out("startsOn", &R::starts_on),
        opt("endsOn", &R::ends_on),
        opt("endedAt", &R::ended_at),
        out("dueDay", &R::due_day),
        out("monthlyRentMinor", &R::monthly_rent_minor),
        out("securityDepositMinor", &R::security_deposit_minor),
        out("chargeTrackingStartsOn", &R::charge_tracking_starts_on),
        out("prorateFirstMonth", &R::prorate_first_month),
        out("prorateLastMonth", &R::prorate_last_month),
        out("lateFeeEnabled", &R::late_fee_enabled),
        out("lateFeeBasisPoints", &R::late_fee_basis_points),
        out("lateFeeAfterDays", &R::late_fee_after_days),
        opt("contractReference", &R::contract_reference),
        opt("notes", &R::notes),
        out("createdAt", &R::created_at),
        out("updatedAt", &R::updated_at),
        out("hasHistory", &R::has_history),
        out("depositCollectedMinor", &R::deposit_collected_minor),
        out("depositSettledMinor", &R::deposit_settled_minor),
        out("depositDueMinor", &R::deposit_due_minor),
        opt("lastRentPeriodStart", &R::last_rent_period_start),
        out("advanceHeldMinor", &R::advance_held_minor),
    };
    return f;
  }
};

template <>
struct Record<LeaseUpdateInput> {
  static constexpr std::string_view name = "LeaseUpdateInput";
  static const std::vector<Field<LeaseUpdateInput>>& fields() {
    using R = LeaseUpdateInput;
    static const std::vector<Field<R>> f = {
        req("dueDay", &R::due_day),
        opt("endsOn", &R::ends_on),
        req("monthlyRentMinor", &R::monthly_rent_minor),
        def("securityDepositMinor", &R::security_deposit_minor, 0),
        def("prorateLastMonth", &R::prorate_last_month, false),
        def("lateFeeEnabled", &R::late_fee_enabled, false),
        def("lateFeeBasisPoints", &R::late_fee_basis_points, 500),
        def("lateFeeAfterDays", &R::late_fee_after_days, 30),
        opt("contractReference", &R::contract_reference),
        opt("notes", &R::notes),
    };
    return f;
  }
};

template <>
struct Record<ImportLeaseRow> {
  static constexpr std::string_view name = "ImportLeaseRow";
  static const std::vector<Field<ImportLeaseRow>>& fields() {
    using R = ImportLeaseRow;
    static const std::vector<Field<R>> f = {
        req("line", &R::line),
        req("input", &R::input),
        opt("endedOn", &R::ended_on),
        opt("deposit", &R::deposit),
        opt("depositPayment", &R::deposit_payment),
    };
    return f;
  }
};

template <>
struct Record<EndLeaseInput> {
  static constexpr std::string_view name = "EndLeaseInput";
  static const std::vector<Field<EndLeaseInput>>& fields() {
    using R = EndLeaseInput;
    static const std::vector<Field<R>> f = {
        req("leaseId", &R::lease_id),
        req("endedOn", &R::ended_on),
        def("cancellations", &R::cancellations, std::vector<ChargeCancellation>{}),
    };
    return f;
  }
};

template <>
struct Record<CancelLeaseInput> {
  static constexpr std::string_view name = "CancelLeaseInput";
  static const std::vector<Field<CancelLeaseInput>>& fields() {
    using R = CancelLeaseInput;
    static const std::vector<Field<R>> f = {
        req("leaseId", &R::lease_id),
        req("reason", &R::reason),
        def("cancellations", &R::cancellations, std::vector<ChargeCancellation>{}),
    };
    return f;
  }
};

template <>
struct Record<SettleDepositInput> {
  static constexpr std::string_view name = "SettleDepositInput";
  static const std::vector<Field<SettleDepositInput>>& fields() {
    using R = SettleDepositInput;
    static const std::vector<Field<R>> f = {
        req("leaseId", &R::lease_id),
        req("refundedMinor", &R::refunded_minor),
        req("withheldMinor", &R::withheld_minor),
        opt("method", &R::method),
        req("settledOn", &R::settled_on),
        opt("note", &R::note),
        req("entry", &R::entry),
        def("advanceMinor", &R::advance_minor, int64_t{0}),
    };
    return f;
  }
};

}  // namespace qm::wire
