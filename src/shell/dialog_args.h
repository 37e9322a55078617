// The argument objects of the shell's file dialogs (`dialog_open`, `dialog_save`), decoded by
// the general rules of the command interface. Header-only and free of GTK, so that the core
// tests can check it.
#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatch.h"
#include "shell/protocol.h"

namespace qm::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" accepts every file
};

struct DialogRequest {
  bool save = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  bool directory = false;  // open only
  bool multiple = false;   // open only
  std::vector<DialogFilter> filters;
};

}  // namespace qm::shell

namespace qm::wire {
template <>
struct Record<qm::shell::DialogFilter> {
  static constexpr std::string_view name = "DialogFilter";
  static const std::vector<Field<qm::shell::DialogFilter>>& fields() {
    using F = qm::shell::DialogFilter;
    static const std::vector<Field<F>> f = {req("name", &F::name), req("extensions", &F::extensions)};
    return f;
  }
};
}  // namespace qm::wire

namespace qm::shell {

// title?, defaultPath?, directory? and multiple? (open only), filters?, in that order.
inline std::expected<DialogRequest, std::string> decode_dialog(std::string_view command,
                                                               const commands::Payload& payload) {
  commands::Call call(command, payload, nullptr);
  DialogRequest r;
  r.save = command == kDialogSave;
  QM_TRY(title, call.optional<std::string>("title"));
  r.title = std::move(title);
  QM_TRY(path, call.optional<std::string>("defaultPath"));
  r.default_path = std::move(path);
  if (!r.save) {
    QM_TRY(dir, call.flag("directory"));
    r.directory = dir;
    QM_TRY(multiple, call.flag("multiple"));
    r.multiple = multiple;
  }
  QM_TRY(filters, call.optional<std::vector<DialogFilter>>("filters"));
  if (filters) r.filters = std::move(*filters);
  return r;
}

}  // namespace qm::shell
