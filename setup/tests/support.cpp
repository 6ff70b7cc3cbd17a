/*
 * Builds the packages that the tests install and watches the programs that those installs start.
 * What the fake shell did is read from a log file below the current simulation root, and what was
 * launched from the simulation's own record; both are read anew at each call. The waiting helpers
 * poll real processes in real time, each with a ceiling.
 */
#include "setup/tests/support.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/file.h"
#include "setup/probes.h"
#include "win/processes.h"
#include "win/shell.h"
#include "win/sim/package/package.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;

namespace setup::test {

// If either program can't be read the package is empty, which a test can check before it installs.
// Only the shell is a real program here; the watchdog is just text with a version.
std::string standin_package(const std::string& shell_version) {
    auto installer = base::read_file(VYRE_STANDIN_INSTALLER);
    auto shell = base::read_file(VYRE_FAKE_SHELL);
    if (!installer || !shell) {
        return {};
    }
    return win::sim::pack_package(*installer, {{"vyreshell.exe", *shell, shell_version},
                                               {"vyrewatchdog.exe", "watchdog", shell_version},
                                               {"apps\\README.md", "note", ""}});
}

std::string script_package(const std::string& body) {
    return "#!/bin/sh\n" + body + "\n";
}

fs::path default_install_dir() {
    return *win::known_folder(win::KnownFolder::local_app_data) / "Vyreshell";
}

std::vector<std::string> fake_shell_log() {
    std::vector<std::string> lines;
    // No log yet means that the stream doesn't open, the loop doesn't run and the list is empty.
    std::ifstream in(win::sim::root() / "fake-shell.log");
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

uint32_t start_installed_shell(bool stubborn) {
    if (stubborn) {
        // Written before the start, so that the marker is there when the shell comes up.
        std::ofstream(win::sim::root() / "fake-shell.stubborn") << "1";
    }
    // Lines of earlier runs may be in the log already, so the wait below is for growth, not for
    // any line. It gives up after 200 pauses of 20 ms, about 4 s, and still answers the pid; 0
    // means that the start failed.
    auto before = fake_shell_log().size();
    auto pid = win::create_process((default_install_dir() / "vyreshell.exe").string(), {}, 0);
    if (!pid) {
        return 0;
    }
    for (int i = 0; i < 200 && fake_shell_log().size() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return *pid;
}

bool wait_until_no_shell() {
    for (int i = 0; i < 500; ++i) {
        if (!process_running("IMAGENAME eq vyreshell.exe")) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<std::string> launched_args(const std::string& exe_suffix) {
    std::vector<std::string> out;
    for (const auto& l : win::sim::launches()) {
        auto exe = l.value("exe", "");
        // The length is checked first: the sizes are unsigned, and the subtraction would wrap for
        // a shorter path.
        if (exe.size() >= exe_suffix.size() &&
            exe.compare(exe.size() - exe_suffix.size(), exe_suffix.size(), exe_suffix) == 0) {
            std::string joined;
            for (const auto& a : l.value("args", base::Json::array())) {
                // Joined without quotes, so an argument with spaces runs into its neighbours, as
                // in /FI SESSION eq 1. A launch without arguments gives an empty string and still
                // counts.
                joined += (joined.empty() ? "" : " ") + a.get<std::string>();
            }
            out.push_back(joined);
        }
    }
    return out;
}

}  // namespace setup::test
