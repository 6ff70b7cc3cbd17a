// The setup program: one frameless window with the setup page, or the classic installer when the
// application cannot be built.
#include <cstdio>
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
    return setup::setup_main([] { return setup::run_setup(setup::manifest::generated_context()); });
}
