// Wire records of a new payment with its allocations, and of a payment row of a spreadsheet import.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/records/journal.h"
#include "wire/wire.h"

namespace qm {

// The part of a payment given to one charge.
struct AllocationLine {
  std::string charge_id;
  int64_t amount_minor = 0;
};

struct PaymentDraft {
  std::string property_id;
  std::optional<std::string> unit_id;
  std::optional<std::string> lease_id;
  std::optional<std::string> tenant_id;
  std::string method;
  std::string currency;
  int64_t amount_minor = 0;
  std::string received_on;  // "YYYY-MM-DD"
  std::optional<std::string> reference;
  std::optional<std::string> notes;
  std::optional<std::string> idempotency_key;  // none: derived from the payment's values
};

struct ImportPaymentRow {
  int64_t line = 0;  // line of the row in the imported file
  PaymentDraft payment;
  std::vector<AllocationLine> allocations;
  int64_t prepayment_minor = 0;  // the part that no allocation takes
  JournalEntryDraft entry;
};


// The argument of record_payment: the payment, its allocations, the prepayment and its entry.
struct RecordPaymentInput {
  PaymentDraft payment;
  std::vector<AllocationLine> allocations;
  int64_t prepayment_minor = 0;
  JournalEntryDraft entry;
  std::optional<std::string> as_of;  // none: today in the organization's time zone
};

// The argument of reverse_payment.
struct ReversePaymentInput {
  std::string payment_id;
  std::string reason;
  std::string occurred_on;
  JournalEntryDraft entry;
  std::optional<std::string> as_of;
};

// The conditions of a payment (or expense) listing; every key optional.
struct PaymentFilter {
  std::optional<std::string> property_id;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<int64_t> limit;
  std::optional<std::string> owner_id;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<AllocationLine> {
  static constexpr std::string_view name = "AllocationLine";
  static const std::vector<Field<AllocationLine>>& fields() {
    using R = AllocationLine;
    static const std::vector<Field<R>> f = {
        req("chargeId", &R::charge_id),
        req("amountMinor", &R::amount_minor),
    };
    return f;
  }
};

template <>
struct Record<PaymentDraft> {
  static constexpr std::string_view name = "PaymentDraft";
  static const std::vector<Field<PaymentDraft>>& fields() {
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
};

template <>
struct Record<ImportPaymentRow> {
  static constexpr std::string_view name = "ImportPaymentRow";
  static const std::vector<Field<ImportPaymentRow>>& fields() {
    using R = ImportPaymentRow;
    static const std::vector<Field<R>> f = {
        req("line", &R::line),
        req("payment", &R::payment),
        def("allocations", &R::allocations, std::vector<AllocationLine>{}),
        def("prepaymentMinor", &R::prepayment_minor, 0),
        req("entry", &R::entry),
    };
    return f;
  }
};

template <>
struct Record<RecordPaymentInput> {
  static constexpr std::string_view name = "RecordPaymentInput";
  static const std::vector<Field<RecordPaymentInput>>& fields() {
    using R = RecordPaymentInput;
    static const std::vector<Field<R>> f = {
        req("payment", &R::payment),
        def("allocations", &R::allocations, std::vector<AllocationLine>{}),
        def("prepaymentMinor", &R::prepayment_minor, 0),
        req("entry", &R::entry),
        opt("asOf", &R::as_of),
    };
    return f;
  }
};

template <>
struct Record<ReversePaymentInput> {
  static constexpr std::string_view name = "ReversePaymentInput";
  static const std::vector<Field<ReversePaymentInput>>& fields() {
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
};

template <>
struct Record<PaymentFilter> {
  static constexpr std::string_view name = "PaymentFilter";
  static const std::vector<Field<PaymentFilter>>& fields() {
    using R = PaymentFilter;
    static const std::vector<Field<R>> f = {
        opt("propertyId", &R::property_id),
        opt("from", &R::from),
        opt("to", &R::to),
        opt("limit", &R::limit),
        opt("ownerId", &R::owner_id),
    };
    return f;
  }
};

}  // namespace qm::wire
