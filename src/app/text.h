// Small text helpers over UTF-8 shared by every module.
#pragma once
#include <cstddef>
#include <string_view>

namespace qm {

// The text without Unicode white space at either end.
std::string_view trim_unicode(std::string_view s);
// The text without ASCII blanks (space, tab, line feed, vertical tab, form feed, carriage return)
// at either end.
std::string_view trim_ascii(std::string_view s);
// Number of Unicode scalar values of a UTF-8 text (an invalid byte counts as one).
size_t char_count(std::string_view s);

}  // namespace qm
