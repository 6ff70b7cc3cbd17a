#pragma once
// The shell's app with the looks' owners registered, on a fresh stand-in and settings store.
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "framework/headless/headless.h"
#include "shell/looks/looks.h"
#include "shell/settings/look_files.h"
#include "shell/settings/store.h"
#include "tests/support/shell_app.h"
#include "win/sim/sim.h"

namespace shell::looks::lktest {

struct LooksApp : app::testing::ShellApp<&register_owners> {
    fw::headless::Answer call(const std::string& name, const std::string& args = "{}") {
        return call_from("looks", name, args);
    }
    std::filesystem::path presets() const { return data_dir() / "presets"; }
    void write(const std::filesystem::path& path, std::string_view text) {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(base::write_file_atomic(path, text).ok()) << path;
    }
    // One monitor of w x h pixels at dpi, primary, and the system at the same dpi.
    static void screen(int32_t w, int32_t h, uint32_t dpi = 96) {
        win::MonitorInfo m;
        m.device_name = "\\\\.\\DISPLAY1";
        m.monitor = {0, 0, w, h};
        m.work = {0, 0, w, h - 40};
        m.primary = true;
        win::sim::set_monitors({win::sim::SimMonitor{m, dpi}});
        win::sim::set_system_dpi(dpi);
    }
};

// Captures the settings' log lines for the life of the object.
struct LogCapture {
    static std::vector<std::string>& lines() {
        static std::vector<std::string> v;
        return v;
    }
    LogCapture() {
        lines().clear();
        lease = settings::give_log_hook([](std::string_view kind, std::string_view message) {
            lines().push_back(std::string(kind) + ": " + std::string(message));
        });
    }
    base::Lease lease;
};

}  // namespace shell::looks::lktest
