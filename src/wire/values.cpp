/*
 * Screens the arguments of a command by key: a value's key decides which rule it meets, dates are
 * rewritten in place and a broken rule comes back as an error text. screen_arguments starts one
 * walk per argument that is not free; walk and walk_object call each other down the tree, and
 * strings and signed integers end in screen_text and screen_integer. The first refusal ends the
 * walk of its argument but not those of the others.
 */
#include "wire/values.h"

#include <array>
#include <algorithm>

#include "base/civil_date.h"
#include "base/text.h"

namespace qm::wire {

namespace {

constexpr std::string_view kRefusal = "INVARIANT:";



enum class Kind { Free, Date, Name, Description, Note };

bool ends_with(std::string_view s, std::string_view tail) { return s.ends_with(tail); }

// Keys match exactly and in full, apart from the Path ending, and an unlisted key falls to Name,
// which has the lowest limit, 300 characters. A new key for a date, a long text or a free payload
// therefore has to be added here: backupPath is free by its ending, but an unlisted remarks would
// be refused above 300.
Kind kind_of(std::string_view key) {
  static constexpr std::array<std::string_view, 26> kDates = {
      "acquisitionDate", "asOf", "cancelledOn", "chargeTrackingStartsOn", "date", "dueDate", "end",
      "endedOn", "endsOn", "entryDate", "from", "incurredOn", "issuedOn", "occurredOn", "on", "paidOn",
      "periodEnd", "periodStart", "receivedOn", "settledOn", "signedOn", "start", "startsOn", "to",
      "valuationDate", "withheldOn"};
  // Free texts: checked by their own command (a draft's key and payload, a password, a path…).
  static constexpr std::array<std::string_view, 16> kFree = {
      "key", "text", "payload", "base64", "data", "detailsJson", "details", "totals", "model", "password",
      "newPassword", "currentPassword", "recoveryCode", "endpoint", "targetDir", "accountCodes"};
  if (std::find(kDates.begin(), kDates.end(), key) != kDates.end()) return Kind::Date;
  if (std::find(kFree.begin(), kFree.end(), key) != kFree.end()) return Kind::Free;
  if (key == "path" || ends_with(key, "Path")) return Kind::Free;
  if (key == "notes" || key == "note" || key == "instructions") return Kind::Note;
  if (key == "description" || key == "reason" || key == "undoReason" || key == "memo") return Kind::Description;
  return Kind::Name;
}

// A control character of Unicode (C0, DEL, C1); `note` allows tab, line feed and carriage return.
// White space at either end is left to the command, which trims it (a name of one tab is a
// missing name, refused as such).
bool has_control(std::string_view s, bool note) {
  constexpr std::string_view kEnds = " \t\n\r";
  // A text of white space alone becomes an empty view here, since substr with npos as its start
  // would throw. A tab after a name is thus passed over, while one between two words counts.
  const size_t first = s.find_first_not_of(kEnds);
  s = first == std::string_view::npos ? std::string_view{} : s.substr(first, s.find_last_not_of(kEnds) - first + 1);
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) {
      if (note && (c == '\t' || c == '\n' || c == '\r')) continue;
      return true;
    }
    // U+0080 to U+009F: C2 80 to C2 9F.
    if (c == 0xc2 && i + 1 < s.size()) {
      unsigned char n = static_cast<unsigned char>(s[i + 1]);
      if (n >= 0x80 && n <= 0x9f) return true;
    }
  }
  return false;
}

std::string refusal(std::string_view code, std::string_view key) {
  return std::string(kRefusal) + std::string(code) + ":" + std::string(key);
}

}  // namespace

std::optional<std::string> screen_text(std::string_view key, std::string& value) {
  const Kind kind = kind_of(key);
  size_t limit = 0;
  switch (kind) {
    case Kind::Free: return std::nullopt;
    case Kind::Date:
      if (auto canonical = canonical_civil_date(value)) value = std::move(*canonical);
      return std::nullopt;
    case Kind::Name: limit = kMaxNameChars; break;
    case Kind::Description: limit = kMaxDescriptionChars; break;
    case Kind::Note: limit = kMaxNoteChars; break;
  }
  // Control characters are tested before length, so a text that breaks both rules is answered as
  // INVALID_TEXT.
  if (has_control(value, kind == Kind::Note)) return refusal("INVALID_TEXT", key);
  // Bytes bound characters from above: most texts are settled without counting.
  if (value.size() > limit && char_count(value) > limit)
    return refusal("TOO_LONG", key) + "|" + std::to_string(limit);
  return std::nullopt;
}

std::optional<std::string> screen_integer(std::string_view key, int64_t value) {
  if (!key.ends_with("Minor")) return std::nullopt;
  if (value > kMaxAmountMinor || value < -kMaxAmountMinor) return refusal("AMOUNT_OUT_OF_RANGE", key);
  return std::nullopt;
}

namespace {

constexpr std::string_view kImportRow = "IMPORT_ROW:";

std::optional<std::string> walk(nlohmann::json& v, std::string_view key);

// The members of an object, the journal `entry` last; a refusal inside an import row names it.
std::optional<std::string> walk_object(nlohmann::json& v) {
  std::optional<std::string> refused;
  for (auto it = v.begin(); it != v.end() && !refused; ++it) {
    const std::string& k = it.key();
    if (k == "entry" || kind_of(k) == Kind::Free) continue;  // a free payload, whole
    refused = walk(it.value(), k);
  }
  if (!refused)
    if (auto entry = v.find("entry"); entry != v.end()) refused = walk(*entry, "entry");
  if (!refused) return std::nullopt;
  auto line = v.find("line");
  if (line == v.end() || !line->is_number_integer()) return refused;
  std::string_view code(*refused);
  // A refusal met here begins with INVARIANT:, be it from refusal() or from a row further in, so
  // the prefix can be cut by its length and put back in front of the row.
  code.remove_prefix(kRefusal.size());
  if (code.starts_with(kImportRow)) return refused;  // named by a row inside this one
  return std::string(kRefusal) + std::string(kImportRow) + std::to_string(line->get<int64_t>()) + "|" +
         std::string(code);
}

std::optional<std::string> walk(nlohmann::json& v, std::string_view key) {
  switch (v.type()) {
    case nlohmann::json::value_t::object:
      return walk_object(v);
    case nlohmann::json::value_t::array:
      for (auto& el : v)
        if (auto e = walk(el, key)) return e;
      return std::nullopt;
    case nlohmann::json::value_t::string:
      return screen_text(key, v.get_ref<std::string&>());
    case nlohmann::json::value_t::number_integer:
      return screen_integer(key, v.get<int64_t>());
    // The parser stores a non-negative integer as unsigned, so a received 500 arrives here and not
    // in the case above. The comparison is made unsigned, as a value beyond the int64_t range
    // could turn negative if cast.
    case nlohmann::json::value_t::number_unsigned:
      if (key.ends_with("Minor") && v.get<uint64_t>() > static_cast<uint64_t>(kMaxAmountMinor))
        return refusal("AMOUNT_OUT_OF_RANGE", key);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::map<std::string, std::string, std::less<>> screen_arguments(nlohmann::json& arguments) {
  std::map<std::string, std::string, std::less<>> refused;
  // Anything but an object has no keys to judge by, so nothing is refused.
  if (!arguments.is_object()) return refused;
  // Walking also rewrites dates inside arguments, so the command has to decode this same object
  // afterwards to see the canonical form.
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    if (kind_of(it.key()) == Kind::Free) continue;
    if (auto e = walk(it.value(), it.key())) refused.emplace(it.key(), std::move(*e));
  }
  return refused;
}

}  // namespace qm::wire
