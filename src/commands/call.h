// What a command body is written against: the parsed arguments of a request (`Call`), its
// answer (`Answer`), and the row of the command table that names the body and its thread.
#pragma once
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "storage/state.h"
#include "wire/wire.h"

namespace qm::commands {

// The argument object of a request, already parsed; or raw bytes instead.
struct Payload {
  bool raw = false;
  wire::Json value = wire::Json::object();
  // The door's refusal of each argument that broke its value rules (wire/values.h), by key;
  // answered once that argument has decoded.
  std::map<std::string, std::string, std::less<>> refused;
};

// Parses a request body. A body that is not JSON (or nests deeper than the decoder allows) is
// refused with a text; an empty body is an empty argument object.
std::expected<Payload, std::string> parse_payload(std::string_view body);

using Answer = std::expected<wire::Out, std::string>;

// One running request: its name, its payload and the shared state.
class Call {
 public:
  Call(std::string_view name, const Payload& payload, AppState* state) : name_(name), payload_(payload), state_(state) {}
  std::string_view name() const { return name_; }

  // The shared state ("state" key); an error text when start-up has not registered it.
  std::expected<AppState*, std::string> state() const;

  template <class T>
  std::expected<T, std::string> required(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return std::unexpected(v.error());
    if (!*v) return std::unexpected(wrap(key, "command " + std::string(name_) + " missing required key " + std::string(key)));
    T out{};
    auto e = wire::decode(**v, out);
    if (auto r = refusal(key, e)) return std::unexpected(*r);
    if (e) return std::unexpected(wrap(key, *e));
    return out;
  }
  // "X or null": absent or null is none.
  template <class T>
  std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return std::unexpected(v.error());
    if (!*v) return std::optional<T>{};
    std::optional<T> out;
    auto e = wire::decode(**v, out);
    if (auto r = refusal(key, e)) return std::unexpected(*r);
    if (e) return std::unexpected(wrap(key, *e));
    return out;
  }
  // "boolean or null": absent or null is false.
  std::expected<bool, std::string> flag(std::string_view key) const;

  std::string wrap(std::string_view key, std::string_view error) const;

 private:
  // The door's refusal of the argument `key`, if any, unless its decoding found a value of the
  // wrong kind (`decoded`, the decoder's error): that error comes first, since a value rule is
  // only for the values of its kind (a text rule for text fields).
  std::optional<std::string> refusal(std::string_view key, const std::optional<std::string>& decoded) const;
  // The value under `key` (null pointer when absent), or the raw-bytes error.
  std::expected<const wire::Json*, std::string> lookup(std::string_view key) const;
  std::string_view name_;
  const Payload& payload_;
  AppState* state_;
};

enum class Thread { Main, Worker };

struct Command {
  std::string_view name;
  Thread thread;
  Answer (*run)(const Call&);
};

// Turns a body result into an answer: the value encoded, or the error rendered.
template <class T>
Answer answer(Result<T> r) {
  if (!r) return std::unexpected(app_error_to_wire(r.error()));
  return wire::encode(*r);
}
inline Answer answer(Status r) {
  if (!r) return std::unexpected(app_error_to_wire(r.error()));
  return wire::Out(nullptr);
}

}  // namespace qm::commands


// Inside a command body: binds `var` to the value of `expr` or returns its error text.
#define QM_TRY(var, expr)                                                   \
  auto var##_result = (expr);                                               \
  if (!var##_result) return std::unexpected(std::move(var##_result.error())); \
  auto& var = *var##_result
