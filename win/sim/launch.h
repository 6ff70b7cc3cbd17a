#pragma once
// Starting a real program, the one way every start of the stand-in takes: CreateProcessW,
// ShellExecuteW, the watchdog's start and the programs whose output is captured.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace win::sim::detail {

struct Launched {
    pid_t pid = -1;
    // The read ends of the program's standard output and error, when they were captured.
    int out = -1;
    int err = -1;
    // The Win32 error code of a start that failed.
    uint32_t error = 0;
    explicit operator bool() const { return pid > 0; }
};

// What a start may add: a descriptor that becomes the program's standard input and output, and
// variables set in its environment besides ours ("NAME=value").
struct LaunchExtras {
    int stdio = -1;
    std::vector<std::string> env;
};

// Starts exe with these arguments in a session of its own, in work_dir when it is not empty,
// with its standard output and error into pipes when capture is set. As a Windows process
// inherits no handle unless asked, the program gets no descriptor of ours but the standard
// streams, and starts with no signal blocked whatever thread started it. Answers once the
// program runs its own image, or with the error when that failed (nothing is left open then).
Launched launch_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                        const std::string& work_dir, bool capture, const LaunchExtras& extras = {});

}  // namespace win::sim::detail
