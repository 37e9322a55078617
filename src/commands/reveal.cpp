/*
 * Reads the required path argument and answers with what reveal_path returns for it.
 */
#include "commands/reveal.h"

#include "app/reveal.h"

namespace qm::commands {

Answer cmd_reveal_path(const Call& call) {
  QM_TRY(path, call.required<std::string>("path"));
  return answer(reveal_path(path));
}

}  // namespace qm::commands
