// Named counters: gap-free sequences kept in the table `counters` (payment receipts, rent
// receipts, lease contract references). A number is taken inside the caller's transaction, so a
// rolled-back operation gives its number back.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace qm {

// The counter names in use.
inline constexpr std::string_view kReceiptNumberCounter = "receipt_number";
inline constexpr std::string_view kRentReceiptNumberCounter = "rent_receipt_number";
inline constexpr std::string_view kLeaseReferenceCounter = "lease_reference";

// Creates the row `name` at 0 when it does not exist yet; an existing row is left as it is.
Status ensure_counter(sqlite3* db, std::string_view name);
// Takes the next number of `name`: increments the row and reads the new value back. A missing
// row is a Sqlite error.
Result<int64_t> next_counter_value(sqlite3* db, std::string_view name);
// As next_counter_value, the row first raised to `highest_used` when it is below: the number
// taken is then above every number already given out elsewhere.
Result<int64_t> next_counter_value_above(sqlite3* db, std::string_view name, int64_t highest_used);
// The number the next next_counter_value would take, without taking it. A missing row is a
// Sqlite error.
Result<int64_t> peek_counter_value(sqlite3* db, std::string_view name);

}  // namespace qm
