// A stand-in for the shell in the setup program's tests: it runs until asked to quit (unless the
// test made it stubborn), and logs what it was asked to do below the stand-in root.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "win/sim/sim.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (!win::sim::init()) {
        return 3;
    }
    const auto root = win::sim::root();
    const std::string arg = argc > 1 ? argv[1] : "";
    std::ofstream(root / "fake-shell.log", std::ios::app) << (arg.empty() ? "start" : arg) << "\n";
    if (arg == "--quit") {
        std::ofstream(root / "fake-shell.quit") << "quit";
        return 0;
    }
    if (arg == "--restore-shell" && fs::exists(root / "fake-shell.hang")) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (!arg.empty()) {
        return 0;
    }
    while (true) {
        std::error_code ec;
        if (fs::exists(root / "fake-shell.quit", ec) &&
            !fs::exists(root / "fake-shell.stubborn", ec)) {
            fs::remove(root / "fake-shell.quit", ec);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
