// The dashboard's headline figures: per currency, for one period, an as-of date and optionally
// one owner, fourteen sums over the stored charges, payments, expenses, deposit settlements and
// journal lines. Nothing is converted between currencies.
#pragma once
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wire/records/journal.h"

namespace qm {

// The figures of every currency in use (the currencies of the properties that are not archived,
// those of the owner's properties when an owner is given, and those of every journal entry),
// ascending by code.
//
// In order: the three dates ("INVALID_DATE:start", "…:end", "…:asOf"); the overdue refresh of
// the charges for today in the organization's time zone (committed at once; the caller's
// `as_of` never rewrites stored statuses); the organization ("NOT_FOUND:organization"); then
// the sums, which only read.
Result<std::vector<DashboardSummary>> dashboard_summary(sqlite3* db, const PeriodInput& period,
                                                        std::string_view as_of,
                                                        const std::optional<std::string>& owner_id);

// The share of `expected` that is settled, as a percentage with one decimal (halves away from
// zero); 0 when nothing is expected.
double collection_rate(int64_t settled, int64_t expected);

}  // namespace qm
