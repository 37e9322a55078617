// The error of every core operation and its rendering as the error string of the command interface.
#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace qm {

struct AppError {
  enum class Kind { Sqlite, Io, Json, Invariant, NotFound, Code, Poisoned };
  Kind kind = Kind::Code;
  // Sqlite: the engine's (or access layer's) message; Io / Json: the error text; Invariant: the rule
  // code; NotFound: the entity; Code: the complete error string; Poisoned: empty.
  std::string text;
  int sqlite_code = 0;  // extended result code for Sqlite errors, 0 otherwise

  static AppError sqlite(std::string message, int code = 0) { return {Kind::Sqlite, std::move(message), code}; }
  static AppError io(std::string message) { return {Kind::Io, std::move(message), 0}; }
  static AppError json(std::string message) { return {Kind::Json, std::move(message), 0}; }
  static AppError not_found(std::string entity) { return {Kind::NotFound, std::move(entity), 0}; }
  static AppError code(std::string wire) { return {Kind::Code, std::move(wire), 0}; }
  static AppError poisoned() { return {Kind::Poisoned, {}, 0}; }

  bool operator==(const AppError&) const = default;
};

// A business-rule refusal carrying `code` ("INVALID_DATE:startsOn", "UNIT_HAS_HISTORY", …).
AppError invariant(std::string_view code);

template <class T>
using Result = std::expected<T, AppError>;
using Status = std::expected<void, AppError>;
inline std::unexpected<AppError> fail(AppError e) { return std::unexpected<AppError>(std::move(e)); }

// The error string answered to the user interface.
std::string app_error_to_wire(const AppError& e);
// "INVALID:CHECK:name|<message>" when a column can be read from the message, else "<code>|<message>".
std::string constraint_error_with_column(std::string_view code, std::string_view message);
// The text form handed to the shell when start-up fails ("SQLITE: …", "IO: …", "LOCK_POISONED").
std::string app_error_text(const AppError& e);
// Diagnostic form: Sqlite("…"), Poisoned, …
std::string app_error_debug(const AppError& e);

}  // namespace qm
