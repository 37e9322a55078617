// The rules every received value passes at the door, whichever command it is sent to: the
// dispatcher applies them to a command's whole argument object before the command decodes it.
// - A civil date (a text under a date key: `receivedOn`, `dueDate`, `periodStart`, `from`, ...)
//   that reads as one is rewritten to its canonical "YYYY-MM-DD" text, so that every writer
//   stores and compares that form; a text that does not read as a date is left for the
//   command's own check (INVALID_DATE:<key>, in the command's order of checks).
// - An amount (an integer under a key ending in `Minor`) lies within ±(2^53 − 1), the integers
//   that the user interface's numbers hold exactly: AMOUNT_OUT_OF_RANGE:<key>.
// - A text holds no control character (notes may hold line breaks and tabs) and no more
//   characters than its kind allows: INVALID_TEXT:<key>, TOO_LONG:<key>|<limit>.
// Free payloads (file texts, paths, passwords, draft payloads, printed document models, closing
// totals) are left as they came. The key of a value inside a list is the list's key.
// A refusal found inside an import row (an object with an integer `line`, the row's line in its
// file) names that row: IMPORT_ROW:<line>|INVALID_TEXT:<key>. Within an object, a record's own
// members come before its journal `entry`, which is built from them.
// A command answers a refusal of one of its arguments only once that argument has decoded: a
// value of the wrong kind is refused by the decoder first (a text rule is only for text fields).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qm::wire {

// Largest amount in minor units: 2^53 − 1.
inline constexpr int64_t kMaxAmountMinor = 9007199254740991LL;
// Bounds of stored texts, in characters.
inline constexpr size_t kMaxNameChars = 300;
inline constexpr size_t kMaxDescriptionChars = 1000;
inline constexpr size_t kMaxNoteChars = 5000;

// The rule of a text under `key`; may rewrite a date to its canonical form. A refusal is an
// error string of the command interface ("INVARIANT:...").
std::optional<std::string> screen_text(std::string_view key, std::string& value);
// The rule of an integer under `key`.
std::optional<std::string> screen_integer(std::string_view key, int64_t value);
// Every value of a command's arguments, in document order; answers the first refusal of each
// argument (by its key), whose walk it ends.
std::map<std::string, std::string, std::less<>> screen_arguments(nlohmann::json& arguments);

}  // namespace qm::wire
