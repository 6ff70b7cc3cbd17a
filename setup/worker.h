#pragma once
// The install worker behind the install command: waits for the process that started the setup
// program, stops a running shell, runs the carried installer silently and checks the installed
// version, reporting each step to the setup window as "setup://step".
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "setup/probes.h"

namespace fw {
class Window;
}

namespace setup {

struct Step {
    std::string step;  // "prepare", "copy", "finish" or "done"
    float pct = 0;
    std::string text;
};
// The event's payload as JSON text, members in the order step, pct, text.
std::string step_json_text(const Step& step);

// The worker's waits; tests shorten them.
struct WorkerTimes {
    std::chrono::milliseconds process_poll{300};
    std::chrono::milliseconds wait_limit{30000};
    std::chrono::milliseconds quit_grace{15000};
    std::chrono::milliseconds vanish_limit{5000};
    std::chrono::milliseconds restore_limit{30000};
    std::chrono::milliseconds installer_poll{200};
    std::chrono::milliseconds installer_limit{300000};
    std::chrono::milliseconds verify_poll{300};
    std::chrono::milliseconds verify_limit{10000};
};

inline constexpr std::string_view QUIT_MIN_VERSION = "0.2.0";

// The worker's monotonic clock and its pause between two polls. Every limit is measured on it;
// tests drive both, so no limit depends on how fast the machine is.
struct WorkerClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> pause;
};
WorkerClock steady_worker_clock();

struct WorkerRun {
    SetupArgs args;
    std::string_view package;  // the installer to write and run
    WorkerTimes times;
    WorkerClock clock = steady_worker_clock();
    std::function<void(const Step&)> emit;
};

// Sends "setup://step" to the window; a failure to send is ignored.
void emit_step(fw::Window& window, std::string step, float pct, std::string text);

// One run with the program's own switches and carried package.
base::Status install_worker(fw::Window& window);
base::Status install_worker_with(const WorkerRun& run);

// pct while the installer has run for t seconds.
float installer_progress(double seconds);

}  // namespace setup
