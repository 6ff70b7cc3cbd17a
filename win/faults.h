#pragma once
// The process's last words on a fatal fault (access violation, bus error, illegal instruction,
// arithmetic fault). The fault handler may run inside the allocator or with any lock held, so it
// only writes a line made in advance and then lets the fault end the process; whoever waits on
// the process (the crash watchdog) does the rest.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace win {

// Installs the handler once per process. line_for is called now, once per fault kind with the
// fault's name, and gives the whole line the handler will append to the fault log; its first 20
// characters are a base::format_utc stamp, which the handler replaces with the time of the fault.
// The calling thread gets a stack of its own for the handler (base::begin_thread, which every
// thread we start calls), so that its stack overflowing still leaves the line.
void install_fault_handler(const std::function<std::string(std::string_view fault_name)>& line_for);

// Opens the file the handler appends to (again after the file was replaced); the previous one is
// let go. False when it cannot be opened; the handler keeps the previous one then.
bool set_fault_log(const std::filesystem::path& file);

}  // namespace win
