// Sums of the journal's lines of the roles its month totals keep (the treasury, the deposits held,
// the tenants' advances and receivables, the operating revenue and expenses) over a span of dates:
// the whole months from the month totals, the days of a month the span covers in part from the
// lines.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qm {

// The roles whose lines the month totals keep; first the balance roles.
inline constexpr std::string_view kMonthTotalRoles[] = {
    "cash", "bank", "mobile_money", "security_deposit_liability", "tenant_prepayment", "tenant_receivable",
    "rent_revenue", "late_fee_revenue", "other_revenue", "expense_maintenance", "expense_utilities",
    "expense_insurance", "expense_property_tax", "expense_management_fees", "expense_bank_fees", "expense_other",
    "bad_debt_expense"};
inline constexpr size_t kBalanceRoleCount = 6;

// One sum of lines of one role, owner, property and, for the receivables, lease (each none when
// the lines have none).
struct RoleBalance {
  std::string role;
  std::optional<std::string> owner_id;  // the owner the lines count for (only with an owner asked)
  std::optional<std::string> property_id;
  std::optional<std::string> lease_id;
  int64_t debit_minor = 0;
  int64_t credit_minor = 0;
  // The earliest of the lines' entry date, writing time and entry row ("YYYY-MM-DD", the
  // timestamp, 20 digits), in that order.
  std::string first_key;
};

// `total` += `v`, refused as the engine's sum() refuses a total past the signed 64-bit range.
Status add_checked(int64_t& total, int64_t v);

// Calls `each` with the sums of the lines of `roles` (roles of the month totals, whatever else is
// ignored) in `currency` dated from `from` (none: since the first line) to `through`, both
// canonical dates. One role, property and lease can come several times (a month, a day): their
// sums add up. With `owner_id`, only the lines of that owner come (the entry's stored owner, else
// the owner of its property on its date, else the organization's own owner), each sum naming it;
// without, `owner_id` of every sum is none.
Status for_each_role_sum(sqlite3* db, std::string_view currency, const std::vector<std::string_view>& roles,
                         const std::optional<std::string>& from, const std::string& through,
                         const std::optional<std::string>& owner_id,
                         const std::function<Status(const RoleBalance&)>& each);

}  // namespace qm
