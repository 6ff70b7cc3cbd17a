#pragma once
// What the command interface's own files share.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "shell/commands/commands.h"

namespace shell::commands {

// "task N panicked with message \"...\"" (or without a message when the fault has no text);
// logs the text as a crash line.
std::string task_panic_text(uint64_t task, const std::exception* fault);

// The registered owner of a row of the table, or nullptr while nobody registered one.
Owner owner_of(const CommandRow& row);

// One line of the shell's log, through the hook set at start-up.
void log_line(std::string_view kind, std::string_view message);

}  // namespace shell::commands
