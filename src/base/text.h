// Small text helpers over UTF-8 shared by every module.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The text without Unicode white space at either end.
std::string_view trim_unicode(std::string_view s);
// Absent stays absent; otherwise trimmed of Unicode white space, and an empty result becomes
// absent.
std::optional<std::string> trim_optional(const std::optional<std::string>& s);
// The text without ASCII blanks (space, tab, line feed, vertical tab, form feed, carriage return)
// at either end.
std::string_view trim_ascii(std::string_view s);
// The text with the ASCII letters a to z upper-cased; every other byte kept.
std::string ascii_upper(std::string s);
// Number of Unicode scalar values of a UTF-8 text (an invalid byte counts as one).
size_t char_count(std::string_view s);
// Length of the well-formed UTF-8 sequence at byte `i` (1 to 4), or 0 when the bytes there are
// not one (a stray continuation byte, a truncated sequence, an overlong form, a surrogate or a
// value above U+10FFFF).
size_t utf8_sequence_length(std::string_view s, size_t i);
// Appends the UTF-8 form of one Unicode scalar value.
void append_utf8(std::string& out, char32_t c);
// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);
// Each character replaced by its full lower-case mapping, character by character and without
// context or language rules (U+0130 becomes "i" followed by U+0307; every other character maps
// to one); bytes that are not UTF-8 are kept as they are.
std::string unicode_lower(std::string_view s);
// The text without any Unicode white-space character, wherever it stands.
std::string remove_white_space(std::string_view s);
// A signed 64-bit integer written as an optional "+" or "-" and decimal digits only, without
// overflow; none for anything else (blanks included).
std::optional<int64_t> parse_int64(std::string_view s);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);

}  // namespace qm
