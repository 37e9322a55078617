// Everything that happened on one civil date: receipts, reversals, expenses and charges due,
// optionally restricted to the properties one owner held on the date of each operation.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wire/wire.h"

namespace qm {

// One payment received on the day, reversed or not. It is filled by position, and two neighbouring
// strings swapped here would still compile.
struct DayReceipt {
  std::string id, currency, method;
  int64_t amount_minor = 0;
  std::string received_on;
  // reversed_on is the date of the payment's reversal, none without one; tenant_name is none when
  // there is no tenant or both names are blank.
  std::optional<std::string> receipt_number, reference, reversed_on, tenant_name;
  std::string property_name;
  std::optional<std::string> unit_label;
};

// One reversal, with the currency, method, receipt number and tenant of its payment.
struct DayReversal {
  std::string id, payment_id, currency, method;
  // The amount of the reversal row, not that of the payment.
  int64_t amount_minor = 0;
  // occurred_on is the date that puts the reversal in the list; received_on is the payment's own
  // date and can be another day.
  std::string occurred_on, reason, received_on;
  std::optional<std::string> receipt_number, tenant_name;
  std::string property_name;
};

// One expense that is not voided. It qualifies by its incurred or its paid date, and comes once
// when both are the day asked for.
struct DayExpense {
  std::string id, currency;
  int64_t amount_minor = 0;
  std::string incurred_on;
  // An expense without a paid date is found by its incurred date alone.
  std::optional<std::string> paid_on, paid_with;
  std::string category, description;
  std::optional<std::string> vendor;
  std::string property_name;
};

struct DayCharge {
  std::string id, currency;
  // What is still open is the first less the second: 50000 charged and 20000 paid leave 30000.
  int64_t amount_minor = 0, amount_paid_minor = 0;
  std::string due_date, category, description, status;
  // Found through the charge's lease, so a charge without a lease has none.
  std::optional<std::string> tenant_name;
  std::string property_name;
  std::optional<std::string> unit_label;
};

// An empty list means that nothing matched the day and owner, since a failed read returns an error
// instead.
struct DayOperations {
  std::string date;
  std::vector<DayReceipt> receipts;
  std::vector<DayReversal> reversals;
  std::vector<DayExpense> expenses;
  std::vector<DayCharge> charges;
};

// The four lists of `date` (a canonical civil date), all owners when `owner_id` is none. The
// answer's `date` member is left to the caller.
Result<DayOperations> load_day_operations(sqlite3* db, std::string_view date, const std::optional<std::string>& owner_id);

}  // namespace qm

namespace qm::wire {

// Ties each wire name to a member through a member pointer, so a renamed member fails to compile.
// A member added to the struct but not listed here compiles and is missing from the fields.
template <>
struct Record<DayReceipt> {
  static constexpr std::string_view name = "DayReceipt";
  static const std::vector<Field<DayReceipt>>& fields() {
    using R = DayReceipt;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("currency", &R::currency),
        out("method", &R::method),
        out("amountMinor", &R::amount_minor),
        out("receivedOn", &R::received_on),
        opt("receiptNumber", &R::receipt_number),
        opt("reference", &R::reference),
        opt("reversedOn", &R::reversed_on),
        opt("tenantName", &R::tenant_name),
        out("propertyName", &R::property_name),
        opt("unitLabel", &R::unit_label),
    };
    return f;
  }
};

template <>
struct Record<DayReversal> {
  static constexpr std::string_view name = "DayReversal";
  static const std::vector<Field<DayReversal>>& fields() {
    using R = DayReversal;
    // The std::optional members are listed with opt, the others with out.
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("paymentId", &R::payment_id),
        out("currency", &R::currency),
        out("method", &R::method),
        out("amountMinor", &R::amount_minor),
        out("occurredOn", &R::occurred_on),
        out("reason", &R::reason),
        out("receivedOn", &R::received_on),
        opt("receiptNumber", &R::receipt_number),
        opt("tenantName", &R::tenant_name),
        out("propertyName", &R::property_name),
    };
    return f;
  }
};

template <>
struct Record<DayExpense> {
  static constexpr std::string_view name = "DayExpense";
  static const std::vector<Field<DayExpense>>& fields() {
    using R = DayExpense;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("currency", &R::currency),
        out("amountMinor", &R::amount_minor),
        out("incurredOn", &R::incurred_on),
        opt("paidOn", &R::paid_on),
        opt("paidWith", &R::paid_with),
        out("category", &R::category),
        out("description", &R::description),
        opt("vendor", &R::vendor),
        out("propertyName", &R::property_name),
    };
    return f;
  }
};

template <>
struct Record<DayCharge> {
  static constexpr std::string_view name = "DayCharge";
  static const std::vector<Field<DayCharge>>& fields() {
    using R = DayCharge;
    // The wire names are separate strings: renaming a member leaves them as they are, while
    // changing one changes what readers of the record see.
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("currency", &R::currency),
        out("amountMinor", &R::amount_minor),
        out("amountPaidMinor", &R::amount_paid_minor),
        out("dueDate", &R::due_date),
        out("category", &R::category),
        out("description", &R::description),
        out("status", &R::status),
        opt("tenantName", &R::tenant_name),
        out("propertyName", &R::property_name),
        opt("unitLabel", &R::unit_label),
    };
    return f;
  }
};

// Kept below the records of the four row types, because a specialization must be declared before
// the first use that would instantiate it.
template <>
struct Record<DayOperations> {
  static constexpr std::string_view name = "DayOperations";
  static const std::vector<Field<DayOperations>>& fields() {
    using R = DayOperations;
    static const std::vector<Field<R>> f = {
        out("date", &R::date),         out("receipts", &R::receipts), out("reversals", &R::reversals),
        out("expenses", &R::expenses), out("charges", &R::charges),
    };
    return f;
  }
};

}  // namespace qm::wire
