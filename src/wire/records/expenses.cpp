// The members of the wire records declared in expenses.h.
#include "wire/records/expenses.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

const std::vector<Field<ExpenseDraft>>& Record<ExpenseDraft>::fields() {
  using R = ExpenseDraft;
  // `paidOn` and `paidWith` are two separate optional keys. That they are given together is a rule
  // between members, which a table of single fields does not express.
  static const std::vector<Field<R>> f = {
      req("propertyId", &R::property_id),
      opt("unitId", &R::unit_id),
      req("category", &R::category),
      opt("vendor", &R::vendor),
      req("description", &R::description),
      req("currency", &R::currency),
      req("amountMinor", &R::amount_minor),
      req("incurredOn", &R::incurred_on),
      opt("paidOn", &R::paid_on),
      opt("paidWith", &R::paid_with),
      opt("reference", &R::reference),
  };
  return f;
}

const std::vector<Field<ImportExpenseRow>>& Record<ImportExpenseRow>::fields() {
  using R = ImportExpenseRow;
  // `entry` is required beside the expense, and the expense keeps its own optional keys one level
  // down, as in `expense.paidOn`.
  static const std::vector<Field<R>> f = {
      req("line", &R::line),
      req("expense", &R::expense),
      req("entry", &R::entry),
  };
  return f;
}

const std::vector<Field<RecordExpenseInput>>& Record<RecordExpenseInput>::fields() {
  using R = RecordExpenseInput;
  // The same two keys as an import row, without `line`, since this expense does not come from a
  // file.
  static const std::vector<Field<R>> f = {
      req("expense", &R::expense),
      req("entry", &R::entry),
  };
  return f;
}

}  // namespace qm::wire
