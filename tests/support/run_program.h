#pragma once
// Runs a program through the stand-in's process start and waits for it, as the installer tests
// run the packages they build.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "win/programs.h"

namespace test_support {

// The program's exit code; 999 when it did not start or did not end within a minute.
inline uint32_t run_to_exit(const std::filesystem::path& exe,
                            const std::vector<std::string>& args) {
    auto started = win::start_program(exe.string(), args, 0);
    EXPECT_TRUE(started) << started.error();
    if (!started || !started->wait(std::chrono::seconds(60))) {
        return 999;
    }
    return *started->exit_code();
}

}  // namespace test_support
