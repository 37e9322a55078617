// The command table: every command of the program with its thread and body.
#include "commands/dispatch.h"

#include "app/reveal.h"

namespace qm::commands {

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = {
      {"reveal_path", Thread::Main, &qm::reveal_path_command},
  };
  return table;
}

}  // namespace qm::commands
