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
// Runs a request to its end on the calling thread, whatever its thread column: answers through
// `reply` and returns true, or returns false without answering for a name of no command.
bool run_request(std::string_view name, Payload payload, const Reply& reply);
// Hands the whole work of one request (`job`: reading its body, parsing it, `run_request`,
// writing the answer) to the thread its command runs on, and returns at once: the command
// thread for the main-thread commands (one at a time, in the order handed over; also a name of
// no command), the worker pool for the worker commands. The programs call it from the thread
// that serves the window or a connection, which so never waits for a command.
void post_request(std::string_view name, std::function<void()> job);
// Runs a command on the calling thread, whatever its thread column (tests, benchmarks).
std::optional<Answer> invoke_now(std::string_view name, const Payload& payload);
// "Command {cmd} not found".
std::string not_found_text(std::string_view name);

}  // namespace qm::commands
