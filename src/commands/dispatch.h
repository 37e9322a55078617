// The command interface: matching a name, decoding the arguments from the parsed value tree,
// running the body on the main thread or a worker, and answering JSON or one error string.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/call.h"

namespace qm::commands {

// Every command of the program; defined in table.cpp.
const std::vector<Command>& command_table();
const Command* find_command(std::string_view name);

using Reply = std::function<void(Answer)>;

// Handles a request: answers at once (main-thread command) or from a worker thread, and returns
// true; returns false without answering for a name of no command.
bool invoke_handler(std::string_view name, Payload payload, Reply reply);
// Runs a command on the calling thread, whatever its thread column (tests, benchmarks).
std::optional<Answer> invoke_now(std::string_view name, const Payload& payload);
// "Command {cmd} not found".
std::string not_found_text(std::string_view name);

}  // namespace qm::commands
