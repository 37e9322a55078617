// The members of the wire records declared in payments.h.
#include "wire/records/payments.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

// Maps the wire keys of payments, from the allocation line up to the records that carry a payment
// together with its allocations and journal entry. The imported row and the single recording share
// the same payment and allocation types, so a key changed in those inner tables affects both
// paths.
const std::vector<Field<AllocationLine>>& Record<AllocationLine>::fields() {
  using R = AllocationLine;
  static const std::vector<Field<R>> f = {
      req("chargeId", &R::charge_id),
      req("amountMinor", &R::amount_minor),
  };
  return f;
}

const std::vector<Field<PaymentDraft>>& Record<PaymentDraft>::fields() {
  using R = PaymentDraft;
  static const std::vector<Field<R>> f = {
      req("propertyId", &R::property_id),
      opt("unitId", &R::unit_id),
      opt("leaseId", &R::lease_id),
      opt("tenantId", &R::tenant_id),
      req("method", &R::method),
      req("currency", &R::currency),
      req("amountMinor", &R::amount_minor),
      req("receivedOn", &R::received_on),
      opt("reference", &R::reference),
      opt("notes", &R::notes),
      opt("idempotencyKey", &R::idempotency_key),
  };
  return f;
}

const std::vector<Field<ImportPaymentRow>>& Record<ImportPaymentRow>::fields() {
  using R = ImportPaymentRow;
  // Without allocations the list is empty, and without a prepayment the amount is 0. As an
  // example, a payment of 100000 with allocations of 60000 and 30000 leaves a prepayment of 10000,
  // all in minor units.
  static const std::vector<Field<R>> f = {
      req("line", &R::line),
      req("payment", &R::payment),
      def("allocations", &R::allocations, std::vector<AllocationLine>{}),
      def("prepaymentMinor", &R::prepayment_minor, 0),
      req("entry", &R::entry),
  };
  return f;
}

const std::vector<Field<RecordPaymentInput>>& Record<RecordPaymentInput>::fields() {
  using R = RecordPaymentInput;
  // Keep the four shared keys in step with the import row, which adds a line number where this
  // record adds the optional asOf.
  static const std::vector<Field<R>> f = {
      req("payment", &R::payment),
      def("allocations", &R::allocations, std::vector<AllocationLine>{}),
      def("prepaymentMinor", &R::prepayment_minor, 0),
      req("entry", &R::entry),
      opt("asOf", &R::as_of),
  };
  return f;
}

const std::vector<Field<ReversePaymentInput>>& Record<ReversePaymentInput>::fields() {
  using R = ReversePaymentInput;
  static const std::vector<Field<R>> f = {
      req("paymentId", &R::payment_id),
      req("reason", &R::reason),
      req("occurredOn", &R::occurred_on),
      req("entry", &R::entry),
      opt("asOf", &R::as_of),
  };
  return f;
}

const std::vector<Field<PaymentFilter>>& Record<PaymentFilter>::fields() {
  using R = PaymentFilter;
  // An empty object is a valid filter, because no key is required.
  static const std::vector<Field<R>> f = {
      opt("propertyId", &R::property_id),
      opt("from", &R::from),
      opt("to", &R::to),
      opt("limit", &R::limit),
      opt("ownerId", &R::owner_id),
  };
  return f;
}

}  // namespace qm::wire
