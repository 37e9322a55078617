// The members of the wire records declared in leases.h.
#include "wire/records/leases.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

// Maps the JSON keys of leases to struct members, from creation and change of terms to import,
// end, cancellation and deposit settlement. Inputs mark keys as required, defaulted or optional,
// and the answered lease uses out, with opt where a value may be missing. Import rows and
// settlements nest other records, such as the lease input, the deposit charge and the journal
// entry, each read by its own list. Every list is built on first use and kept for the life of the
// program.
const std::vector<Field<LeaseInput>>& Record<LeaseInput>::fields() {
  using R = LeaseInput;
  // The defaults 5, 500 and 30 repeat the initial values in the struct, so change both together.
  // 500 basis points are 5 percent.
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

// The tracking start uses out here although it is optional in the input: an answered lease always
// has one. End dates, reference, notes and last rent period may be missing.
const std::vector<Field<Lease>>& Record<Lease>::fields() {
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

// A change sends the full terms, not only those that differ: leaving out securityDepositMinor on a
// lease with a deposit of 120000 sets it to 0. An absent contractReference keeps the stored one.
// Start date, unit, tenant and first-month proration have no key here, so this record cannot
// change them.
const std::vector<Field<LeaseUpdateInput>>& Record<LeaseUpdateInput>::fields() {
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

// The input is decoded with the same defaults as a lease entered by hand, so a row without dueDay
// gets 5. The deposit and its payment are separate optional keys, and this list does not check
// that a payment comes with a deposit.
const std::vector<Field<ImportLeaseRow>>& Record<ImportLeaseRow>::fields() {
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

// An absent cancellations key gives an empty list, so a lease end that reverses no charge may
// leave it out. The end date has no default and must be sent.
const std::vector<Field<EndLeaseInput>>& Record<EndLeaseInput>::fields() {
  using R = EndLeaseInput;
  static const std::vector<Field<R>> f = {
      req("leaseId", &R::lease_id),
      req("endedOn", &R::ended_on),
      def("cancellations", &R::cancellations, std::vector<ChargeCancellation>{}),
  };
  return f;
}

// Unlike the end of a lease, this takes a reason and no date.
const std::vector<Field<CancelLeaseInput>>& Record<CancelLeaseInput>::fields() {
  using R = CancelLeaseInput;
  static const std::vector<Field<R>> f = {
      req("leaseId", &R::lease_id),
      req("reason", &R::reason),
      def("cancellations", &R::cancellations, std::vector<ChargeCancellation>{}),
  };
  return f;
}

// Both parts are required even when one is 0: a deposit of 100000 may go out as 70000 refunded and
// 30000 withheld. The method is optional here because it is needed only for a refund, a rule this
// list does not enforce. Without advanceMinor, the advance counts as 0.
const std::vector<Field<SettleDepositInput>>& Record<SettleDepositInput>::fields() {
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

}  // namespace qm::wire
