/*
 * Turns received JSON into C++ values and answer trees into JSON text. A decoder gives
 * std::nullopt on success and otherwise an error text, put together by invalid_type from what
 * found says of the value, with debug_quote and float_text rendering strings and floating-point
 * numbers. On the way out write_value goes down an Out tree and appends to one string, leaving
 * strings to write_string; a value made by prewritten is recognised first and its text copied in
 * as it is. The functions keep no state between calls.
 */
#include "wire/wire.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qm::wire {

namespace {

// Characters that an error text shows escaped as \u{..} rather than as themselves: controls,
// format characters (invisible marks, bidirectional overrides), separators other than the plain
// space, and private-use characters.
bool shown_escaped(char32_t c) {
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kRanges[] = {
      {0x00, 0x1f},       {0x7f, 0xa0},       {0xad, 0xad},       {0x600, 0x605},     {0x61c, 0x61c},
      {0x6dd, 0x6dd},     {0x70f, 0x70f},     {0x890, 0x891},     {0x8e2, 0x8e2},     {0x1680, 0x1680},
      {0x180e, 0x180e},   {0x2000, 0x200f},   {0x2028, 0x202f},   {0x205f, 0x2064},   {0x2066, 0x206f},
      {0x3000, 0x3000},   {0xd800, 0xf8ff},   {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
      {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
      {0xe0020, 0xe007f}, {0xf0000, 0x10ffff},
  };
  for (const auto& r : kRanges)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

// Reads one UTF-8 sequence at s[i]; returns its length, or 0 for a byte that starts none.
size_t utf8_at(const std::string& s, size_t i, char32_t& c) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte give the length, and its low bits start the code point. For C3
  // A9, the byte C3 gives length 2 and the bits 3, then (3 << 6) | 0x29 makes U+00E9.
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
  // A sequence cut off by the end of the text counts as no sequence, which keeps the loop below
  // within s.
  if (len == 0 || i + len > s.size()) return 0;
  c = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) {
    unsigned char n = static_cast<unsigned char>(s[i + k]);
    if ((n & 0xc0) != 0x80) return 0;
    c = (c << 6) | (n & 0x3f);
  }
  return len;
}

// Escapes a received text the way the error texts quote it.
std::string debug_quote(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    char32_t c = 0;
    size_t len = utf8_at(s, i, c);
    if (len == 0) {  // not UTF-8 (a value that did not come from the parser): the replacement mark
      out += "\xef\xbf\xbd";
      ++i;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (shown_escaped(c)) {
          // c has at most 21 bits, or six hex digits, so the longest text is ten characters and
          // the closing zero.
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(s, i, len);
        }
    }
    i += len;
  }
  return out + "\"";
}

}  // namespace

// Lays out the shortest digits that read back as the same double, without an exponent and with at
// least one digit on each side of the point. to_chars gives 1500 as 1.5e+03: the digits are 15 and
// point is 4, so two zeros are added and the result is 1500.0.
std::string float_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci: [-]d[.ddd]e[+-]XX
  bool neg = false;
  size_t pos = 0;
  if (sci[0] == '-') {
    neg = true;
    pos = 1;
  }
  auto epos = sci.find('e');
  std::string mant = sci.substr(pos, epos - pos);
  int exp = std::stoi(sci.substr(epos + 1));
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  // value = 0.digits * 10^(exp+1)
  int point = exp + 1;  // digits before the decimal point
  std::string out;
  // 0.00025 comes as 2.5e-04, so point is -3: three zeros, then 25.
  if (point <= 0) {
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0') + ".0";
  } else {
    // 12.5 comes as 1.25e+01, so point is 2 and falls inside the digits 125.
    out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  return neg ? "-" + out : out;
}

std::string found(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    case Json::value_t::string: return "string " + debug_quote(v.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "bytes";
  }
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + found(v) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string unknown_variant(std::string_view text, const std::vector<std::string_view>& names) {
  std::string alts;
  if (names.size() == 1) {
    alts = "`" + std::string(names[0]) + "`";
  } else if (names.size() == 2) {
    alts = "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    alts = "one of ";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) alts += ", ";
      alts += "`" + std::string(names[i]) + "`";
    }
  }
  return "unknown variant `" + std::string(text) + "`, expected " + alts;
}

// On a refusal out keeps what it held, as in the bool and double decoders below.
Decoded Codec<std::string>::decode(const Json& j, std::string& out) {
  if (!j.is_string()) return invalid_type(j, "a string");
  out = j.get_ref<const std::string&>();
  return std::nullopt;
}

Decoded Codec<bool>::decode(const Json& j, bool& out) {
  if (!j.is_boolean()) return invalid_type(j, "a boolean");
  out = j.get<bool>();
  return std::nullopt;
}

