// JSON text written straight into memory, for answers of many thousands of records written as
// their rows are read: quoted texts with the bytes `append_string` gives, and text kept in pieces
// that are never moved once written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::wire {

// The most bytes a text of `n` bytes takes once quoted: a control character becomes "\u00XX",
// an invalid byte the three bytes of U+FFFD.
constexpr size_t quoted_bound(size_t n) { return 6 * n + 2; }

// Writes the `n` bytes of `s` quoted at `p` the way `append_string` writes them, whatever they
// hold, and answers the end; `p` has room for `quoted_bound(n)` bytes.
char* put_quoted_escaped(char* p, const char* s, size_t n);

namespace detail {

// Whether a byte of the word needs more than a copy: below 0x20, a quote, a backslash, or
// 0x80 and above (it must be checked as UTF-8). Each test is exact for "any byte".
template <class W>
constexpr bool needs_escape(W w) {
  constexpr W ones = static_cast<W>(~W{0}) / 0xFF;
  constexpr W high = ones * 0x80;
  const W below = (w - ones * 0x20) & ~w;
  const W quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
  const W is_quote = (quote - ones) & ~quote, is_backslash = (backslash - ones) & ~backslash;
  return ((below | is_quote | is_backslash | w) & high) != 0;
}

template <class W>
inline W load(const char* s) {
  W w;
  std::memcpy(&w, s, sizeof w);
  return w;
}

template <class W>
inline void store(char* p, W w) {
  std::memcpy(p, &w, sizeof w);
}

#if defined(__SSE2__)
// The 16 bytes at `s` copied to `d`, or false (nothing written) when one needs more than a copy.
inline bool copy16(char* d, const char* s) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  // A signed compare below 0x20 takes the control characters and every byte from 0x80.
  const __m128i odd = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  if (_mm_movemask_epi8(odd) != 0) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
  return true;
}
#else
inline bool copy16(char* d, const char* s) {
  const auto a = load<uint64_t>(s), b = load<uint64_t>(s + 8);
  if (needs_escape(a) || needs_escape(b)) return false;
  store(d, a);
  store(d + 8, b);
  return true;
}
#endif

}  // namespace detail

// `put_quoted_escaped` for every text, with texts that need no escape (identifiers, dates, codes,
// most names) copied in a few wide moves, never reading outside the text.
inline char* put_quoted(char* p, const char* s, size_t n) {
  char* d = p + 1;
  if (n >= 16) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
      if (!detail::copy16(d + i, s + i)) return put_quoted_escaped(p, s, n);
    // The last bytes as the 16 that end the text, the ones already copied copied again.
    if (i < n && !detail::copy16(d + n - 16, s + n - 16)) return put_quoted_escaped(p, s, n);
  } else if (n >= 8) {
    const auto a = detail::load<uint64_t>(s), b = detail::load<uint64_t>(s + n - 8);
    if (detail::needs_escape(a) || detail::needs_escape(b)) return put_quoted_escaped(p, s, n);
    detail::store(d, a);
    detail::store(d + n - 8, b);
  } else if (n >= 4) {
    const auto a = detail::load<uint32_t>(s), b = detail::load<uint32_t>(s + n - 4);
    if (detail::needs_escape(a) || detail::needs_escape(b)) return put_quoted_escaped(p, s, n);
    detail::store(d, a);
    detail::store(d + n - 4, b);
  } else {
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) return put_quoted_escaped(p, s, n);
      d[i] = s[i];
    }
  }
  *p = '"';
  d[n] = '"';
  return d + n + 1;
}

// Text written in pieces that are never moved once written: each write asks for room for its
// longest form and says where it ended; a long text grows by new pieces, each twice as large as
// the one before up to 8 MiB, and is copied once where it belongs.
class Pieces {
 public:
  // Room for at least `bound` bytes at the end of the text.
  char* room(size_t bound) {
    if (static_cast<size_t>(end_ - at_) < bound) grow(bound);
    return at_;
  }
  // The text now ends at `end`, within the room asked for last.
  void commit(char* end) { at_ = end; }
  // Writes at most `bound` bytes through `write(char*) -> char* end`.
  template <class F>
  void write(size_t bound, F&& write) {
    commit(write(room(bound)));
  }
  void append(std::string_view s) {
    char* p = room(s.size());
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    commit(p + s.size());
  }
  size_t size() const { return done_ + static_cast<size_t>(at_ - begin_); }
  bool empty() const { return size() == 0; }
  // Copies the text to `p` and answers its end.
  char* copy_to(char* p) const;

 private:
  void grow(size_t bound);

  struct Piece {
    std::unique_ptr<char[]> data;
    size_t used;
  };
  std::vector<Piece> pieces_;
  size_t done_ = 0;  // the bytes of every piece before the last
  size_t capacity_ = 0;  // the size of the last piece
  char* begin_ = nullptr;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

// One string that a long answer is written into as it is read, each write into room for its
// longest form. Room it lacks is found by doubling the string, a copy of what it holds: a caller
// that can tell the answer's size beforehand reserves it.
class GrowingText {
 public:
  explicit GrowingText(std::string& text) : text_(text) {}
  // Writes at most `bound` bytes through `write(char*) -> char* end`.
  template <class F>
  void write(size_t bound, F&& write) {
    const size_t at = text_.size();
    if (text_.capacity() - at < bound) reserve(std::max(at + bound, 2 * text_.capacity()));
    text_.resize_and_overwrite(at + bound, [&](char* buf, size_t) { return static_cast<size_t>(write(buf + at) - buf); });
  }
  // Room for `size` bytes in all, given as huge pages where the system gives them.
  void reserve(size_t size);
  size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }

 private:
  std::string& text_;
};

// Asks that the untouched pages of a large buffer be given as huge pages, where the system gives
// them on request: thousands of page faults fewer for an answer of tens of megabytes.
void prefer_huge_pages(char* buf, size_t size);

}  // namespace qm::wire
