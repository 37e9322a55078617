// Accent folding of place names and typed queries. The table comes from the interface's folding
// module, compiled into the program, so that the city search, the stored search keys and the
// interface's own lists all fold with one table.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"

namespace qm {

using FoldTable = std::unordered_map<char32_t, std::string>;

// Reads the table from a folding module's source text: the text after the first
// "FOLD_PAIRS = `" up to the next back-quote, split at white space, each piece's first character
// mapped to the rest (a later entry replaces an earlier one).
Result<FoldTable> parse_fold_table(std::string_view source);

// The program's table, built once per process from the embedded module (a build defect is
// answered "INTERNAL:table de repli" or "INTERNAL:fin de la table de repli").
const Result<FoldTable>& fold_table();

// Lower-cases the text with `unicode_lower`, drops combining marks
// U+0300 to U+036F, and replaces what the table lists.
std::string fold_with(const FoldTable& table, std::string_view text);
Result<std::string> fold(std::string_view text);

}  // namespace qm
