#pragma once
// What the command interface's own files share.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "shell/commands/commands.h"

namespace shell::commands {

// "task N panicked with message \"...\"" (or without a message when the fault has no text);
// logs the text as a crash line.
std::string task_panic_text(uint64_t task, const std::exception* fault);

// The hooks of the shell core, or an empty set before start-up filled them in.
std::shared_ptr<const CommandContext> command_context();

}  // namespace shell::commands
