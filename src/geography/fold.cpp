/*
 * Folds text to a plain lower-case form, so that spellings differing in case or accents can
 * compare equal. The replacement table is cut out of an embedded TypeScript module, parsed once
 * and shared by later calls; each text is then lower-cased and rewritten code point by code point.
 */
#include "geography/fold.h"

#include <glib.h>

#include "base/embedded.h"
#include "base/text.h"

namespace qm {

namespace {

constexpr std::string_view kFoldModulePath = "ui/vodedud-core/fold.ts";
// Ends with the opening backquote, so the position after it is the first character of the table.
constexpr std::string_view kMarker = "FOLD_PAIRS = `";

// Calls `each` with every code point of a UTF-8 text and its bytes; a byte that starts no valid
// sequence is handed over alone with the code point 0, and the caller keeps it as it is.
template <class F>
void for_each_code_point(std::string_view text, F&& each) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    // GLib answers -1 for an invalid sequence and -2 for an incomplete one. Stepping a single byte
    // lets the scan recover at the next valid character.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      each(char32_t{0}, std::string_view(p, 1));
      ++p;
      continue;
    }
    const char* next = g_utf8_next_char(p);
    each(static_cast<char32_t>(c), std::string_view(p, static_cast<size_t>(next - p)));
    p = next;
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

Result<FoldTable> parse_fold_table(std::string_view source) {
  size_t start = source.find(kMarker);
  if (start == std::string_view::npos) return fail(AppError::code("INTERNAL:table de repli"));
  start += kMarker.size();
  size_t stop = source.find('`', start);
  if (stop == std::string_view::npos) return fail(AppError::code("INTERNAL:fin de la table de repli"));
  std::string_view body = source.substr(start, stop - start);
  FoldTable table;
  size_t i = 0;
  while (i < body.size()) {
    while (i < body.size() && is_space(body[i])) ++i;
    // Each piece is a character followed by its replacement: "œoe" maps œ to "oe". A lone
    // character maps to nothing and is dropped from folded text; a repeated one takes its last
    // replacement.
    size_t j = i;
    while (j < body.size() && !is_space(body[j])) ++j;
    if (j > i) {
      std::string_view piece = body.substr(i, j - i);
      gunichar first = g_utf8_get_char_validated(piece.data(), static_cast<gssize>(piece.size()));
      if (first != static_cast<gunichar>(-1) && first != static_cast<gunichar>(-2)) {
        size_t len = static_cast<size_t>(g_utf8_next_char(piece.data()) - piece.data());
        table[static_cast<char32_t>(first)] = std::string(piece.substr(len));
      }
    }
    i = j;
  }
  return table;
}

// A failure is cached like a table, so later calls get the same error without another attempt.
const Result<FoldTable>& fold_table() {
  // Built on first use; the initialisation of a function-local static is thread-safe.
  static const Result<FoldTable> table = []() -> Result<FoldTable> {
    auto source = embedded::text_resource(kFoldModulePath);
    if (!source) return fail(AppError::code("INTERNAL:table de repli"));
    return parse_fold_table(*source);
  }();
  return table;
}

std::string fold_with(const FoldTable& table, std::string_view text) {
  const std::string lower = unicode_lower(text);
  std::string out;
  out.reserve(lower.size());
  for_each_code_point(lower, [&](char32_t c, std::string_view raw) {
    // A real NUL also arrives as code point 0; it is excluded here and goes through the lookup
    // below.
    if (c == 0 && raw.size() == 1 && raw[0] != '\0') {
      out += raw;  // not UTF-8: kept as it is
      return;
    }
    // Drops combining accents, so "e" followed by U+0301 becomes "e". This precedes the lookup, so
    // a table entry for such a mark has no effect.
    if (c >= 0x300 && c <= 0x36F) return;
    if (auto it = table.find(c); it != table.end()) {
      out += it->second;
    } else {
      out += raw;
    }
  });
  return out;
}

Result<std::string> fold(std::string_view text) {
  const auto& table = fold_table();
  if (!table) return fail(table.error());
  return fold_with(*table, text);
}

}  // namespace qm
