// The command table: every command of the program with its thread and body.
#include "commands/dispatch.h"

namespace qm::commands {

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = {
  };
  return table;
}

}  // namespace qm::commands
