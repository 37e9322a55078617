// The texts of the many rows a list reads, kept one after another in one buffer: a row's text
// costs no allocation of its own and is held as its place there (a `Span`), which stays good as
// the buffer grows and moves as a plain value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/sqlite.h"

namespace qm::sql {

// Column `col` of the current row as text, without a copy (NULL: empty); good until the next step.
inline std::string_view column_view(const Statement& row, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row.get(), col));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(row.get(), col))) : std::string_view();
}

class RowTexts {
 public:
  struct Span {
    static constexpr size_t kNull = SIZE_MAX;
    size_t at = kNull, size = 0;
    bool null() const { return at == kNull; }
  };

  Span add(std::string_view s) {
    Span span{bytes_.size(), s.size()};
    bytes_.append(s);
    return span;
  }
  // Column `col` of `row` as text; a NULL is kept as a null span (read back as empty).
  Span add(const Statement& row, int col) {
    if (row.is_null(col)) return {};
    return add(column_view(row, col));
  }
  std::string_view operator[](Span s) const {
    return s.null() ? std::string_view() : std::string_view(bytes_).substr(s.at, s.size);
  }
  std::optional<std::string> opt(Span s) const {
    return s.null() ? std::nullopt : std::optional<std::string>(std::string((*this)[s]));
  }

 private:
  std::string bytes_;
};

}  // namespace qm::sql
