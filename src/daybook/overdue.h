// The overdue status of open charges, judged against a date.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace qm {

// Checks `as_of` ("INVALID_DATE:asOf"), then, on the connection as it is (no transaction of its
// own): every "due" or "partially_paid" charge due before `as_of` becomes "overdue"; every
// "overdue" charge due on or after it goes back to "partially_paid" when something was paid,
// else "due"; both set `updated_at`. Answers the number of charges changed. "draft", "paid" and
// "cancelled" charges are never touched.
Result<int64_t> refresh_overdue_charges(sqlite3* db, std::string_view as_of);

}  // namespace qm
