// Wire records of a new lease, and of a lease row of a spreadsheet import with its deposit charge
// and deposit payment.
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

// One lease row of an import. In `deposit` and `deposit_payment` the lease identifiers are the
// placeholder "@lease", replaced by the lease created from the same row.
struct ImportLeaseRow {
  int64_t line = 0;  // line of the row in the imported file
  LeaseInput input;
  std::optional<std::string> ended_on;  // for a lease imported as already ended
  std::optional<ImportChargeLine> deposit;
  std::optional<ImportPaymentRow> deposit_payment;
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

}  // namespace qm::wire
