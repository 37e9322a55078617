// Reading the UTF-8 texts of a document model character by character.
#pragma once
#include "base/text.h"
#include <string>
#include <string_view>

namespace qm::pdf {

// The character that starts at s[i], advancing i past it; a byte that starts no valid sequence
// reads as U+FFFD and advances by one.
char32_t next_code_point(std::string_view s, size_t& i);


// `text` under the full Unicode upper-case mapping ("é" becomes "É", "ß" becomes "SS").
std::string upper_case(std::string_view text);

}  // namespace qm::pdf
