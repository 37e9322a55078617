// Decoding of command arguments and wire records from the parsed JSON value tree, and encoding
// of answers. One generic mechanism: a record declares its fields once (key, member, presence)
// and that list drives both decoding (the general rules of the command interface, with their
// exact error texts) and encoding (keys in declaration order).
#pragma once
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qm::wire {

using Json = nlohmann::json;          // parsed input: one value per key, keys in byte order
using Out = nlohmann::ordered_json;   // answers: keys in the order they are written
using Error = std::string;
using Decoded = std::optional<Error>;  // none: success

// Describes a received value as the decoding errors name it ("integer `5`", "string \"x\"", "map").
std::string found(const Json& v);
// A float as the error texts write it: shortest round-trip digits, no exponent, ".0" when integral.
std::string float_text(double x);
std::string invalid_type(const Json& v, std::string_view expected);
// "unknown variant `x`, expected `a` or `b`" for a tag that matches none of `names`.
std::string unknown_variant(std::string_view text, const std::vector<std::string_view>& names);

template <class T>
struct Codec;

// ---- writing answers as text ------------------------------------------------------------------
// `write(v, out)` appends to `out` the JSON text of `v`, byte for byte what
// `answer_text(encode(v))` gives, without building the value tree: answers of many thousands of
// records are written this way. A codec without a `write` of its own is written from `encode`.

// A text as a JSON string (text that is not valid UTF-8 gets U+FFFD).
void append_string(std::string_view s, std::string& out);
// Any value of the tree.
void append_value(const Out& v, std::string& out);

template <class T>
void write(const T& v, std::string& out);

// An answer whose JSON text is already written: `answer_text` gives the text as it stands.
Out prewritten(std::string text);
bool is_prewritten(const Out& v);
// The text of a prewritten answer.
std::string_view prewritten_text(const Out& v);

template <class T>
concept Decodable = requires(const Json& j, T& t) {
  { Codec<T>::decode(j, t) } -> std::same_as<Decoded>;
};

template <>
struct Codec<std::string> {
  static Decoded decode(const Json& j, std::string& out);
  static Out encode(const std::string& v) { return v; }
  static void write(const std::string& v, std::string& out) { append_string(v, out); }
};
template <>
struct Codec<bool> {
  static Decoded decode(const Json& j, bool& out);
  static Out encode(bool v) { return v; }
  static void write(bool v, std::string& out) { out += v ? "true" : "false"; }
};
template <>
struct Codec<double> {
  static Decoded decode(const Json& j, double& out);
  static Out encode(double v) { return v; }
};
// Any JSON value, kept as it came (payloads that a later step interprets).
template <>
struct Codec<Json> {
  static Decoded decode(const Json& j, Json& out) {
    out = j;
    return std::nullopt;
  }
  static Out encode(const Json& v) { return Out::parse(v.dump()); }
};

// Integers: i64 unless a record names a narrower type.
template <class T>
constexpr std::string_view int_type_name() {
  if constexpr (std::is_same_v<T, int64_t>) return "i64";
  else if constexpr (std::is_same_v<T, int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, uint16_t>) return "u16";
  else return "u8";
}

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Codec<T> {
  static Decoded decode(const Json& j, T& out) {
    constexpr std::string_view name = int_type_name<T>();
    if (j.is_number_unsigned()) {
      uint64_t v = j.get<uint64_t>();
      if (v > static_cast<uint64_t>(std::numeric_limits<T>::max()))
        return "invalid value: integer `" + std::to_string(v) + "`, expected " + std::string(name);
      out = static_cast<T>(v);
      return std::nullopt;
    }
    if (j.is_number_integer()) {
      int64_t v = j.get<int64_t>();
      if constexpr (std::is_signed_v<T>) {
        if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            v > static_cast<int64_t>(std::numeric_limits<T>::max()))
          return "invalid value: integer `" + std::to_string(v) + "`, expected " + std::string(name);
      } else {
        if (v < 0) return "invalid value: integer `" + std::to_string(v) + "`, expected " + std::string(name);
      }
      out = static_cast<T>(v);
      return std::nullopt;
    }
    return invalid_type(j, name);
  }
  static Out encode(T v) { return v; }
  static void write(T v, std::string& out) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static Decoded decode(const Json& j, std::optional<T>& out) {
    if (j.is_null()) {
      out.reset();
      return std::nullopt;
    }
    T v{};
    if (auto e = Codec<T>::decode(j, v)) return e;
    out = std::move(v);
    return std::nullopt;
  }
  static Out encode(const std::optional<T>& v) { return v ? Codec<T>::encode(*v) : Out(nullptr); }
  static void write(const std::optional<T>& v, std::string& out) {
    if (v) wire::write(*v, out);
    else out += "null";
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static Decoded decode(const Json& j, std::vector<T>& out) {
    if (!j.is_array()) return invalid_type(j, "a sequence");
    out.clear();
    out.reserve(j.size());
    for (const auto& el : j) {
      T v{};
      if (auto e = Codec<T>::decode(el, v)) return e;
      out.push_back(std::move(v));
    }
    return std::nullopt;
  }
  static Out encode(const std::vector<T>& v) {
    Out a = Out::array();
    for (const auto& el : v) a.push_back(Codec<T>::encode(el));
    return a;
  }
  static void write(const std::vector<T>& v, std::string& out) {
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      wire::write(v[i], out);
    }
    out += ']';
  }
};

