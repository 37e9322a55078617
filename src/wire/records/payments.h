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
  static const std::vector<Field<AllocationLine>>& fields();
};

template <>
struct Record<PaymentDraft> {
  static constexpr std::string_view name = "PaymentDraft";
  static const std::vector<Field<PaymentDraft>>& fields();
};

template <>
struct Record<ImportPaymentRow> {
  static constexpr std::string_view name = "ImportPaymentRow";
  static const std::vector<Field<ImportPaymentRow>>& fields();
};

template <>
struct Record<RecordPaymentInput> {
  static constexpr std::string_view name = "RecordPaymentInput";
  static const std::vector<Field<RecordPaymentInput>>& fields();
};

template <>
struct Record<ReversePaymentInput> {
  static constexpr std::string_view name = "ReversePaymentInput";
  static const std::vector<Field<ReversePaymentInput>>& fields();
};

template <>
struct Record<PaymentFilter> {
  static constexpr std::string_view name = "PaymentFilter";
  static const std::vector<Field<PaymentFilter>>& fields();
};

}  // namespace qm::wire
