#include "pdf/text.h"

#include <glib.h>

namespace qm::pdf {

char32_t next_code_point(std::string_view s, size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  size_t len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) {
    unsigned char n = static_cast<unsigned char>(s[i + k]);
    if ((n & 0xc0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (n & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}


std::string upper_case(std::string_view text) {
  // Re-encoded first so that the case mapping only ever sees valid UTF-8.
  std::string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size();) append_utf8(clean, next_code_point(text, i));
  // The mapping works on NUL-terminated texts: a NUL character is carried over between pieces.
  std::string out;
  size_t start = 0;
  while (true) {
    size_t nul = clean.find('\0', start);
    size_t end = nul == std::string::npos ? clean.size() : nul;
    gchar* upper = g_utf8_strup(clean.data() + start, static_cast<gssize>(end - start));
    out += upper;
    g_free(upper);
    if (nul == std::string::npos) break;
    out += '\0';
    start = nul + 1;
  }
  return out;
}

}  // namespace qm::pdf
