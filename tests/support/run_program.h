#pragma once
// Runs a program through the stand-in's process start and waits for it, as the installer tests
// run the packages they build.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "win/programs.h"
#include "win/shell.h"
#include "win/sim/programs.h"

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

// Puts a built package into the stand-in's temporary folder under its installed name and runs it
// there, as the shell runs the installers it carries; the exit code as run_to_exit answers it,
// 998 when the package could not be put there.
inline uint32_t run_package(const std::string& built, const std::string& name,
                            const std::vector<std::string>& args) {
    const auto bytes = base::read_file(built);
    EXPECT_TRUE(bytes) << bytes.error();
    const auto temp = win::temp_path();
    EXPECT_TRUE(temp);
    if (!bytes || !temp) {
        return 998;
    }
    const std::filesystem::path pkg = *temp / name;
    const auto real = win::sim::real_file(pkg);
    if (!base::write_file_atomic(real, *bytes).ok()) {
        ADD_FAILURE() << "cannot write " << real;
        return 998;
    }
    std::filesystem::permissions(real, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    return run_to_exit(pkg, args);
}

}  // namespace test_support
