#include "commands/dispatch.h"

#include <malloc.h>

#include <algorithm>
#include <exception>
#include <memory>

#include "app/startup.h"
#include "base/workers.h"
#include "storage/spare_memory.h"
#include "wire/values.h"

namespace qm::commands {

namespace {

constexpr int kMaxDepth = 128;

// Nesting depth of a JSON text, strings skipped; stops counting past the limit.
bool nests_too_deep(std::string_view body) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') --depth;
  }
  return false;
}

// The text of the first error of a JSON text that does not parse: the parser's own, and for a
// number too large for a double ("1e400", which the parser reports as a range error of its
// own) a parse error in the same form as every other, with its place and the token.
struct FirstParseError : nlohmann::json_sax<wire::Json> {
  explicit FirstParseError(std::string_view body) : body_(body) {}
  std::string text;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& e) override {
    if (!text.empty()) return false;
    if (e.id == 406) {
      // The line and column of the place where the parser stopped, as its other errors give them.
      std::string_view read = body_.substr(0, std::min(position, body_.size()));
      size_t line = 1 + static_cast<size_t>(std::count(read.begin(), read.end(), '\n'));
      size_t last_break = read.rfind('\n');
      size_t column = last_break == std::string_view::npos ? read.size() : read.size() - last_break - 1;
      text = "[json.exception.parse_error.101] parse error at line " + std::to_string(line) + ", column " +
             std::to_string(column) + ": syntax error while parsing value - number overflow; last read: '" +
             last_token + "'";
    } else {
      text = e.what();
    }
    return false;
  }

 private:
  std::string_view body_;
};

// The door's value rules (wire/values.h), applied once to the whole argument object of every
// command before its body decodes it: dates canonical, amounts and texts within their bounds.
// A refusal is answered when its argument has decoded (`Call`), so that a value of the wrong
// kind hears the decoder's error first.
void screen(Payload& payload) {
  if (!payload.raw) payload.refused = wire::screen_arguments(payload.value);
}

Answer run_guarded(const Command& cmd, const Call& call) {
  try {
    return cmd.run(call);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("INTERNAL:panic ") + e.what());
  } catch (...) {
    return std::unexpected(std::string("INTERNAL:panic"));
  }
}

// The allocator's rules for a process that builds large answers, set once before its first
// request. A block of 1 MiB or more (the text of a large answer, the array of its records) is
// mapped on its own and goes back to the system as soon as it is freed, on whatever thread frees
// it: the transports free an answer's text once it is sent, after the command is done. Setting
// the threshold also stops the allocator from raising it (and the trim threshold with it, up to
// 64 MiB) each time such a block is freed, after which answers of tens of megabytes were built
// in the heap and their pages kept there once freed.
bool settle_allocator() {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  return true;
}

// Whether a value tree holds at least `budget` values; walks no further than that.
bool holds_at_least(const wire::Out& v, size_t& budget) {
  if (budget == 0 || --budget == 0) return true;
  if (v.is_structured())
    for (const auto& el : v)
      if (holds_at_least(el, budget)) return true;
  return false;
}

// Whether an answer is one of the large ones (a text of a mebibyte or more, or a tree of tens of
// thousands of values, a list of thousands of records) whose building leaves that much freed
// memory behind.
bool is_large(const Answer& a) {
  if (!a) return false;
  if (wire::is_prewritten(*a)) return wire::prewritten_text(*a).size() >= (size_t{1} << 20);
  size_t budget = 20000;
  return holds_at_least(*a, budget);
}

// Runs a command and hands its answer to `reply`. A large answer's value tree is written to its
// text here, the text every transport sends (byte for byte the same), so that the tree's many
// small blocks are freed on this thread, before the memory its building freed goes back to the
// system: the allocator keeps freed pages in its arenas, one per thread, until told otherwise,
// and the process would otherwise hold the largest answers it ever built. The text itself is one
// mapped block, given back wherever the transport lets it go.
void run_and_reply(const Command& cmd, const Call& call, const Reply& reply) {
  auto a = run_guarded(cmd, call);
  const bool large = is_large(a);
  if (large && !wire::is_prewritten(*a)) a = wire::prewritten(wire::answer_text(*a));
  reply(std::move(a));
  if (!large) return;
  // The pages its reading brought into the connection's cache go too: a large answer reads most
  // of the book, and its pages would otherwise stay for as long as the process runs.
  if (auto st = call.state()) release_cached_pages(**st);
  malloc_trim(0);
}

}  // namespace

