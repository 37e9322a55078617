// The texts of the many rows a list reads, kept one after another in one buffer: a row's text
// costs no allocation of its own and is held as its place there (a `Span`), which stays good as
// the buffer grows and moves as a plain value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <functional>
#include <string_view>
#include <vector>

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

// The places 0, 1, 2, ... of keys kept elsewhere, found again by key through one open-addressed
// table of their hashes. A key is its bytes and a kind that keeps keys of other kinds apart (a
// blob and a text of the same bytes); of equal keys the first placed is found. `key_of(i)` answers
// the key at place i, for placing and for finding alike.
class TextPlaces {
 public:
  struct Key {
    int kind = 0;
    std::string_view bytes;
    bool operator==(const Key&) const = default;
  };

  template <class KeyOf>
  void place(size_t count, const KeyOf& key_of) {
    size_t size = 16;
    while (size < count * 2) size *= 2;
    mask_ = size - 1;
    slots_.assign(size, 0);
    hashes_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const Key key = key_of(i);
      const size_t h = hashes_[i] = hash(key);
      size_t at = h & mask_;
      for (; slots_[at] != 0; at = (at + 1) & mask_)
        if (hashes_[slots_[at] - 1] == h && key_of(slots_[at] - 1) == key) break;
      if (slots_[at] == 0) slots_[at] = i + 1;
    }
  }
  // The place of `key`, or none.
  template <class KeyOf>
  std::optional<uint32_t> find(Key key, const KeyOf& key_of) const {
    if (slots_.empty()) return std::nullopt;
    const size_t h = hash(key);
    for (size_t at = h & mask_; slots_[at] != 0; at = (at + 1) & mask_) {
      const uint32_t i = slots_[at] - 1;
      if (hashes_[i] == h && key_of(i) == key) return i;
    }
    return std::nullopt;
  }

 private:
  static size_t hash(Key key) {
    const size_t h = std::hash<std::string_view>{}(key.bytes);
    return key.kind == 0 ? h : ~h;
  }

  std::vector<size_t> hashes_;
  std::vector<uint32_t> slots_;  // a key's place plus one; 0 is a free slot
  size_t mask_ = 0;
};

}  // namespace qm::sql
