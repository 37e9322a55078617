// Charges, payments and expenses as the interface writes and reads them. Every write runs in one
// transaction with its journal entry and audit event.
#include "commands/receivables.h"

#include "daybook/overdue.h"
#include "receivables/charges.h"
#include "receivables/expenses.h"
#include "receivables/payments.h"
#include "storage/sqlite.h"

namespace qm::commands {

Answer cmd_insert_charges(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(items, call.required<std::vector<ChargeWithEntry>>("items"));
  QM_TRY(as_of, call.required<std::string>("asOf"));
  // The whole list is one transaction: if insert_charges_tx returns an error after writing two of
  // five charges, those two are undone as well.
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return insert_charges_tx(db, items, as_of); }); }));
}

Answer cmd_list_charges(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(filter, call.optional<ChargeFilter>("filter"));
  // An absent filter becomes a default-built ChargeFilter, so list_charges always receives a
  // filter.
  return answer(with_db(*state, [&](sqlite3* db) { return list_charges(db, filter.value_or(ChargeFilter{})); }));
}

// Calls cancel_charge on the bare connection, with no transaction opened here; cmd_reverse_payment
// follows the same pattern.
Answer cmd_cancel_charge(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<CancelChargeInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return cancel_charge(db, input); }));
}

Answer cmd_refresh_overdue_statuses(const Call& call) {
  QM_TRY(state, call.state());
  // The reference date comes from the caller, not from a clock read here, so the same date can be
  // given to cmd_insert_charges.
  QM_TRY(as_of, call.required<std::string>("asOf"));
  return answer(with_db(*state, [&](sqlite3* db) { return refresh_overdue_charges(db, as_of); }));
}


Answer cmd_record_payment(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<RecordPaymentInput>("input"));
  // An error from record_payment_tx undoes all it wrote for this payment.
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return record_payment_tx(db, input); }); }));
}

Answer cmd_reverse_payment(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<ReversePaymentInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return reverse_payment(db, input); }));
}

Answer cmd_list_payments(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(filter, call.optional<PaymentFilter>("filter"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_payments(db, filter.value_or(PaymentFilter{})); }));
}

Answer cmd_record_expense(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<RecordExpenseInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return sql::in_transaction(db, [&]() -> Result<Expense> {
      // record_expense_tx gives back only the new id, so the full record is read afterwards for
      // the reply. The read sits inside the transaction: if it fails, the expense just written is
      // undone too.
      auto id = record_expense_tx(db, input.expense, input.entry);
      if (!id) return fail(id.error());
      return expense_by_id(db, *id);
    });
  }));
}

Answer cmd_list_expenses(const Call& call) {
  QM_TRY(state, call.state());
  // Expenses are filtered with the payments' filter type, so a change to PaymentFilter affects
  // both lists.
  QM_TRY(filter, call.optional<PaymentFilter>("filter"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_expenses(db, filter.value_or(PaymentFilter{})); }));
}

}  // namespace qm::commands
