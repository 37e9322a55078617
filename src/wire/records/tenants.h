// Wire records of a tenant's identity and personal details, of a tenant row of a spreadsheet
// import, of a stored tenant as answered, and of a tenant's facts (its payment history).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/wire.h"

namespace qm {

struct TenantInput {
  std::string last_name;   // refused blank by the tenant commands
  std::string first_name;  // refused blank by the tenant commands
  std::optional<std::string> email;
  std::optional<std::string> phone_e164;  // international form, checked by the tenant commands
  std::optional<std::string> notes;
};

// A tenant's optional personal details, every one of them none when absent.
struct TenantDetails {
  std::optional<std::string> profession;
  std::optional<std::string> employer;
  std::optional<std::string> emergency_contact_name;
  std::optional<std::string> emergency_contact_phone;
  std::optional<std::string> emergency_contact_relation;
  std::optional<std::string> guarantor_name;
  std::optional<std::string> guarantor_phone;
  std::optional<std::string> guarantor_address;
  std::optional<std::string> id_document_type;
  std::optional<std::string> id_document_number;
};

struct ImportTenantRow {
  int64_t line = 0;  // line of the row in the imported file
  TenantInput input;
  std::optional<TenantDetails> details;
};


// A stored tenant as every tenant command answers it; every key is always written.
struct Tenant {
  std::string id;
  std::string organization_id;
  std::string last_name;
  std::string first_name;
  std::optional<std::string> email;
  std::optional<std::string> phone_e164;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> archived_at;
  TenantDetails details;  // the ten detail columns, written as keys of the tenant itself
};

// One lease of a tenant, with its unit and property.
struct TenantLeaseFact {
  std::string id;
  std::string property_id;
  std::string property_name;
  std::string unit_id;
  std::string unit_label;
  std::string currency;  // the property's
  std::string status;    // "active", "ended" or "cancelled"
  std::string starts_on;
  std::optional<std::string> ends_on;
  std::optional<std::string> ended_at;
  int64_t monthly_rent_minor = 0;
  int64_t security_deposit_minor = 0;
};

// One charge of a tenant's leases (never a draft or a cancelled one).
struct TenantChargeFact {
  std::string id;
  std::optional<std::string> lease_id;
  std::string property_id;
  std::optional<std::string> unit_id;
  std::string category;
  std::string description;
  std::string currency;
  int64_t amount_minor = 0;
  std::string due_date;
  std::optional<std::string> period_start;
  std::optional<std::string> period_end;
  std::string status;
};

// One allocation of a payment to a charge of a tenant.
struct TenantAllocationFact {
  std::string charge_id;
  std::string payment_id;
  std::string received_on;
  int64_t amount_minor = 0;
  bool reversed = false;  // the payment is not confirmed, or a reversal names it
};

// One settlement of the deposit of a tenant's lease.
struct TenantDepositFact {
  std::string lease_id;
  int64_t collected_minor = 0;
  int64_t refunded_minor = 0;
  int64_t withheld_minor = 0;
  std::string settled_on;
};

// One receipt issued for a tenant; reprints under one number are one entry.
struct TenantDocumentFact {
  std::string id;
  std::string kind;  // "payment_receipt" or "rent_receipt"
  std::optional<std::string> number;
  std::string label;
  std::string file_path;
  std::optional<std::string> issued_on;
  std::string created_at;
  std::optional<std::string> payment_id;
  std::optional<std::string> charge_id;
};

// A charge of a tenant as the tenants list reads it: what the allocations of confirmed payments
// (not reversed, of a positive amount) paid on it, and the receipt date of the one that completed
// it, in the order of receipt then payment.
struct TenantChargeSummary {
  std::string id;
  std::optional<std::string> lease_id;
  std::string category;
  std::string currency;
  int64_t amount_minor = 0;
  std::string due_date;
  std::string status;
  int64_t paid_minor = 0;
  std::optional<std::string> settled_on;
};

// Rents of the tenants list paid in full, counted by the days from their due date to the
// payment that completed them (negative when early).
struct TenantSettledRents {
  int64_t days_late = 0;
  int64_t count = 0;
};

// The facts of a tenant for the tenants list: the charges come with what was paid on them, in
// place of their allocations, and without the texts the list does not show. Rents paid in full
// and due on or before the day the caller names are counted in `settled_rents` instead of listed.
struct TenantListFacts {
  std::string tenant_id;
  std::vector<TenantLeaseFact> leases;
  std::vector<TenantChargeSummary> charges;
  std::vector<TenantDepositFact> deposit_settlements;
  std::vector<TenantDocumentFact> documents;  // always empty: receipts are read for one tenant only
  int64_t other_owner_lease_count = 0;
  std::vector<TenantSettledRents> settled_rents;
};

struct TenantFacts {
  std::string tenant_id;
  std::vector<TenantLeaseFact> leases;
  std::vector<TenantChargeFact> charges;
  std::vector<TenantAllocationFact> allocations;
  std::vector<TenantDepositFact> deposit_settlements;
  std::vector<TenantDocumentFact> documents;
  int64_t other_owner_lease_count = 0;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<TenantInput> {
  static constexpr std::string_view name = "TenantInput";
  static const std::vector<Field<TenantInput>>& fields();
};

template <>
struct Record<TenantDetails> {
  static constexpr std::string_view name = "TenantDetails";
  static const std::vector<Field<TenantDetails>>& fields();
};

template <>
struct Record<ImportTenantRow> {
  static constexpr std::string_view name = "ImportTenantRow";
  static const std::vector<Field<ImportTenantRow>>& fields();
};

template <>
struct Record<Tenant> {
  static constexpr std::string_view name = "Tenant";
  static const std::vector<Field<Tenant>>& fields();
};

template <>
struct Record<TenantLeaseFact> {
  static constexpr std::string_view name = "TenantLeaseFact";
  static const std::vector<Field<TenantLeaseFact>>& fields();
};

template <>
struct Record<TenantChargeFact> {
  static constexpr std::string_view name = "TenantChargeFact";
  static const std::vector<Field<TenantChargeFact>>& fields();
};

template <>
struct Record<TenantAllocationFact> {
  static constexpr std::string_view name = "TenantAllocationFact";
  static const std::vector<Field<TenantAllocationFact>>& fields();
};

template <>
struct Record<TenantDepositFact> {
  static constexpr std::string_view name = "TenantDepositFact";
  static const std::vector<Field<TenantDepositFact>>& fields();
};

template <>
struct Record<TenantDocumentFact> {
  static constexpr std::string_view name = "TenantDocumentFact";
  static const std::vector<Field<TenantDocumentFact>>& fields();
};

template <>
struct Record<TenantFacts> {
  static constexpr std::string_view name = "TenantFacts";
  static const std::vector<Field<TenantFacts>>& fields();
};

template <>
struct Record<TenantChargeSummary> {
  static constexpr std::string_view name = "TenantChargeSummary";
  static const std::vector<Field<TenantChargeSummary>>& fields();
};

template <>
struct Record<TenantSettledRents> {
  static constexpr std::string_view name = "TenantSettledRents";
  static const std::vector<Field<TenantSettledRents>>& fields();
};

template <>
struct Record<TenantListFacts> {
  static constexpr std::string_view name = "TenantListFacts";
  static const std::vector<Field<TenantListFacts>>& fields();
};

}  // namespace qm::wire
