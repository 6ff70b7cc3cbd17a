// The setup program: one frameless window with the setup page, or the classic installer when the
// application cannot be built.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "setup/manifest.h"
#include "setup/probes.h"
#include "setup/window.h"
#include "win/sim/sim.h"

int main(int argc, char** argv) {
    if (auto ok = win::sim::init(); !ok) {
        std::fprintf(stderr, "vyresetup: %s\n", ok.error().c_str());
    }
    setup::set_process_args(std::vector<std::string>(argv, argv + argc));
    std::optional<int> code;
    try {
        code = setup::run_setup(setup::manifest::generated_context());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vyresetup: %s\n", e.what());
    }
    if (code) {
        return *code;
    }
    // Without a window the classic installer takes over; when even that cannot start, the exit
    // code says so.
    return setup::run_classic_installer() ? 0 : 1;
}
