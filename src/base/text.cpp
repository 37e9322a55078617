/*
 * Works on UTF-8 text byte by byte: trimming, counting, case changes, number parsing, validation
 * and encoding. Trimming, counting and white-space removal share one tolerant decoder that moves
 * on by at least one byte even on broken input, so their loops end. Validation uses a separate,
 * stricter check that also refuses overlong forms and surrogates.
 */
#include "base/text.h"

#include <glib.h>

#include <limits>

namespace qm {

namespace {

// Decodes one UTF-8 sequence at `i`; answers the code point and advances `i`. Invalid bytes
// count as one code point each and are never white space.
char32_t next_code_point(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 0xE2 starts with 1110, so 3 bytes. A stray
  // continuation byte gets length 1.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text also advances by one byte, so what is left of it is
  // decoded byte by byte.
  if (len == 1 || i + len > s.size()) {
    ++i;
    return c < 0x80 ? c : 0xFFFD;
  }
  // Keeps the payload bits of the lead byte: for length 3 the mask is 0x7F >> 3, that is 0x0F.
  char32_t cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    // Only the lead byte is consumed, as the byte that broke the sequence may start a valid
    // character.
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += len;
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string_view trim_unicode(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t i = start;
    if (!is_white_space(next_code_point(s, i))) break;
    start = i;
  }
  // UTF-8 is decoded forwards, so the end is found by remembering the position after the last
  // character that is not white space. For "  a b  " the start is 2 and the end 5; a text of white
  // space alone gives an empty view.
  size_t end = start;
  for (size_t i = start; i < s.size();) {
    char32_t cp = next_code_point(s, i);
    if (!is_white_space(cp)) end = i;
  }
  return s.substr(start, end - start);
}

// Bytes of non-ASCII characters lie outside a to z and stay as they are.
std::string ascii_upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// An absent text and one of white space alone both give none, so a present result is never empty.
std::optional<std::string> trim_optional(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  auto t = trim_unicode(*s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    next_code_point(s, i);
    ++n;
  }
  return n;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<int64_t> parse_int64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // A sign alone is not a number; blanks are refused too, by the digit test.
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned d = static_cast<unsigned>(c - '0');
    // Tested before multiplying, because afterwards the unsigned value would already have wrapped
    // round.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  constexpr uint64_t max_pos = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // The negative range reaches one further: 9223372036854775808 is valid only with a minus. It
    // is answered as the minimum directly, since it does not fit int64_t before the negation.
    if (v > max_pos + 1) return std::nullopt;
    return v == max_pos + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
  }
  if (v > max_pos) return std::nullopt;
  return static_cast<int64_t>(v);
}

// Answers 0 for anything that is not well-formed; `i` must lie inside the text.
size_t utf8_sequence_length(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  unsigned char d = len > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
  // 0xC0 and 0xC1 could only encode ASCII in two bytes, an overlong form.
  if (len == 2 && c < 0xC2) return 0;
  // After 0xE0 a low second byte is overlong; after 0xED a high one would be a surrogate, U+D800
  // to U+DFFF.
  if (len == 3 && ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0))) return 0;
  // Refuses overlong forms after 0xF0 and values above U+10FFFF.
  if (len == 4 && (c > 0xF4 || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))) return 0;
  return len;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t len = utf8_sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string unicode_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    // GLib answers -1 for an invalid sequence and -2 for an incomplete one.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out += *p++;  // not UTF-8: kept as it is
      continue;
    }
    const char* next = g_utf8_next_char(p);
    if (c == 0) {
      out += '\0';
    } else if (c == 0x130) {
      out += "i\xCC\x87";
    } else {
      // GLib writes up to 6 bytes and no terminator, so the length it returns is needed.
      char buf[6];
      int n = g_unichar_to_utf8(g_unichar_tolower(c), buf);
      out.append(buf, static_cast<size_t>(n));
    }
    p = next;
  }
  return out;
}

std::string remove_white_space(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    char32_t cp = next_code_point(s, i);
    // Copies the source bytes rather than the decoded value, so invalid bytes survive unchanged.
    if (!is_white_space(cp)) out.append(s.substr(start, i - start));
  }
  return out;
}

// Picks the shortest form for the value: U+20AC takes three bytes, E2 82 AC. The value is not
// checked, so the caller must pass a valid scalar value.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of 3 bytes takes 4 characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes remain and are padded with "=" to four characters: "M" gives "TQ==".
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace qm
