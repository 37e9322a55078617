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
  static const std::vector<Field<LeaseInput>>& fields();
};

template <>
struct Record<Lease> {
  static constexpr std::string_view name = "Lease";
  static const std::vector<Field<Lease>>& fields();
};

template <>
struct Record<LeaseUpdateInput> {
  static constexpr std::string_view name = "LeaseUpdateInput";
  static const std::vector<Field<LeaseUpdateInput>>& fields();
};

template <>
struct Record<ImportLeaseRow> {
  static constexpr std::string_view name = "ImportLeaseRow";
  static const std::vector<Field<ImportLeaseRow>>& fields();
};

template <>
struct Record<EndLeaseInput> {
  static constexpr std::string_view name = "EndLeaseInput";
  static const std::vector<Field<EndLeaseInput>>& fields();
};

template <>
struct Record<CancelLeaseInput> {
  static constexpr std::string_view name = "CancelLeaseInput";
  static const std::vector<Field<CancelLeaseInput>>& fields();
};

template <>
struct Record<SettleDepositInput> {
  static constexpr std::string_view name = "SettleDepositInput";
  static const std::vector<Field<SettleDepositInput>>& fields();
};

}  // namespace qm::wire
