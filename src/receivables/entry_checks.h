// What the receivables check of the journal entries sent with their writes.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "wire/records/journal.h"

namespace qm {

// Credit minus debit over the lines of one role; none when the sum leaves the 64-bit range
// (such an entry can never match an amount).
inline std::optional<int64_t> credited_minor(const std::vector<JournalLineDraft>& lines, std::string_view role) {
  int64_t sum = 0;
  for (const auto& l : lines) {
    if (l.role != role) continue;
    int64_t next = 0;
    if (__builtin_add_overflow(sum, l.credit_minor, &next) || __builtin_sub_overflow(next, l.debit_minor, &sum))
      return std::nullopt;
  }
  return sum;
}

}  // namespace qm
