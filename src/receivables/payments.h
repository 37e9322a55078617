// Payments: money received for a property, split into allocations to open charges and a
// prepayment, numbered from one gap-free receipt sequence, guarded by an idempotency key, and
// written with its journal entry. A payment is never edited or deleted; it is reversed whole.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "storage/sqlite.h"
#include "wire/records/payments.h"
#include "wire/wire.h"

namespace qm {

struct PaymentReversal {
  std::string id;
  std::string payment_id;
  int64_t amount_minor = 0;
  std::string reason;
  std::string occurred_on;
  std::string created_at;
};

// A stored payment with its allocations and its reversal.
struct Payment {
  std::string id;
  std::string organization_id;
  std::string property_id;
  std::optional<std::string> unit_id;
  std::optional<std::string> lease_id;
  std::optional<std::string> tenant_id;
  std::string method;
  std::string currency;
  int64_t amount_minor = 0;
  int64_t prepayment_minor = 0;
  std::string received_on;
  std::optional<std::string> reference;
  std::optional<std::string> notes;
  std::optional<std::string> receipt_number;
  std::string status;
  std::string created_at;
  std::vector<AllocationLine> allocations;  // chosen when the payment was recorded
  std::optional<PaymentReversal> reversal;
  // The parts of its advance applied since to charges that fell due later, in the order applied.
  std::vector<AllocationLine> advance_applied;
  // The part of its advance that deposit settlements refunded to the tenant (for a reversed
  // payment: the part its reversal took back as a charge of the lease).
  int64_t advance_refunded_minor = 0;
};

// The key that identifies a payment: the given key when it is not empty, else the SHA-256 (hex)
// of "propertyId|unitId|amountMinor|currency|receivedOn|reference|notes".
std::string payment_fingerprint(const std::optional<std::string>& key, const PaymentDraft& p);
Result<std::optional<std::string>> payment_id_by_idempotency_key(sqlite3* db, std::string_view key);
// "REC-<year>-<n, six digits at least>", the counter advanced inside the caller's transaction.
Result<std::string> next_receipt_number(sqlite3* db, std::string_view year);
// Debit minus credit over the treasury lines ("cash", "bank", "mobile_money").
int64_t treasury_inflow_minor(const std::vector<JournalLineDraft>& lines);

// The payment of a row of `SELECT * FROM payments …`, without its links.
Payment read_payment_row(const sql::Statement& row);
// Adds to each payment its allocations (insertion order), its reversal and the parts of its
// advance applied since.
Status load_payment_links(sqlite3* db, std::vector<Payment>& payments);
// The payment `id` with its links; NOT_FOUND:payment when there is none.
Result<Payment> payment_by_id(sqlite3* db, std::string_view id);

// Records one payment inside the caller's transaction (never commits).
Result<Payment> record_payment_tx(sqlite3* db, const RecordPaymentInput& in);
// Reverses one confirmed payment with its entry, in one transaction of its own.
Result<Payment> reverse_payment(sqlite3* db, const ReversePaymentInput& in);
// The payments matching `filter`, latest received first (500 when no limit; 1 … 50,000).
Result<std::vector<Payment>> list_payments(sqlite3* db, const PaymentFilter& filter);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<PaymentReversal> {
  static constexpr std::string_view name = "PaymentReversal";
  static const std::vector<Field<PaymentReversal>>& fields() {
    using R = PaymentReversal;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("paymentId", &R::payment_id),
        out("amountMinor", &R::amount_minor),
        out("reason", &R::reason),
        out("occurredOn", &R::occurred_on),
        out("createdAt", &R::created_at),
    };
    return f;
  }
};

template <>
struct Record<Payment> {
  static constexpr std::string_view name = "Payment";
  static const std::vector<Field<Payment>>& fields() {
    using R = Payment;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("organizationId", &R::organization_id),
        out("propertyId", &R::property_id),
        opt("unitId", &R::unit_id),
        opt("leaseId", &R::lease_id),
        opt("tenantId", &R::tenant_id),
        out("method", &R::method),
        out("currency", &R::currency),
        out("amountMinor", &R::amount_minor),
        out("prepaymentMinor", &R::prepayment_minor),
        out("receivedOn", &R::received_on),
        opt("reference", &R::reference),
        opt("notes", &R::notes),
        opt("receiptNumber", &R::receipt_number),
        out("status", &R::status),
        out("createdAt", &R::created_at),
        out("allocations", &R::allocations),
        opt("reversal", &R::reversal),
        out("advanceApplied", &R::advance_applied),
        out("advanceRefundedMinor", &R::advance_refunded_minor),
    };
    return f;
  }
};

}  // namespace qm::wire