std::expected<Payload, std::string> parse_payload(std::string_view body) {
  Payload p;
  size_t first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return p;
  if (nests_too_deep(body)) return std::unexpected(std::string("recursion limit exceeded"));
  // No JSON text holds a raw NUL byte; the parser would stop there and take what came before.
  if (size_t nul = body.find('\0'); nul != std::string_view::npos)
    return std::unexpected("invalid JSON: NUL byte at offset " + std::to_string(nul));
  auto parsed = wire::Json::parse(body.begin(), body.end(), nullptr, false);
  if (parsed.is_discarded()) {
    FirstParseError first(body);
    wire::Json::sax_parse(body.begin(), body.end(), &first);
    if (first.text.empty()) return std::unexpected(std::string("invalid JSON"));
    return std::unexpected(std::move(first.text));
  }
  p.value = std::move(parsed);
  return p;
}

std::expected<AppState*, std::string> Call::state() const {
  if (!state_)
    return std::unexpected("state not managed for field `state` on command `" + std::string(name_) +
                           "`. You must call `.manage()` before using this command");
  return state_;
}

std::string Call::wrap(std::string_view key, std::string_view error) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(name_) + "`: " + std::string(error);
}

std::expected<const wire::Json*, std::string> Call::lookup(std::string_view key) const {
  if (payload_.raw)
    return std::unexpected(wrap(key, "command " + std::string(name_) + " expected a value for key " + std::string(key) +
                                         " but the IPC call used a bytes payload"));
  if (!payload_.value.is_object()) return nullptr;
  auto it = payload_.value.find(key);
  if (it == payload_.value.end()) return nullptr;
  return &*it;
}

std::optional<std::string> Call::refusal(std::string_view key, const std::optional<std::string>& decoded) const {
  auto it = payload_.refused.find(key);
  if (it == payload_.refused.end()) return std::nullopt;
  if (decoded && (decoded->starts_with("invalid type:") || decoded->starts_with("invalid value:") ||
                  decoded->starts_with("unknown variant")))
    return std::nullopt;
  return it->second;
}

std::expected<bool, std::string> Call::flag(std::string_view key) const {
  auto v = optional<bool>(key);
  if (!v) return std::unexpected(v.error());
  return v->value_or(false);
}

const Command* find_command(std::string_view name) {
  for (const auto& c : command_table())
    if (c.name.size() == name.size() && c.name == name) return &c;
  return nullptr;
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

bool run_request(std::string_view name, Payload payload, const Reply& reply) {
  static const bool settled = settle_allocator();
  (void)settled;
  const Command* cmd = find_command(name);
  if (!cmd) return false;
  screen(payload);
  Call call(cmd->name, payload, registered_state());
  run_and_reply(*cmd, call, reply);
  return true;
}

bool invoke_handler(std::string_view name, Payload payload, Reply reply) {
  const Command* cmd = find_command(name);
  if (!cmd) return false;
  if (cmd->thread == Thread::Main) return run_request(name, std::move(payload), reply);
  auto shared_payload = std::make_shared<Payload>(std::move(payload));
  WorkerPool::shared().post([cmd, shared_payload, reply = std::move(reply)] {
    run_request(cmd->name, std::move(*shared_payload), reply);
  });
  return true;
}

void post_request(std::string_view name, std::function<void()> job) {
  // The thread that stands for the event loop of the main-thread commands.
  static WorkerPool command_thread(1);
  const Command* cmd = find_command(name);
  if (cmd && cmd->thread == Thread::Worker) WorkerPool::shared().post(std::move(job));
  else command_thread.post(std::move(job));
}

std::optional<Answer> invoke_now(std::string_view name, const Payload& payload) {
  const Command* cmd = find_command(name);
  if (!cmd) return std::nullopt;
  Payload screened = payload;
  screen(screened);
  Call call(cmd->name, screened, registered_state());
  auto a = run_guarded(*cmd, call);
  // An answer written straight as text is read back into a value for the caller in process.
  if (a && wire::is_prewritten(*a)) *a = wire::Out::parse(wire::prewritten_text(*a));
  return a;
}

}  // namespace qm::commands