Decoded Codec<double>::decode(const Json& j, double& out) {
  // is_number is true for integers as well, so 3 is read as 3.0, while a string holding 3 is
  // refused.
  if (!j.is_number()) return invalid_type(j, "f64");
  out = j.get<double>();
  return std::nullopt;
}

Decoded Codec<std::map<std::string, std::string>>::decode(const Json& j, std::map<std::string, std::string>& out) {
  if (!j.is_object()) return invalid_type(j, "a map");
  out.clear();
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string v;
    // A member that is not a string ends the decoding with out holding the members before it, so
    // the caller must not use out after an error.
    if (auto e = Codec<std::string>::decode(it.value(), v)) return e;
    out.emplace(it.key(), std::move(v));
  }
  return std::nullopt;
}

}  // namespace qm::wire

namespace qm::wire {

namespace {

// Whether `s` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool valid_utf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    // lo and hi bound the second byte only. After E0 it starts at A0 and after F0 at 90, which
    // shuts out overlong forms; after ED it stops at 9F, before the surrogates, and after F4 at
    // 8F, the end of Unicode.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only begin overlong forms, and F5 to F7 only values past U+10FFFF, so they
    // end in the false below, as a stray continuation byte does.
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else return false;
    if (i + len > n) return false;
    unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    if (c1 < lo || c1 > hi) return false;
    for (size_t k = 2; k < len; ++k) {
      unsigned char ck = static_cast<unsigned char>(s[i + k]);
      if (ck < 0x80 || ck > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

void write_string(std::string_view s, std::string& out) {
  // One pass settles both questions: a text with nothing to escape is appended in one piece, and
  // the UTF-8 check runs only when some byte is 0x80 or above.
  bool plain = true, ascii = true;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '"' || c == '\\') plain = false;
    if (c >= 0x80) ascii = false;
  }
  // dump writes the surrounding quotes itself, hence the return before the opening quote is added.
  if (!ascii && !valid_utf8(s)) {
    // The library's own replacement rules, for the rare text that needs them.
    out += Out(std::string(s)).dump(-1, ' ', false, Out::error_handler_t::replace);
    return;
  }
  out += '"';
  if (plain) {
    out += s;
  } else {
    static const char hex[] = "0123456789abcdef";
    for (char ch : s) {
      unsigned char c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
          } else {
            out += ch;
          }
      }
    }
  }
  out += '"';
}

// The subtype of the empty binary value that marks an answer's prewritten JSON text. The answer
// is the pair [marker, text]: the text is held as a string, moved in rather than copied (no
// answer built from a value tree holds a binary value).
constexpr std::uint64_t kPrewritten = 0x514A;  // "QJ"

void write_value(const Out& v, std::string& out) {
  // This test has to precede the switch: the pair is an array and would otherwise be written as
  // one.
  if (is_prewritten(v)) {
    out += prewritten_text(v);
    return;
  }
  switch (v.type()) {
    case Out::value_t::null: out += "null"; return;
    case Out::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case Out::value_t::number_integer: out += std::to_string(v.get<int64_t>()); return;
    case Out::value_t::number_unsigned: out += std::to_string(v.get<uint64_t>()); return;
    case Out::value_t::string: write_string(v.get_ref<const std::string&>(), out); return;
    case Out::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& el : v) {
        if (!first) out += ',';
        first = false;
        write_value(el, out);
      }
      out += ']';
      return;
    }
    case Out::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        write_string(it.key(), out);
        out += ':';
        write_value(it.value(), out);
      }
      out += '}';
      return;
    }
    default:
      // Floating-point numbers (and anything rarer) keep the library's exact formatting.
      out += v.dump(-1, ' ', false, Out::error_handler_t::replace);
      return;
  }
}

}  // namespace

std::string answer_text(const Out& v) {
  std::string out;
  write_value(v, out);
  return out;
}

void append_string(std::string_view s, std::string& out) { write_string(s, out); }

void append_value(const Out& v, std::string& out) { write_value(v, out); }

// The text must be one complete JSON value, since write_value copies it between its neighbours
// without a check.
Out prewritten(std::string text) {
  Out v = Out::array();
  v.push_back(Out::binary({}, kPrewritten));
  v.push_back(Out(std::move(text)));
  return v;
}

bool is_prewritten(const Out& v) {
  // An ordinary list of two passes this line and is told apart by its first element, which must be
  // binary and carry the marker subtype.
  if (!v.is_array() || v.size() != 2) return false;
  const Out& marker = v[0];
  return marker.is_binary() && marker.get_binary().has_subtype() && marker.get_binary().subtype() == kPrewritten &&
         v[1].is_string();
}

// Only for a value that is_prewritten accepts: get_ref throws on anything but a string. The view
// points into v and must not outlive it.
std::string_view prewritten_text(const Out& v) { return v[1].get_ref<const std::string&>(); }

}  // namespace qm::wire
