// Expenses: the costs of a property, paid at once or owed to a supplier, each written with its
// journal entry. An expense is never edited; only a closing's management fee is ever voided.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "storage/sqlite.h"
#include "wire/records/expenses.h"
#include "wire/records/payments.h"
#include "wire/wire.h"

namespace qm {

struct Expense {
  std::string id;
  std::string organization_id;
  std::string property_id;
  std::optional<std::string> unit_id;
  std::string category;
  std::optional<std::string> vendor;
  std::string description;
  std::string currency;
  int64_t amount_minor = 0;
  std::string incurred_on;
  std::optional<std::string> paid_on;
  std::optional<std::string> paid_with;
  std::optional<std::string> reference;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> voided_at;
};

// Debit minus credit over the expense roles ("expense_…" and "interest_expense").
int64_t expense_debit_minor(const std::vector<JournalLineDraft>& lines);
Expense read_expense_row(const sql::Statement& row);
Result<Expense> expense_by_id(sqlite3* db, std::string_view id);
// Records one expense with its entry and audit event inside the caller's transaction; answers its id.
Result<std::string> record_expense_tx(sqlite3* db, const ExpenseDraft& expense, const JournalEntryDraft& entry);
// The expenses not voided matching `filter`, latest incurred first (500 when no limit; 1 … 5,000).
Result<std::vector<Expense>> list_expenses(sqlite3* db, const PaymentFilter& filter);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<Expense> {
  static constexpr std::string_view name = "Expense";
  static const std::vector<Field<Expense>>& fields() {
    using R = Expense;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("organizationId", &R::organization_id),
        out("propertyId", &R::property_id),
        opt("unitId", &R::unit_id),
        out("category", &R::category),
        opt("vendor", &R::vendor),
        out("description", &R::description),
        out("currency", &R::currency),
        out("amountMinor", &R::amount_minor),
        out("incurredOn", &R::incurred_on),
        opt("paidOn", &R::paid_on),
        opt("paidWith", &R::paid_with),
        opt("reference", &R::reference),
        out("createdAt", &R::created_at),
        out("updatedAt", &R::updated_at),
        opt("voidedAt", &R::voided_at),
    };
    return f;
  }
};

}  // namespace qm::wire