// An object whose values are texts (account code by role, and the like).
template <>
struct Codec<std::map<std::string, std::string>> {
  static Decoded decode(const Json& j, std::map<std::string, std::string>& out);
  static Out encode(const std::map<std::string, std::string>& v) {
    Out o = Out::object();
    for (const auto& [k, s] : v) o[k] = s;
    return o;
  }
};

// ---- records -------------------------------------------------------------------------------

enum class Presence { Required, Optional, Defaulted };

template <class R>
struct Field {
  std::string_view key;
  Presence presence;
  std::function<Decoded(R&, const Json&)> decode;
  std::function<void(R&)> absent;  // value when the key is missing (none, or the default)
  std::function<Out(const R&)> encode;
  // The member's JSON text appended to an answer (none: written from `encode`).
  std::function<void(const R&, std::string&)> write = {};
};

// A record declares `static constexpr std::string_view name` and `static const std::vector<Field<R>>& fields()`
// in a specialization of Record<R>.
template <class R>
struct Record;

template <class R>
concept IsRecord = requires {
  { Record<R>::name } -> std::convertible_to<std::string_view>;
  Record<R>::fields();
};

// A required member: the key must be present.
template <class R, class T>
Field<R> req(std::string_view key, T R::*m) {
  return {key, Presence::Required, [m](R& r, const Json& j) { return Codec<T>::decode(j, r.*m); },
          [](R&) {}, [m](const R& r) { return Codec<T>::encode(r.*m); },
          [m](const R& r, std::string& out) { wire::write(r.*m, out); }};
}
// An optional member (std::optional<T>): absent or null is none.
template <class R, class T>
Field<R> opt(std::string_view key, std::optional<T> R::*m) {
  return {key, Presence::Optional,
          [m](R& r, const Json& j) { return Codec<std::optional<T>>::decode(j, r.*m); },
          [m](R& r) { (r.*m).reset(); }, [m](const R& r) { return Codec<std::optional<T>>::encode(r.*m); },
          [m](const R& r, std::string& out) { wire::write(r.*m, out); }};
}
// A defaulted member: absent takes `value`; null is refused by the member's own type.
template <class R, class T, class V>
Field<R> def(std::string_view key, T R::*m, V value) {
  return {key, Presence::Defaulted, [m](R& r, const Json& j) { return Codec<T>::decode(j, r.*m); },
          [m, v = T(value)](R& r) { r.*m = v; }, [m](const R& r) { return Codec<T>::encode(r.*m); },
          [m](const R& r, std::string& out) { wire::write(r.*m, out); }};
}
// A member written in answers only (never decoded from input).
template <class R, class T>
Field<R> out(std::string_view key, T R::*m) {
  return req(key, m);
}

std::string missing_field(std::string_view key);

template <class R>
  requires IsRecord<R>
struct Codec<R> {
  static Decoded decode(const Json& j, R& out) {
    const auto& fields = Record<R>::fields();
    if (j.is_object()) {
      std::vector<char> present(fields.size(), 0);
      for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        for (size_t i = 0; i < fields.size(); ++i) {
          if (fields[i].key != key) continue;
          if (auto e = fields[i].decode(out, it.value())) return e;
          present[i] = 1;
          break;
        }
      }
      for (size_t i = 0; i < fields.size(); ++i) {
        if (present[i]) continue;
        if (fields[i].presence == Presence::Required) return missing_field(fields[i].key);
        fields[i].absent(out);
      }
      return std::nullopt;
    }
    if (j.is_array()) {
      size_t n = j.size(), m = fields.size();
      for (size_t i = 0; i < m; ++i) {
        if (i < n) {
          if (auto e = fields[i].decode(out, j[i])) return e;
        } else if (fields[i].presence == Presence::Required) {
          return "invalid length " + std::to_string(i) + ", expected struct " + std::string(Record<R>::name) +
                 " with " + std::to_string(m) + " elements";
        } else {
          fields[i].absent(out);
        }
      }
      if (n > m) return "invalid length " + std::to_string(n) + ", expected fewer elements in array";
      return std::nullopt;
    }
    return invalid_type(j, "struct " + std::string(Record<R>::name));
  }
  static Out encode(const R& r) {
    Out o = Out::object();
    // The keys of a record are distinct by declaration: they are appended without the ordered
    // map's search for an earlier equal key, which made encoding quadratic in the field count.
    const auto& fields = Record<R>::fields();
    auto& members = static_cast<std::vector<std::pair<const std::string, Out>>&>(o.get_ref<Out::object_t&>());
    members.reserve(fields.size());
    for (const auto& f : fields) members.emplace_back(std::string(f.key), f.encode(r));
    return o;
  }
  static void write(const R& r, std::string& out) {
    out += '{';
    bool first = true;
    for (const auto& f : Record<R>::fields()) {
      if (!first) out += ',';
      first = false;
      append_string(f.key, out);
      out += ':';
      if (f.write) f.write(r, out);
      else append_value(f.encode(r), out);
    }
    out += '}';
  }
};

template <class T>
Out encode(const T& v) {
  return Codec<T>::encode(v);
}
template <class T>
void write(const T& v, std::string& out) {
  if constexpr (requires { Codec<T>::write(v, out); }) Codec<T>::write(v, out);
  else append_value(Codec<T>::encode(v), out);
}
template <class T>
Decoded decode(const Json& j, T& out) {
  return Codec<T>::decode(j, out);
}

}  // namespace qm::wire

namespace qm::wire {

// The compact JSON text of an answer, byte for byte what `dump(-1, ' ', false, replace)` writes
// (text that is not valid UTF-8 gets U+FFFD), written straight into one string: answers of tens of
// thousands of rows spend most of their time here.
std::string answer_text(const Out& v);

}  // namespace qm::wire
