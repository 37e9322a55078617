// The request protocol shared by the desktop shell and the test bridge: a page calls a command
// with `POST /invoke/<name>` and the JSON argument object as body, and gets back
//   200 + the JSON answer,
//   400 + the error string (plain UTF-8 text),
//   404 + "Command {cmd} not found".
// The embedded UI files are served by both programs the same way (ui_file_answer).
// Header-only: the shell's and the bridge's sources each build their own program and are not
// part of the core library, so what both share lives here.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/embedded.h"
#include "commands/dispatch.h"

namespace qm::shell {

inline constexpr std::string_view kInvokePrefix = "/invoke/";
inline constexpr std::string_view kJsonType = "application/json";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";

// Commands answered by the desktop shell itself, before the dispatcher sees the request.
inline constexpr std::string_view kDialogOpen = "dialog_open";
inline constexpr std::string_view kDialogSave = "dialog_save";
inline constexpr std::string_view kWindowDestroy = "window_destroy";

inline bool is_shell_command(std::string_view name) {
  return name == kDialogOpen || name == kDialogSave || name == kWindowDestroy;
}

// What a program without a window answers for the shell's own commands.
inline std::string desktop_required_text(std::string_view name) {
  return "DESKTOP_REQUIRED:" + std::string(name);
}

struct HttpAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};

// The command name of an invoke path ("/invoke/<name>", already percent-decoded), or none.
inline std::optional<std::string> invoke_name(std::string_view path) {
  if (!path.starts_with(kInvokePrefix)) return std::nullopt;
  return std::string(path.substr(kInvokePrefix.size()));
}

inline HttpAnswer error_answer(std::string text) { return {400, std::string(kTextType), std::move(text)}; }

inline HttpAnswer not_found_answer(std::string_view name) {
  return {404, std::string(kTextType), commands::not_found_text(name)};
}

// A command's answer as a response: compact JSON on success, the error text on failure. Text
// that is not valid UTF-8 is written with U+FFFD rather than failing the answer.
inline HttpAnswer to_http(const commands::Answer& a) {
  if (!a) return error_answer(a.error());
  return {200, std::string(kJsonType), wire::answer_text(*a)};
}

// A UI file as an answer: the decompressed file with its type, or 404 "not found". `page` (an
// HTML file) marks the answers that carry the content security policy; each program adds that
// header, and its own caching rule, when it sends the answer.
struct FileAnswer {
  HttpAnswer answer;
  bool page = false;
};

inline FileAnswer ui_file_answer(std::string_view path) {
  auto file = embedded::ui_file(path);
  if (!file) return {{404, std::string(kTextType), "not found"}};
  bool page = file->content_type.starts_with("text/html");
  return {{200, std::move(file->content_type), std::move(file->body)}, page};
}

}  // namespace qm::shell
